/*
 * Turns the stored shortcut letters into numbered key registrations, and a press back into the
 * action of its command. apply() fills ids_ with the registrations that were accepted, and
 * pressed() goes from the number through ids_ to actions_. While suspended, apply() does nothing
 * until resume() lifts the suspension.
 */
#include "App/Automation/HotKeys/GlobalHotKeys.h"

#include "Appearance/PreferencesStore.h"

#include <QTimer>

namespace vantel {

GlobalHotKeys::GlobalHotKeys(std::unique_ptr<HotKeyRegistering> registrar, Actions actions, QObject* parent)
    : QObject(parent), registrar_(std::move(registrar)), actions_(std::move(actions)) {
    // The callbacks hold a QPointer instead of this, so a call that comes after destruction finds
    // null and does nothing.
    QPointer<GlobalHotKeys> self(this);
    registrar_->onPress = [self](std::uint32_t id) {
        if (self) self->pressed(id);
    };
    registrar_->onReachChanged = [self] {
        if (self) Q_EMIT self->changed();
    };
}

GlobalHotKeys::~GlobalHotKeys() {
    // Emptied before unregistering, so nothing unregisterAll() sets off can call into an object
    // being destroyed.
    registrar_->onPress = {};
    registrar_->onReachChanged = {};
    registrar_->unregisterAll();
}

const QHash<QChar, std::uint32_t>& GlobalHotKeys::codes() {
    static const QHash<QChar, std::uint32_t> table = [] {
        // Rows of the US layout and the X key code of each row's first key.
        const std::pair<const char*, std::uint32_t> rows[] = {
            {"QWERTYUIOP", 24}, {"ASDFGHJKL", 38}, {"ZXCVBNM", 52}};
        QHash<QChar, std::uint32_t> codes;
        // The code is the row's first code plus the index: H has index 5 in its row, so 38 + 5 =
        // 43.
        for (const auto& [letters, first] : rows)
            for (std::uint32_t i = 0; letters[i] != '\0'; ++i) codes.insert(QChar(letters[i]), first + i);
        return codes;
    }();
    return table;
}

std::optional<QChar> GlobalHotKeys::letter(std::uint32_t keyCode) {
    for (auto it = codes().cbegin(); it != codes().cend(); ++it)
        if (it.value() == keyCode) return it.key();
    return std::nullopt;
}

QString GlobalHotKeys::name(VantelCommand command) {
    switch (command) {
        case VantelCommand::home:
            return QStringLiteral("home");
        case VantelCommand::search:
            return QStringLiteral("search");
        case VantelCommand::note:
            return QStringLiteral("note");
        case VantelCommand::backup:
            return QStringLiteral("backup");
        case VantelCommand::capture:
            return QStringLiteral("capture");
        case VantelCommand::code:
            break;
    }
    return {};
}

std::optional<VantelCommand> GlobalHotKeys::named(const QString& name) {
    // name() is empty for code, so without the isEmpty() test an empty string would match that
    // command.
    for (VantelCommand command : VantelCommands::allCases)
        if (!name.isEmpty() && GlobalHotKeys::name(command) == name) return command;
    return std::nullopt;
}

void GlobalHotKeys::apply(const ShortcutLetters& letters) {
    // Letters passed during a suspension are dropped, not kept, which is why resume() takes the
    // current ones.
    if (suspended_) return;
    registrar_->unregisterAll();
    ids_.clear();
    failed_.clear();
    std::uint32_t id = 0;
    for (VantelCommand command : VantelCommands::allCases) {
        if (!VantelCommands::isGlobal(command)) continue;
        // Counted before the letter is checked, so a command keeps its number even when an earlier
        // one fails.
        ++id;
        const QString upper = VantelCommands::letter(letters, command).toUpper();
        // A missing letter and one outside the table both end as constEnd() and are listed as
        // failed.
        const auto code = upper.isEmpty() ? codes().constEnd() : codes().constFind(upper[0]);
        if (code == codes().constEnd()) {
            failed_.push_back(command);
            continue;
        }
        // Must come before registerHotKey(), since PortalShortcuts copies the description while
        // registering.
        registrar_->describe(id, name(command), VantelCommands::title(command));
        if (registrar_->registerHotKey(id, *code, modifiers))
            ids_[id] = command;
        else
            failed_.push_back(command);
    }
    Q_EMIT changed();
}

void GlobalHotKeys::suspend() {
    suspended_ = true;
    registrar_->unregisterAll();
    ids_.clear();
    // failed_ is left as the last apply() set it.
    Q_EMIT changed();
}

void GlobalHotKeys::resume(const ShortcutLetters& letters) {
    suspended_ = false;
    apply(letters);
}

void GlobalHotKeys::follow(PreferencesStore& preferences) {
    apply(preferences.shortcuts());
    // The store may be gone by the time the delayed call runs.
    QPointer<PreferencesStore> store(&preferences);
    connect(&preferences, &PreferencesStore::changed, this, [this, store](PreferenceKey key) {
        if (key != PreferenceKey::shortcutLetters) return;
        // After the change has been made, as a separate turn of the loop.
        QTimer::singleShot(0, this, [this, store] {
            if (store) apply(store->shortcuts());
        });
    });
}

void GlobalHotKeys::pressed(std::uint32_t id) {
    const auto found = ids_.find(id);
    // A number that is no longer registered, for instance after suspend(), is ignored.
    if (found == ids_.end()) return;
    const auto action = actions_.find(found->second);
    if (action != actions_.end() && action->second) action->second();
}

}  // namespace vantel
