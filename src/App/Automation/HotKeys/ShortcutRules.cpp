/*
 * Compares letters in upper case, so "d" and "D" count as the same key. The order of the tests in
 * check ranks the verdicts, and swap exchanges two letters without consulting any table.
 */
#include "App/Automation/HotKeys/ShortcutRules.h"

namespace vantel {

// Built on the first call and kept until the program ends, so the reference may be held.
const ShortcutRules::Tables& ShortcutRules::desktop() {
    static const Tables tables{{{u'D', QStringLiteral("showing the desktop")},
                                {u'L', QStringLiteral("locking the screen")},
                                {u'T', QStringLiteral("opening a terminal")}},
                               {}};
    return tables;
}

std::optional<QChar> ShortcutRules::hideOthersKey(const ShortcutLetters& letters) {
    for (VantelCommand command : VantelCommands::allCases)
        if (VantelCommands::letter(letters, command).toUpper() == QStringLiteral("H")) return std::nullopt;
    return QChar(u'H');
}

ShortcutCheck ShortcutRules::check(QChar letter, VantelCommand command, const ShortcutLetters& letters,
                                   const Tables& tables) {
    const QChar upper = letter.toUpper();
    if (auto found = tables.reserved.constFind(upper); found != tables.reserved.cend())
        return ShortcutCheck::reserved(*found);
    for (VantelCommand other : VantelCommands::allCases) {
        // A command's own letter is no clash: with K on this command, typing k again passes on to
        // the mail table.
        if (other == command) continue;
        if (VantelCommands::letter(letters, other).toUpper() == QString(upper))
            return ShortcutCheck::taken(other);
    }
    if (auto found = tables.mail.constFind(upper); found != tables.mail.cend())
        return ShortcutCheck::mail(*found);
    return ShortcutCheck::free();
}

void ShortcutRules::swap(VantelCommand first, VantelCommand second, ShortcutLetters& letters) {
    // Copied first, because the next line overwrites the first command's letter.
    const QString a = VantelCommands::letter(letters, first);
    VantelCommands::setLetter(letters, first, VantelCommands::letter(letters, second));
    VantelCommands::setLetter(letters, second, a);
}

}  // namespace vantel
