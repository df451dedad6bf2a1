/*
 * Builds the note window and ties its life on screen to mail polling, window registration and the
 * editor's state. A show made by the application normally starts polling and, the first time,
 * queues attachToWindow(), which registers the window and may close it again at launch; a hide
 * made by the application stops polling. The toolbar only asks AppWindows to act, and the
 * inspector's help texts follow the stored setting rather than the click. Editor changes drive the
 * edited mark and whether the content is enabled.
 */
#include "App/Windows/ContentView.h"

#include "App/Shell/AppPresenceController.h"
#include "App/Shell/AppWatching.h"
#include "App/Windows/AppWindows.h"
#include "App/Windows/MainWindowView.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Mail/SelectionMonitor.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Platform/Defaults.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The three toolbar symbols, drawn here: desktop icon themes name them differently or
// not at all, and the toolbar must read the same everywhere.
QIcon symbol(const QString& name, const QWidget* widget) {
    const qreal ratio = widget->devicePixelRatioF();
    const int size = 18;
    // At a ratio of 2 this is 36 by 36 pixels; setting the ratio on the pixmap lets the drawing
    // below keep using coordinates from 0 to 18.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ink is baked into the pixmap, so a palette change needs a new icon; see updateSymbols().
    const QColor ink = widget->palette().color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == QLatin1String("house")) {
        painter.drawPolyline(QPolygonF({{2.5, 9}, {9, 3}, {15.5, 9}}));
        painter.drawPolyline(QPolygonF({{4.5, 7.5}, {4.5, 15.5}, {13.5, 15.5}, {13.5, 7.5}}));
        painter.drawRect(QRectF(7.5, 11, 3, 4.5));
    } else if (name == QLatin1String("magnifyingglass")) {
        painter.drawEllipse(QRectF(2.5, 2.5, 9, 9));
        painter.drawLine(QPointF(10.5, 10.5), QPointF(15.5, 15.5));
    } else if (name == QLatin1String("sidebar.trailing")) {
        painter.drawRoundedRect(QRectF(1.5, 3.5, 15, 11), 2, 2);
        painter.drawLine(QPointF(11, 3.5), QPointF(11, 14.5));
        painter.drawLine(QPointF(12.8, 6.5), QPointF(14.5, 6.5));
        painter.drawLine(QPointF(12.8, 8.5), QPointF(14.5, 8.5));
    } else {
        return QIcon(SymbolIcon::pixmap(name, size, ink, ratio));
    }
    return QIcon(pixmap);
}

QString upper(const QString& letter) {
    return letter.toUpper();
}

}  // namespace

ContentView::ContentView(Environment environment, AppWindows& windows, Defaults& sceneDefaults,
                         const ContentFactory& content, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)), windows_(windows), sceneDefaults_(sceneDefaults) {
    setWindowTitle(QStringLiteral("Vantel[*]"));
    auto* background = new VantelWindowBackground(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    mainView_ = new MainWindowView(content, background);
    layout->addWidget(mainView_);
    setCentralWidget(background);

    auto* toolbar = addToolBar(QStringLiteral("Note"));
    toolbar->setObjectName(QStringLiteral("noteToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // QMainWindow's context menu lists this toggle; hiding it keeps the user from switching the
    // toolbar off there.
    toolbar->toggleViewAction()->setVisible(false);
    home_ = toolbar->addAction(symbol(QStringLiteral("house"), this), QStringLiteral("Home"));
    search_ = toolbar->addAction(symbol(QStringLiteral("magnifyingglass"), this), QStringLiteral("Search"));
    inspector_ =
        toolbar->addAction(symbol(QStringLiteral("sidebar.trailing"), this), QStringLiteral("Inspector"));
    connect(home_, &QAction::triggered, this, [this] { windows_.show(AppWindows::homeID); });
    connect(search_, &QAction::triggered, this, [this] { windows_.showSearch(); });
    connect(inspector_, &QAction::triggered, this, [this] { windows_.toggleNoteInspector(); });

    // Needs the three actions, so it comes after the toolbar is filled.
    updateHelpTexts();
    connect(&sceneDefaults_, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == AppWindows::inspectorKey) updateHelpTexts();
    });
    if (env_.preferences) {
        connect(env_.preferences, &PreferencesStore::changed, this, [this](PreferenceKey key) {
            if (key == PreferenceKey::shortcutLetters) updateHelpTexts();
        });
    }
    if (env_.editor) {
        editedMark_ = needsEditedMark(*env_.editor);
        // A restore may already be running when the window is built, so its state is read once
        // before listening for changes. Only the content is disabled; the toolbar stays usable.
        mainView_->setEnabled(!env_.editor->isRestoreInProgress());
        connect(env_.editor, &NoteEditorModel::changed, this, &ContentView::editorChanged);
    }
    // Coming back to the application asks for a poll at once; pollNow() ignores it while the
    // window is hidden.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) pollNow();
    });
}

