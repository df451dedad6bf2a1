// The rules every user-given name, email title, colour and calendar day passes
// before it is stored. Names count Unicode scalars after NFC; name keys are stored,
// so nameKey must give the same text for a name forever.
#pragma once

#include "Notes/RecordLimits.h"

#include <QString>

#include <optional>

namespace vantel {

class OrganizerNaming {
public:
    static constexpr qsizetype maxNameScalars = RecordLimits::name.most;
    static constexpr qsizetype maxTitleScalars = RecordLimits::labelTitle.most;

    // Collapsed (NFC, white space made single spaces, ends trimmed), 1 to 80 scalars,
    // no control scalar; else nothing.
    static std::optional<QString> cleanName(const QString& name);
    // Collapsed with control scalars made spaces, cut to 500 scalars; never empty.
    static QString cleanTitle(const std::optional<QString>& title);
    // Absent, or "#" and six hexadecimal digits.
    static bool isValidColor(const std::optional<QString>& color);
    // A real day of the proleptic Gregorian calendar written "yyyy-MM-dd", year 1 or later.
    static bool isValidDay(const QString& day);

    // The key names are matched by: the cleaned name case-folded without locale
    // rules, then composed (NFC).
    static QString nameKey(const QString& cleanedName);

    static QString noSubject() { return QStringLiteral("(No subject)"); }

private:
    static std::optional<QString> collapse(const QString& text, bool rejectControls);
};

}  // namespace vantel
