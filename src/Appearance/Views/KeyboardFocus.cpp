#include "Appearance/Views/KeyboardFocus.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <unordered_map>

namespace vantel::KeyboardFocus {

namespace {

bool isTextField(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

bool takesTab(const QWidget* widget, const QWidget* window) {
    return widget->window() == window && widget->isVisibleTo(window) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Windows that come over another and hand the keyboard back when they go: dialogs, sheets,
// panels and popovers. Menus, combo box lists and completers manage the keyboard themselves.
bool isTransient(const QWidget* window) {
    switch (window->windowType()) {
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
            return true;
        case Qt::Popup:
            return qobject_cast<const QMenu*>(window) == nullptr &&
                   qobject_cast<const QAbstractItemView*>(window) == nullptr &&
                   !window->inherits("QComboBoxPrivateContainer") && !window->inherits("QCalendarPopup");
        default:
            return false;
    }
}

// A control whose own drawing shows where the keyboard is (a caret and a lit frame).
bool showsItsOwnFocus(const QWidget* widget) {
    return isTextField(widget) || widget->isWindow();
}

class Ring final : public QWidget {
public:
    explicit Ring(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("keyboardFocusRing"));
    }
    qreal radius = 6;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool contrast = KitEnvironment::appearance(this).increasedContrast;
        const qreal width = contrast ? 3.0 : 2.0;
        QPen pen(KitEnvironment::color(this, VantelTheme::Token::accent), width);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF inside = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const qreal r = std::min({radius, inside.height() / 2, inside.width() / 2});
        painter.drawRoundedRect(inside, r, r);
    }
};

class Watcher final : public QObject {
public:
    explicit Watcher(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
        connect(&application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && now->window()->windowType() == Qt::Window) lastWindow_ = now->window();
            placeRing();
        });
    }

    QPointer<Ring> ring;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* press = static_cast<QKeyEvent*>(event);
                // Ctrl+W closes the sheet in front, as Escape does, else the window itself
                // (Home, the note window), as in every desktop app. An open menu keeps it.
                if (press->matches(QKeySequence::Close) && QApplication::activePopupWidget() == nullptr) {
                    QWidget* active = QApplication::activeWindow();
                    if (auto* dialog = qobject_cast<QDialog*>(active)) {
                        dialog->reject();
                        return true;
                    }
                    if (active != nullptr && active->windowType() == Qt::Window) {
                        active->close();
                        return true;
                    }
                }
                if (pressesFocusedButton(object, *press)) return true;
                const int key = press->key();
                if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
                    key != Qt::Key_Meta && !usingKeyboard_) {
                    usingKeyboard_ = true;
                    QTimer::singleShot(0, this, [this] { placeRing(); });
                }
                break;
            }
            case QEvent::MouseButtonPress:
                if (usingKeyboard_) {
                    usingKeyboard_ = false;
                    hideRing();
                }
                break;
            case QEvent::Show:
                if (!event->spontaneous() && object->isWidgetType()) shown(static_cast<QWidget*>(object));
                break;
            case QEvent::Hide:
                if (!event->spontaneous() && object->isWidgetType()) hidden(static_cast<QWidget*>(object));
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Paint:
                // A list's current row moves and scrolls inside its viewport.
                if (ring && ring->isVisible() && target_ &&
                    (object == target_ || object == ring->parentWidget()))
                    QTimer::singleShot(0, this, [this] { placeRing(); });
                break;
            default:
                break;
        }
        return false;
    }

