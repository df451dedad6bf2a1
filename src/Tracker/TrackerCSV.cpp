/*
 * Writes the tracker as CSV text and derives a file name for it. make() builds the header and then
 * one record per item, passing each cell through escaped(), so names and field values typed by
 * users can't break the table. fileName() cleans the tracker's name and cuts it to the byte limit
 * with the suffix counted in.
 */
#include "Tracker/TrackerCSV.h"

#include "Notes/Organizer/TrackerImport.h"
#include "Support/Text.h"

#include <QDateTime>

namespace vantel {

namespace {

// Covers LF, VT, FF and CR as one range, then the Unicode next line, line separator and paragraph
// separator.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QString day(const std::optional<Clock::WallTime>& date, const QTimeZone& zone) {
    if (!date) return {};
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    // The zone decides the day: 23:30 UTC on 1 March is written as 2 March in a zone one hour
    // ahead.
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms, zone).date();
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

bool isTrimmedFromName(char32_t c) {
    return Text::isSpaceOrTab(c) || c == U'.';
}

}  // namespace

QString TrackerCSV::escaped(const QString& cell) {
    QString text = cell;
    if (!text.isEmpty()) {
        const char32_t first = Text::scalarAt(text, 0);
        // Spreadsheets may run a cell that begins like a formula, so an apostrophe goes in front,
        // and -5 becomes '-5. Text that readsAsGuarded() recognises gets one more, so this rule
        // and the importer's have to change together.
        if (first == U'=' || first == U'+' || first == U'-' || first == U'@' || first == U'\t' ||
            first == U'\r' || TrackerImport::readsAsGuarded(text))
            text.prepend(u'\'');
    }
    bool quote = false;
    for (qsizetype i = 0; i < text.size() && !quote; ++i) {
        const char16_t c = text[i].unicode();
        quote = c == u',' || c == u'"' || isLineBreak(c);
    }
    // Quoting follows the guard so that the apostrophe ends up inside the quotes: =A1,"x" turns
    // into "'=A1,""x""".
    if (!quote) return text;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString TrackerCSV::make(const std::vector<ApplicationSummary>& items,
                         const std::function<QString(const ApplicationSummary&)>& stageName,
                         bool isInternships, const std::vector<TrackerField>& fields,
                         const FieldValues& values, const QTimeZone& zone) {
    QString out;
    const auto record = [&out](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0) out += u',';
            out += escaped(cells[i]);
        }
        out += QStringLiteral("\r\n");
    };
    // These titles and the cells built below have to keep the same order and number.
    QStringList header{
        QStringLiteral("Company"),    isInternships ? QStringLiteral("Role") : QStringLiteral("Name"),
        QStringLiteral("Stage"),      QStringLiteral("Due"),
        QStringLiteral("Last email"), QStringLiteral("Emails"),
        QStringLiteral("Archived")};
    for (const TrackerField& field : fields) header.append(field.name);
    record(header);
    for (const ApplicationSummary& item : items) {
        QStringList cells{item.companyName,
                          item.role,
                          stageName(item),
                          day(item.deadline, zone),
                          day(item.lastEmailAt, zone),
                          QString::number(item.emailCount),
                          item.archivedAt ? QStringLiteral("yes") : QStringLiteral("no")};
        const auto own = values.constFind(item.id);
        for (const TrackerField& field : fields)
            cells.append(own == values.constEnd() ? QString() : own->value(field.id));
        record(cells);
    }
    return out;
}

QString TrackerCSV::fileName(const QString& trackerName) {
    QList<char32_t> kept;
    for (char32_t c : Text::scalars(trackerName)) {
        if (Text::isControl(c) || Text::isFormat(c)) continue;
        // A slash would read as a folder separator, so "Acme/Fall: A." becomes "Acme-Fall- A" once
        // the final dot is trimmed.
        kept.append(c == U'/' || c == U':' ? U'-' : c);
    }
    QString name = Text::trimmed(Text::fromScalars(kept), isTrimmedFromName);
    name = Text::characterPrefix(name, nameCharacters);
    // A Linux file name holds 255 bytes: cut whole characters until it and ".csv" fit.
    const QString suffix = QStringLiteral(".csv");
    // With 255 bytes and 4 for the suffix, 251 remain: an overlong name of 4-byte characters is
    // cut after 62 of them, at 248.
    const qsizetype room = maxFileNameBytes - Text::utf8Length(suffix);
    if (Text::utf8Length(name) > room) {
        const QList<qsizetype> bounds = Text::characterBoundaries(name);
        qsizetype cut = 0;
        for (qsizetype bound : bounds) {
            // Prefixes only grow, so the first one too long ends the search and cut keeps the last
            // that fitted.
            if (Text::utf8Length(name.left(bound)) > room) break;
            cut = bound;
        }
        name = name.left(cut);
    }
    // Reached when nothing is left, for example from a name made only of dots.
    if (name.isEmpty()) name = QStringLiteral("Tracker");
    return name + suffix;
}

}  // namespace vantel
