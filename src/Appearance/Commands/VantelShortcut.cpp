/*
 * Turns a command's stored letter into a Ctrl+Alt key sequence and keeps a menu action in step
 * with the store: the action overload sets the sequence once, then again on each shortcutLetters
 * change.
 */
#include "Appearance/Commands/VantelShortcut.h"

#include "Appearance/PreferencesStore.h"

#include <QAction>

namespace vantel {

QKeySequence letterShortcut(const QString& letter) {
    const QString upper = letter.toUpper();
    if (upper.size() != 1 || upper[0] < u'A' || upper[0] > u'Z') return {};
    // Qt numbers Key_A to Key_Z consecutively, so the offset from 'A' picks the key: "c" becomes
    // 'C', offset 2, Key_C.
    return QKeySequence(Qt::ControlModifier | Qt::AltModifier |
                        Qt::Key(Qt::Key_A + (upper[0].unicode() - u'A')));
}

QKeySequence vantelShortcut(VantelCommand command, const ShortcutLetters& letters) {
    return letterShortcut(VantelCommands::letter(letters, command));
}

void vantelShortcut(QAction& action, VantelCommand command, PreferencesStore& preferences) {
    action.setShortcut(vantelShortcut(command, preferences.shortcuts()));
    // The action is the connection's context object, so Qt drops the connection when the action is
    // destroyed and the captured pointer is not used after that.
    QObject::connect(&preferences, &PreferencesStore::changed, &action,
                     [action = &action, command, store = &preferences](PreferenceKey key) {
                         if (key == PreferenceKey::shortcutLetters)
                             action->setShortcut(vantelShortcut(command, store->shortcuts()));
                     });
}

}  // namespace vantel
