/*
 * Maps each command to its texts and to its letter in a ShortcutLetters value. Reading, writing
 * and the default letter all go through one private function that picks the member, so they cannot
 * disagree about which letter belongs to which command. The switches have no default label, so a
 * compiler that warns about unhandled enumerators points at the places a new command must extend.
 */
#include "Appearance/Commands/VantelCommand.h"

namespace vantel::VantelCommands {

namespace {

// Returns a pointer to member, so the caller supplies the object: for note,
// letters.*field(command) is letters.note itself, to read or assign.
QString ShortcutLetters::* field(VantelCommand command) {
    switch (command) {
        case VantelCommand::home:
            return &ShortcutLetters::home;
        case VantelCommand::search:
            return &ShortcutLetters::search;
        case VantelCommand::note:
            return &ShortcutLetters::note;
        case VantelCommand::backup:
            return &ShortcutLetters::backup;
        case VantelCommand::capture:
            return &ShortcutLetters::capture;
        case VantelCommand::code:
            return &ShortcutLetters::code;
    }
    // Reached only by a value outside the enumerators; callers dereference the result, so it must
    // name a real member.
    return &ShortcutLetters::home;
}

}  // namespace

QString title(VantelCommand command) {
    switch (command) {
        case VantelCommand::home:
            return QStringLiteral("Home");
        case VantelCommand::search:
            return QStringLiteral("Search");
        case VantelCommand::note:
            return QStringLiteral("Note");
        case VantelCommand::backup:
            return QStringLiteral("Backup");
        case VantelCommand::capture:
            return QStringLiteral("Quick Note");
        case VantelCommand::code:
            return QStringLiteral("Code");
    }
    return {};
}

QString subtitle(VantelCommand command) {
    switch (command) {
        case VantelCommand::home:
            return QStringLiteral("Today, companies and lists");
        case VantelCommand::search:
            return QStringLiteral("Find any note");
        case VantelCommand::note:
            return QStringLiteral("Show the note for this email");
        case VantelCommand::backup:
            return QStringLiteral("Back up or export now");
        case VantelCommand::capture:
            return QStringLiteral("Add a line to this email's note");
        case VantelCommand::code:
            return QStringLiteral("Format the selection as code");
    }
    return {};
}

// Reads a freshly built ShortcutLetters, so the defaults are kept in that type alone.
QString defaultLetter(VantelCommand command) {
    return ShortcutLetters{}.*field(command);
}

// Written as an exclusion: a command added later counts as global unless it is ruled out here.
bool isGlobal(VantelCommand command) {
    return command != VantelCommand::code;
}

QString letter(const ShortcutLetters& letters, VantelCommand command) {
    return letters.*field(command);
}

void setLetter(ShortcutLetters& letters, VantelCommand command, const QString& letter) {
    letters.*field(command) = letter;
}

}  // namespace vantel::VantelCommands
