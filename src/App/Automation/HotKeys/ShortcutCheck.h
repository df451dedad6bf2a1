// The verdict on a letter for a command: the desktop's own, another command's, the mail
// program's (allowed, with a warning) or free.
#pragma once

#include "Appearance/Commands/VantelCommand.h"

#include <QString>

namespace vantel {

struct ShortcutCheck {
    enum class Case { reserved, taken, mail, free };

    Case which = Case::free;
    QString function;                            // reserved: what the desktop does with it
    VantelCommand holder = VantelCommand::home;  // taken: the command that has the letter
    QString mailItem;                            // mail: the mail program's menu item

    static ShortcutCheck reserved(QString function) { return {Case::reserved, std::move(function), {}, {}}; }
    static ShortcutCheck taken(VantelCommand holder) { return {Case::taken, {}, holder, {}}; }
    static ShortcutCheck mail(QString item) { return {Case::mail, {}, VantelCommand::home, std::move(item)}; }
    static ShortcutCheck free() { return {}; }

    bool operator==(const ShortcutCheck&) const = default;
};

}  // namespace vantel
