/*
 * Builds a command's Ctrl+Alt shortcut from the letter in the preferences and keeps an action's
 * shortcut in step when the letters change.
 */
#include "App/Automation/Commands/VantelShortcut.h"

#include "Appearance/PreferencesStore.h"

#include <QAction>

namespace vantel {

QKeySequence vantelShortcut(VantelCommand command, const ShortcutLetters& letters) {
    const QString letter = VantelCommands::letter(letters, command).toUpper();
    // Anything but one letter from A to Z gives an empty sequence, which leaves the action without
    // a shortcut.
    if (letter.size() != 1 || letter[0] < u'A' || letter[0] > u'Z') return {};
    // Qt's letter keys are consecutive: "H" gives 72 - 65 = 7, and Key_A + 7 is Key_H.
    return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key(Qt::Key_A + (letter[0].unicode() - u'A')));
}

void vantelShortcut(QAction& action, VantelCommand command, PreferencesStore& preferences) {
    action.setShortcut(vantelShortcut(command, preferences.shortcuts()));
    // With the action as context, the connection ends with it, so the captured pointer isn't used
    // afterwards.
    QObject::connect(&preferences, &PreferencesStore::changed, &action,
                     [action = &action, command, store = &preferences](PreferenceKey key) {
                         if (key == PreferenceKey::shortcutLetters)
                             action->setShortcut(vantelShortcut(command, store->shortcuts()));
                     });
}

}  // namespace vantel
