// The Keyboard Shortcuts section of the General settings page: one row per command with
// its Ctrl, Alt and letter caps; clicking the caps records a new letter from the next
// Ctrl+Alt+letter pressed in this application (the key's place on the US layout, read
// from its scan code), Escape cancels. While it records it suspends the global hot keys
// and resumes them afterwards with the letters stored by then. A hot key the desktop
// refused shows its note under the row; a session without global hot keys says so once,
// and where the desktop registers them, one note says how far it got.
//
// Main thread only. Without a hot-key centre (demo mode) it still records and stores.
#pragma once

#include "App/Automation/HotKeys/GlobalHotKeys.h"
#include "App/Automation/HotKeys/ShortcutEditor.h"
#include "Appearance/Views/KitLabel.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QPushButton;

namespace vantel {

class Announcer;
class KeyCap;

class PreferencesStore;

class ShortcutsSettingsTab final : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableLine = QStringLiteral(
        "This desktop session doesn't let Vantel use global shortcuts; they work while a Vantel window is in "
        "front. To use one from anywhere, add a shortcut in your desktop's keyboard settings that runs its "
        "command: vantel open-home, vantel search, vantel open-note, vantel backup or vantel quick-note.");
    static inline const QString askingLine = QStringLiteral(
        "Vantel is registering these shortcuts with your desktop, which may ask you to confirm them.");
    static inline const QString registeredLine = QStringLiteral(
        "These shortcuts are registered with your desktop and work from anywhere. Your desktop may have "
        "asked "
        "you to confirm them; its keyboard settings can change them.");
    static inline const QString refusedLine = QStringLiteral(
        "Your desktop didn't register Vantel's shortcuts; they work while a Vantel window is in front. To "
        "use "
        "one from anywhere, add a shortcut in your desktop's keyboard settings that runs its command: vantel "
        "open-home, vantel search, vantel open-note, vantel backup or vantel quick-note.");

    ShortcutsSettingsTab(PreferencesStore& preferences, GlobalHotKeys* hotKeys, Announcer& announcer,
                         QWidget* parent = nullptr);
    ~ShortcutsSettingsTab() override;

    ShortcutEditor& editor() { return *editor_; }
    QPushButton* capsButton(VantelCommand command) const { return rows_.at(command).button; }
    QString capText(VantelCommand command) const;
    KitLabel* failureNote(VantelCommand command) const { return rows_.at(command).failure; }
    KitLabel* messageLabel() const { return message_; }
    QPushButton* swapButton() const { return swap_; }
    KitLabel* unavailableNote() const { return unavailable_; }
    bool suspendedHere() const { return suspendedHere_; }

    // The letter of a key pressed with Ctrl and Alt (Shift and Caps Lock aside, Meta up).
    static std::optional<QChar> letterOf(quint32 nativeScanCode, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QPushButton* button = nullptr;
        KeyCap* letter = nullptr;
        KitLabel* failure = nullptr;
    };
    void refresh();
    void recordingChanged();
    void resumeIfSuspendedHere();
    void stopCapture();

    PreferencesStore& preferences_;
    QPointer<GlobalHotKeys> hotKeys_;
    std::unique_ptr<ShortcutEditor> editor_;
    std::map<VantelCommand, Row> rows_;
    QWidget* messageBox_ = nullptr;
    KitLabel* message_ = nullptr;
    QPushButton* swap_ = nullptr;
    KitLabel* unavailable_ = nullptr;
    bool capturing_ = false;
    bool suspendedHere_ = false;
};

}  // namespace vantel
