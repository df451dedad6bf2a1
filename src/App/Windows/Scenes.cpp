/*
 * Builds, sizes, places and reopens top-level windows from descriptions registered by id. open()
 * brings a live window forward, waits for a closed one to be freed, or builds a new one, which is
 * sized, placed and announced before it shows. Placement finishes in eventFilter(), because the
 * real frame is known only once the window manager has acted; place() and pullOnScreen() share
 * their state as dynamic properties on the window. The same filter stores a window's size when it
 * hides, if its scene asks for that, and rememberedSize() reads it for the next build.
 */
#include "App/Windows/Scenes.h"

#include "App/Shell/WindowGeometry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

namespace vantel {

namespace {
Q_LOGGING_CATEGORY(windowsLog, "vantel.windows")
}  // namespace

Scenes::Scenes(std::function<void(QWidget*)> decorate, QObject* parent)
    : QObject(parent), decorate_(std::move(decorate)) {}

// The id is copied first because the same call moves the description away. Adding an id again
// replaces the earlier description.
void Scenes::add(SceneDescription scene) {
    const QString id = scene.id;
    scenes_.insert(id, std::move(scene));
}

QWidget* Scenes::window(const QString& id) const {
    QWidget* window = windows_.value(id);
    return window && !isClosing(window) ? window : nullptr;
}

AppWindows::Opener Scenes::opener() {
    // The weak pointer lets the opener outlive this object; a call after that does nothing.
    return [self = QPointer<Scenes>(this)](const QString& id, bool activates) {
        if (self) self->open(id, activates);
    };
}

void Scenes::open(const QString& id, bool activates) {
    const auto scene = scenes_.constFind(id);
    if (scene == scenes_.constEnd()) {
        qCInfo(windowsLog).noquote() << "Vantel has no window" << id
                                     << "in this build yet; nothing was opened.";
        Q_EMIT unavailable(id);
        return;
    }
    QWidget* window = windows_.value(id);
    if (window && isClosing(window)) {
        // Qt cleared the attribute when it closed the window and queued its deletion.
        const bool waiting = reopening_.contains(id);
        // One activating request is enough: open(id, false) and then open(id, true) before the old
        // window is gone store false, then true, and the single connection made by the first call
        // reopens it activated.
        reopening_[id] = reopening_.value(id) || activates;
        if (!waiting) {
            connect(
                window, &QObject::destroyed, this,
                [this, id] {
                    // take() also removes the entry, so a later close and reopen connects afresh.
                    const bool activate = reopening_.take(id);
                    open(id, activate);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (!window) {
        window = scene->makeWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Set before decorate_ runs, which may check the name, and read back as the id when
        // eventFilter() stores the size.
        window->setObjectName(id);
        if (window->windowTitle().isEmpty()) window->setWindowTitle(scene->title);
        if (decorate_) decorate_(window);
        window->setProperty(remembersSize, scene->remembersSize);
        std::optional<QSize> size = scene->remembersSize ? rememberedSize(id) : std::nullopt;
        if (!size && scene->defaultSize) {
            size = scene->defaultSize();
            // A resizable scene's default is its content's size: the menu bar comes on top.
            // (The note window's presets are sizes of the whole window.)
            auto* main = qobject_cast<QMainWindow*>(window);
            // A default of 700 by 500 with a menu bar hint of 24 becomes 700 by 524. This relies
            // on decorate_ having installed the bar already. A remembered size skips it, as it was
            // measured on the whole window.
            if (scene->remembersSize && main && size && main->menuWidget())
                size->rheight() += main->menuWidget()->sizeHint().height();
        }
        if (size) {
            window->resize(size->expandedTo(window->minimumSizeHint()));
        } else {
            window->adjustSize();
        }
        place(window, scene->centred);
        window->installEventFilter(this);
        windows_.insert(id, window);
        Q_EMIT windowCreated(id, window);
    }
    // The attribute is changed for this one show; the window's own setting comes back at the end.
    const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
    if (!activates) window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (activates) window->activateWindow();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

std::optional<QSize> Scenes::rememberedSize(const QString& id) const {
    if (!sizeDefaults_) return std::nullopt;
    // "640x480" gives two parts and passes. A missing value gives no second part, and a part that
    // is not a number becomes 0 and fails the minimum below.
    const QStringList parts = sizeDefaults_->string(sizeKey(id)).value_or(QString()).split(u'x');
    if (parts.size() != 2) return std::nullopt;
    const QSize size(parts[0].toInt(), parts[1].toInt());
    if (size.width() < 200 || size.height() < 150) return std::nullopt;
    return size;
}

// A new window goes where the window manager puts it, but wholly on the screen that holds
// the window the user works in: no larger than that screen before it shows (centred there
// when asked), and pulled onto it once the manager has placed it with its frame.
void Scenes::place(QWidget* window, bool centred) {
    QWidget* parent = QApplication::activeWindow();
    if (parent == window || (parent && !parent->isVisible())) parent = nullptr;
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The manager's frame is not known before the window shows: the parent's, or a title
    // bar's worth.
    QSize chrome(0, 28);
    if (parent) {
        // A parent of 800 by 600 in a frame of 806 by 634 gives a chrome of 6 by 34.
        const QSize parentChrome = parent->frameGeometry().size() - parent->size();
        if (parentChrome.height() > 0) chrome = parentChrome;
    }
    const QRectF frame = WindowGeometry::placed(QSizeF(window->size() + chrome), std::nullopt,
                                                QRectF(screen->availableGeometry()));
    // The fit is made for the whole frame, so the chrome comes off again: 600 by 400 goes in as
    // 600 by 428 with the default chrome, and if that comes back unchanged there is no resize.
    const QSize content = frame.size().toSize() - chrome;
    if (content != window->size()) window->resize(content.expandedTo(window->minimumSize()));
    if (centred) window->move(frame.topLeft().toPoint());
    // False, as opposed to unset, is what makes eventFilter() call pullOnScreen().
    window->setProperty(pulledOnScreen, false);
    window->setProperty(placedScreen, QVariant::fromValue(static_cast<QObject*>(screen)));
}

void Scenes::pullOnScreen(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle || handle->frameMargins().top() <= 0) return;  // not placed by the manager yet
    // Set before move(), whose Move event would otherwise lead back here. The early return above
    // leaves it false, so the next Move or Paint tries again.
    window->setProperty(pulledOnScreen, true);
    auto* screen = qobject_cast<QScreen*>(window->property(placedScreen).value<QObject*>());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRectF frame(window->frameGeometry());
    const QRectF onScreen = WindowGeometry::placed(frame.size(), frame, QRectF(screen->availableGeometry()));
    if (onScreen.topLeft().toPoint() != frame.topLeft().toPoint()) window->move(onScreen.topLeft().toPoint());
}

bool Scenes::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Paint) && watched->isWidgetType() &&
        watched->property(pulledOnScreen) == QVariant(false))
        pullOnScreen(static_cast<QWidget*>(watched));
    if (event->type() == QEvent::Hide && sizeDefaults_ && watched->isWidgetType() &&
        watched->property(remembersSize).toBool()) {
        const auto* window = static_cast<QWidget*>(watched);
        // A minimized, maximized or full-screen window does not have the size the user gave it, so
        // the stored one stays.
        if (!window->isMinimized() && !window->isMaximized() && !window->isFullScreen())
            sizeDefaults_->set(sizeKey(window->objectName()),
                               QStringLiteral("%1x%2").arg(window->width()).arg(window->height()));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantel
