// The six commands that carry a letter pressed with Ctrl and Alt, in the order of every
// list of them (the settings rows, the conflict search, the hot-key ids). Five are global
// hot keys; `code` formats the note editor's selection and is a menu shortcut only.
#pragma once

#include "Appearance/ShortcutLetters.h"

#include <QString>

#include <array>

namespace vantel {

enum class VantelCommand { home, search, note, backup, capture, code };

namespace VantelCommands {

inline constexpr std::array<VantelCommand, 6> allCases{VantelCommand::home,    VantelCommand::search,
                                                       VantelCommand::note,    VantelCommand::backup,
                                                       VantelCommand::capture, VantelCommand::code};

QString title(VantelCommand command);
QString subtitle(VantelCommand command);
QString defaultLetter(VantelCommand command);
// Whether the command is registered as a global hot key (every one but `code`).
bool isGlobal(VantelCommand command);

QString letter(const ShortcutLetters& letters, VantelCommand command);
void setLetter(ShortcutLetters& letters, VantelCommand command, const QString& letter);

}  // namespace VantelCommands

}  // namespace vantel