private:
    // Return and Enter press the button that has the keyboard, as Space does, whatever
    // window it is in: in a dialog too, where Qt would press the default button instead of
    // a focused one that is not "auto default" (a sheet's Copy). Check boxes and radio
    // buttons are choices, not buttons: Return there goes on to the window.
    static bool pressesFocusedButton(QObject* object, const QKeyEvent& press) {
        const int key = press.key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || press.isAutoRepeat()) return false;
        if ((press.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        QWidget* focus = QApplication::focusWidget();
        if (object != focus || QApplication::activePopupWidget() != nullptr) return false;
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
        if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr)
            return false;
        button->animateClick();
        return true;
    }

    void shown(QWidget* window) {
        if (!window->isWindow()) return;
        QWidget* focus = QApplication::focusWidget();
        QWidget* opener = focus != nullptr && focus->window() != window ? focus : nullptr;
        if (!isTransient(window)) {
            // A window of its own (Settings, Backup & Export) opened from another: noted, so
            // that closing it hands the keyboard back (below). A palette or menu that chose
            // it may have taken its field away already: then the window in front opened it.
            if (QWidget* active = QApplication::activeWindow();
                opener == nullptr && active != nullptr && active != window)
                opener = active->focusWidget() != nullptr ? active->focusWidget() : active;
            if (window->windowType() == Qt::Window && opener != nullptr) {
                if (!windowOpeners_.contains(window))
                    connect(window, &QObject::destroyed, this,
                            [this, window] { windowOpeners_.erase(window); });
                windowOpeners_[window] = {opener, opener->window()};
            }
            return;
        }
        if (opener == nullptr && window->parentWidget() != nullptr)
            opener = window->parentWidget()->window()->focusWidget();
        // The window it came over: its parent's, else the one of ours the user was in last
        // (a panel opened from the tray, a sheet shown at launch before anything had the keyboard).
        QWidget* over =
            window->parentWidget() != nullptr ? window->parentWidget()->window() : lastWindow_.data();
        if (!openers_.contains(window))
            connect(window, &QObject::destroyed, this, [this, window] { openers_.erase(window); });
        openers_[window] = {opener, over};

        // Unless the window chose a control itself, its first field takes the keyboard now,
        // before anything typed arrives.
        QWidget* chosen = window->focusWidget();
        if (chosen == nullptr || chosen == window || !takesTab(chosen, window)) {
            // As if reached by Tab: a field's text is selected, so that typing replaces it.
            if (QWidget* first = firstControl(window))
                first->setFocus(window->windowType() == Qt::Popup ? Qt::PopupFocusReason
                                                                  : Qt::TabFocusReason);
        }
    }

    void hidden(QWidget* window) {
        if (!window->isWindow()) return;
        if (const auto own = windowOpeners_.find(window); own != windowOpeners_.end()) {
            const Opener opener = own->second;
            windowOpeners_.erase(own);
            // Only a window closed while it had the keyboard gives it back; else another
            // program may hold it now. (The widget side forgets the active window as it
            // hides; the window system's focus is still the one it reported.)
            if (window->windowHandle() == nullptr || QGuiApplication::focusWindow() != window->windowHandle())
                return;
            // The window manager may leave the keyboard with no window once it goes.
            const QPointer<QWidget> gone(window);
            QTimer::singleShot(0, this, [opener, gone] {
                // The control may have gone with its palette or menu; its window stays.
                if (!opener.window || !opener.window->isVisible()) return;
                QWidget* active = QApplication::activeWindow();
                if (active != nullptr && active != gone) return;  // another window has it
                opener.window->activateWindow();
                if (opener.control && opener.control->isVisible())
                    opener.control->setFocus(Qt::OtherFocusReason);
            });
            return;
        }
        const auto found = openers_.find(window);
        if (found == openers_.end()) return;
        const Opener opener = found->second;
        openers_.erase(found);
        // Popups hand the keyboard back by themselves; they take no window activation.
        if (window->windowType() == Qt::Popup) return;
        // Without a control to go back to, only a window that had the keyboard hands it on
        // (the window manager may leave it with nobody); else another program may hold it.
        const bool hadKeyboard =
            window->windowHandle() != nullptr && QGuiApplication::focusWindow() == window->windowHandle();
        if (!opener.control && !hadKeyboard) return;
        const QPointer<QWidget> gone(window);
        // After the window has gone: a sheet that opens another in its place keeps the keyboard there.
        QTimer::singleShot(0, this, [this, opener, gone] {
            for (const auto& [other, _] : openers_) {
                const auto* open = static_cast<const QWidget*>(other);
                if (open->isVisible() && open->windowType() != Qt::Popup) return;
            }
            QWidget* target = opener.control;
            if (target == nullptr || !target->isVisible()) {
                QWidget* over = target != nullptr ? target->window() : opener.window.data();
                if (over == nullptr || !over->isVisible()) return;
                // The window's own last control, when it had one.
                target = over->focusWidget() != nullptr && over->focusWidget()->isVisible()
                             ? over->focusWidget()
                             : over;
            }
            QWidget* active = QApplication::activeWindow();
            if (active != nullptr && active != gone && active != target->window())
                return;  // the user went elsewhere
            target->window()->activateWindow();
            // A window without a control of its own gives the keyboard out as it activates.
            if (target != target->window()) target->setFocus(Qt::OtherFocusReason);
        });
    }

    void hideRing() {
        if (ring) ring->hide();
    }

    void placeRing() {
        QWidget* focus = QApplication::focusWidget();
        if (!usingKeyboard_ || focus == nullptr || showsItsOwnFocus(focus) || !focus->isVisible()) {
            hideRing();
            target_ = nullptr;
            return;
        }
        QWidget* host = focus->parentWidget();
        QRect area = focus->geometry();
        qreal radius = 6;
        if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
            const QModelIndex current = view->currentIndex();
            if (current.isValid() && view->visualRect(current).intersects(view->viewport()->rect())) {
                host = view->viewport();
                area = view->visualRect(current).intersected(view->viewport()->rect());
            }
        } else if (focus->inherits("vantel::VantelChipButton")) {
            radius = focus->height() / 2.0;
        }
        // A splitter takes every child it is given as a pane: the ring goes above it instead.
        while (qobject_cast<QSplitter*>(host) != nullptr) {
            area.translate(host->pos());
            host = host->parentWidget();
        }
        if (host == nullptr) {
            hideRing();
            return;
        }
        if (!ring || ring->parentWidget() != host) {
            if (ring) ring->deleteLater();
            ring = new Ring(host);
        }
        target_ = focus;
        // Only a change is drawn: the ring's own drawing repaints the list under it.
        if (ring->radius != radius) {
            ring->radius = radius;
            ring->update();
        }
        if (ring->geometry() != area) ring->setGeometry(area);
        if (!ring->isVisible()) {
            ring->raise();
            ring->show();
        }
    }

    bool usingKeyboard_ = false;
    QPointer<QWidget> target_;
    struct Opener {
        QPointer<QWidget> control;
        QPointer<QWidget> window;
    };
    std::unordered_map<QObject*, Opener> openers_;
    std::unordered_map<QObject*, Opener> windowOpeners_;
    QPointer<QWidget> lastWindow_;  // the last window of ours (not a sheet) that had the keyboard
};

QPointer<Watcher>& installed() {
    static QPointer<Watcher> watcher;
    return watcher;
}

}  // namespace

QObject* install(QApplication& application) {
    if (!installed()) installed() = new Watcher(application);
    return installed();
}

QWidget* firstControl(QWidget* window) {
    if (window == nullptr) return nullptr;
    QWidget* firstTab = nullptr;
    QPushButton* defaultButton = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window; w = w->nextInFocusChain()) {
        if (!takesTab(w, window)) continue;
        if (isTextField(w)) return w;
        if (firstTab == nullptr) firstTab = w;
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->isDefault() && !defaultButton)
            defaultButton = button;
    }
    return defaultButton != nullptr ? defaultButton : firstTab;
}

void closesWithKeys(QWidget* window) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(keys, window, window, &QWidget::close, Qt::WindowShortcut);
        shortcut->setObjectName(QStringLiteral("closesWindow"));
    }
}

QWidget* ring() {
    const QPointer<Watcher>& watcher = installed();
    if (!watcher || !watcher->ring || !watcher->ring->isVisible()) return nullptr;
    return watcher->ring;
}

}  // namespace vantel::KeyboardFocus
