// Which Ctrl+Alt letter a command may take. Two tables keyed by an upper-case letter:
// the letters the desktop itself uses (never allowed) and those a mail program uses
// (allowed with a warning). Here the desktop's table holds the common Ctrl+Alt bindings
// of Linux desktops and no mail program binds any, so the mail table is empty; both are
// data, so other tables can be checked by the same rules.
#pragma once

#include "App/Automation/HotKeys/ShortcutCheck.h"
#include "Appearance/Commands/VantelCommand.h"

#include <QChar>
#include <QMap>
#include <QString>

#include <optional>

namespace vantel {

class ShortcutRules {
public:
    struct Tables {
        QMap<QChar, QString> reserved;  // letter → what the desktop does with it
        QMap<QChar, QString> mail;      // letter → the mail program's menu item
    };

    // D "showing the desktop", L "locking the screen", T "opening a terminal"; no mail letters.
    static const Tables& desktop();

    // "H" when no command (code included) has H, so Ctrl+Alt+H is free for hiding others.
    static std::optional<QChar> hideOthersKey(const ShortcutLetters& letters);
    // The first rule that matches: the desktop's letter, another command's letter (in
    // command order, code included), the mail program's letter, else free.
    static ShortcutCheck check(QChar letter, VantelCommand command, const ShortcutLetters& letters,
                               const Tables& tables = desktop());
    // Exchanges the letters of the two commands; nothing else changes.
    static void swap(VantelCommand first, VantelCommand second, ShortcutLetters& letters);
};

}  // namespace vantel