ContentView::~ContentView() = default;

bool ContentView::needsEditedMark(const NoteEditorModel& editor) {
    // Both are needed: a dirty note with no error is not marked, nor is an error once nothing is
    // unsaved.
    return editor.isDirty() && editor.operationError().has_value();
}

void ContentView::updateHelpTexts() {
    const ShortcutLetters letters = env_.preferences ? env_.preferences->shortcuts() : ShortcutLetters{};
    home_->setToolTip(QStringLiteral("Today, companies, trackers and lists (Ctrl+Alt+") +
                      upper(letters.home) + QLatin1Char(')'));
    search_->setToolTip(QStringLiteral("Search your notes and emails in Home (Ctrl+Alt+") +
                        upper(letters.search) + QLatin1Char(')'));
    // The tooltip names what a click will do, the accessible description the present state: with
    // the inspector shown they read "Hide Inspector" and "Shown".
    const bool shown = sceneDefaults_.boolean(AppWindows::inspectorKey);
    inspector_->setToolTip(shown ? QStringLiteral("Hide Inspector (Ctrl+Alt+I)")
                                 : QStringLiteral("Show Inspector (Ctrl+Alt+I)"));
    const QString value = shown ? QStringLiteral("Shown") : QStringLiteral("Hidden");
    inspector_->setData(value);
    // QAction has no accessible description of its own, so the state goes onto the widgets that
    // show it.
    for (QObject* object : inspector_->associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object); widget && !qobject_cast<QMenu*>(widget))
            widget->setAccessibleDescription(value);
}

// Connected only when there is an editor, so env_.editor is not checked here.
void ContentView::editorChanged() {
    const bool mark = needsEditedMark(*env_.editor);
    if (mark != editedMark_) {
        editedMark_ = mark;
        setWindowModified(mark);
    }
    mainView_->setEnabled(!env_.editor->isRestoreInProgress());
}

void ContentView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;  // the window manager mapping a minimised window again
    // The action captures AppWindows, not this window, so it does not depend on the window staying
    // alive.
    if (env_.setOpenHomeWindow) {
        env_.setOpenHomeWindow([windows = &windows_] { windows->show(AppWindows::homeID); });
    }
    AppPresenceController* presence = env_.presence ? env_.presence() : nullptr;
    // A launch window about to be closed again does not start polling.
    if (!(presence && presence->closesLaunchWindow()) && env_.followMail) env_.followMail();
    // Once per window: later shows can start polling again but do not register again. The timer
    // waits until the show has been dealt with, and does nothing if the window is destroyed first.
    if (!attached_) {
        attached_ = true;
        QTimer::singleShot(0, this, &ContentView::attachToWindow);
    }
}

void ContentView::attachToWindow() {
    if (env_.registerWindow) env_.registerWindow(this);
    AppPresenceController* presence = env_.presence ? env_.presence() : nullptr;
    // While setup is still to come on screen the note window stays; setup closes it.
    if (presence && presence->closesLaunchWindow() && !presence->waitsForSetupWindow()) {
        // With the flag cleared, the next show starts polling in showEvent().
        presence->clearClosesLaunchWindow();
        windows_.closeWindows();
    }
}

void ContentView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The symbols are drawn in the window's ink: draw them again when the look changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) updateSymbols();
}

void ContentView::updateSymbols() {
    if (!home_ || !search_ || !inspector_) return;  // still being built
    home_->setIcon(symbol(QStringLiteral("house"), this));
    search_->setIcon(symbol(QStringLiteral("magnifyingglass"), this));
    inspector_->setIcon(symbol(QStringLiteral("sidebar.trailing"), this));
}

void ContentView::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Minimising arrives as a spontaneous hide and leaves the monitor running; showEvent() skips
    // the matching show, so the two stay paired.
    if (event->spontaneous()) return;
    if (env_.monitor) env_.monitor->stop();
}

void ContentView::applicationActivated(const QString& identifier) {
    if (identifier == MailClientIdentity::identifier) pollNow();
}

void ContentView::pollNow() {
    // isVisible() stays true for a minimised window, so that one is still polled.
    if (isVisible() && env_.monitor) env_.monitor->pollNow();
}

}  // namespace vantel
