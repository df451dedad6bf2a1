// The five global hot keys (home, search, note, backup, capture: ids 1 to 5) for Ctrl,
// Alt and the stored letters. Every apply starts from nothing registered, so the set
// registered always matches the letters of the last apply; a combination the desktop
// refuses is listed in failed() until the next apply. Suspended while the
// keyboard-shortcut page records a letter. Main thread only.
#pragma once

#include "Appearance/Commands/VantelCommand.h"
#include "Platform/HotKeyRegistering.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class PreferencesStore;

class GlobalHotKeys final : public QObject {
    Q_OBJECT
public:
    using Actions = std::map<VantelCommand, std::function<void()>>;

    // Control and Mod1 (Alt) in the X modifier bits.
    static constexpr std::uint32_t modifiers = 0x0C;

    GlobalHotKeys(std::unique_ptr<HotKeyRegistering> registrar, Actions actions, QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    // The X key codes of the 26 letters where the US layout has them (A 38, H 43, …): the
    // key's position, whatever the user's layout types on it.
    static const QHash<QChar, std::uint32_t>& codes();
    static std::optional<QChar> letter(std::uint32_t keyCode);
    // The command's short name, as `RunCommand` takes it ("home", "search", "note",
    // "backup", "capture"); empty for `code`.
    static QString name(VantelCommand command);
    static std::optional<VantelCommand> named(const QString& name);

    void apply(const ShortcutLetters& letters);
    void suspend();
    // Clears the suspension and applies the letters stored now.
    void resume(const ShortcutLetters& letters);
    // Applies the store's letters now and after every change of them.
    void follow(PreferencesStore& preferences);

    bool isSuspended() const { return suspended_; }
    const std::vector<VantelCommand>& failed() const { return failed_; }
    const std::map<std::uint32_t, VantelCommand>& ids() const { return ids_; }
    HotKeyRegistering& registrar() { return *registrar_; }

Q_SIGNALS:
    void changed();

private:
    void pressed(std::uint32_t id);

    std::unique_ptr<HotKeyRegistering> registrar_;
    Actions actions_;
    std::map<std::uint32_t, VantelCommand> ids_;
    std::vector<VantelCommand> failed_;
    bool suspended_ = false;
};

}  // namespace vantel
