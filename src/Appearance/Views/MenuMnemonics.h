// Mnemonics for a menu's items, as a Linux desktop's menus have them: each item without one
// gets an underlined letter that no other item of the menu has, the first letter of a word
// where it can, else any letter of its title. Titles that change (Show and Hide Inspector)
// are given theirs again each time the menu opens.
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>

class QMenu;

namespace vantel::MenuMnemonics {

// `titles` (menu text, a literal ampersand doubled) with an ampersand before the letter
// chosen for each; titles that have one keep it.
QStringList assigned(const QStringList& titles);

// A menu text as it reads: without its mnemonic's ampersand, a doubled one single.
QString plain(const QString& text);

// Gives the menu's items theirs now and whenever it is about to show; submenus too.
void follow(QMenu* menu);

}  // namespace vantel::MenuMnemonics
