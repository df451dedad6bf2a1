/*
 * Brings names and titles to one stored spelling, and checks colours and days without changing
 * them. cleanName and cleanTitle share collapse but differ on bad input: a name is refused, while
 * a title is repaired or replaced by a placeholder. nameKey does no cleaning itself, so it must be
 * given the result of cleanName.
 */
#include "Notes/Organizer/OrganizerNaming.h"

#include "Support/Text.h"

#include <QStringList>

namespace vantel {

namespace {

bool isControlScalar(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, or the index leaves the table; isValidDay tests that before it
    // calls.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<QString> OrganizerNaming::collapse(const QString& text, bool rejectControls) {
    QList<char32_t> scalars = Text::scalars(Text::nfc(text));
    for (char32_t& c : scalars) {
        // White space is tested before controls, so a scalar that is both becomes a space even in
        // a name, instead of refusing it.
        if (Text::isWhiteSpace(c)) {
            c = U' ';
        } else if (isControlScalar(c)) {
            if (rejectControls) return std::nullopt;
            c = U' ';
        }
    }
    // A name or title reads in the order it is stored: no embedding, override or isolate.
    scalars.removeIf(Text::isBidiControl);
    // Splitting after the removal also closes the gap a removed scalar leaves between two spaces.
    return Text::fromScalars(scalars).split(u' ', Qt::SkipEmptyParts).join(u' ');
}

std::optional<QString> OrganizerNaming::cleanName(const QString& name) {
    const std::optional<QString> collapsed = collapse(name, true);
    if (!collapsed || collapsed->isEmpty() || Text::scalarCount(*collapsed) > maxNameScalars)
        return std::nullopt;
    return collapsed;
}

QString OrganizerNaming::cleanTitle(const std::optional<QString>& title) {
    if (!title) return noSubject();
    QString collapsed = collapse(*title, false).value_or(QString());
    // The cut can fall just after a space, so the end is trimmed again.
    if (Text::scalarCount(collapsed) > maxTitleScalars)
        collapsed = Text::trimmed(Text::scalarPrefix(collapsed, maxTitleScalars), Text::isSpaceOrTab);
    return collapsed.isEmpty() ? noSubject() : collapsed;
}

bool OrganizerNaming::isValidColor(const std::optional<QString>& color) {
    if (!color) return true;
    if (color->size() != 7 || color->at(0) != u'#') return false;
    for (qsizetype i = 1; i < 7; ++i)
        if (!isHexDigit(color->at(i))) return false;
    return true;
}

bool OrganizerNaming::isValidDay(const QString& day) {
    if (day.size() != 10) return false;  // UTF-8 of 10 bytes made only of ASCII is 10 units
    for (const QChar c : day)
        if (c != u'-' && (c < u'0' || c > u'9')) return false;
    const QStringList pieces = day.split(u'-');
    // The tests so far let hyphens stand anywhere: "12-2024-05" also has ten allowed characters.
    // The piece lengths fix the order of year, month and day.
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2)
        return false;
    const int year = pieces[0].toInt();
    const int month = pieces[1].toInt();
    const int dayOfMonth = pieces[2].toInt();
    return year >= 1 && month >= 1 && month <= 12 && dayOfMonth >= 1 &&
           dayOfMonth <= daysInMonth(year, month);
}

QString OrganizerNaming::nameKey(const QString& cleanedName) {
    // Case folding can leave text that is not composed, so NFC has to come last for equal names to
    // give equal keys.
    return Text::nfc(Text::foldCase(cleanedName));
}

}  // namespace vantel
