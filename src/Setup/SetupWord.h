// The underlined choice words of the setup sentences: which choice each stands for, the
// texts it offers, the text it shows for the current choices and how a picked text is
// written back. Texts are lower-case fragments because they sit inside a sentence. Pure.
#pragma once

#include "Appearance/AppPresence.h"
#include "Appearance/ScanRange.h"
#include "Setup/SetupChoices.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

namespace vantel {

enum class SetupWord { presence, login, followMail, online, client, usage, starter, sort, range };

inline constexpr std::array<SetupWord, 9> allSetupWords{
    SetupWord::presence, SetupWord::login,   SetupWord::followMail, SetupWord::online, SetupWord::client,
    SetupWord::usage,    SetupWord::starter, SetupWord::sort,       SetupWord::range};

// The spoken title, such as "How far back".
QString title(SetupWord word);
// The title, ": " and the text the word shows.
QString label(SetupWord word, const QString& shown);

namespace SetupWording {

const std::array<std::pair<QString, AppPresence>, 3>& presence();
const std::array<std::pair<QString, ScanRange>, 4>& ranges();
// A preset's own text, "all of it" for the whole mailbox, else "3 months", "1 week".
QString describe(const ScanRange& range);

// What the word offers, in menu order; the range word adds `initialRange` when it is
// none of the presets, so a range stored earlier stays on offer.
QStringList options(SetupWord word, const ScanRange& initialRange);
QString value(SetupWord word, const SetupChoices& choices);
// The choices with the picked text applied to the word's one field. A text no entry
// matches keeps the field, except the starter word (no starter) and the Bool words
// (false).
SetupChoices chosen(SetupWord word, const QString& text, const SetupChoices& choices,
                    const ScanRange& initialRange);

}  // namespace SetupWording

}  // namespace vantel
