// A command's current letter on a menu item: Ctrl, Alt and the letter, following the
// preferences store so a changed letter shows in every menu at once.
#pragma once

#include "Appearance/Commands/VantelCommand.h"

#include <QKeySequence>

class QAction;

namespace vantel {

class PreferencesStore;

// Ctrl+Alt and the letter (either case); none for anything but one letter A to Z.
QKeySequence letterShortcut(const QString& letter);
// Ctrl+Alt and the command's letter; none when the letter is not one of A to Z.
QKeySequence vantelShortcut(VantelCommand command, const ShortcutLetters& letters);
// Gives the action the command's shortcut now and again after every change of the
// stored letters, for as long as the action lives.
void vantelShortcut(QAction& action, VantelCommand command, PreferencesStore& preferences);

}  // namespace vantel
