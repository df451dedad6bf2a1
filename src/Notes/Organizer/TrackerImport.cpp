/*
 * Reads CSV text into records of cells, finds the wanted columns by their header words and turns
 * the remaining records into tracker rows. In read, a fault of the whole file throws a Problem
 * before any row is built, while a missing company or a bad date in a single record is only
 * counted. Header and stage texts are lowercased before they are compared with the word tables, so
 * the tables must hold lowercase words.
 */
#include "Notes/Organizer/TrackerImport.h"

#include "Support/Text.h"

#include <QDate>
#include <QTimeZone>

namespace vantel {

namespace {

QString normalisedHeader(const QString& cell) {
    return Text::lowercased(Text::trimmedWhitespaceAndNewlines(cell));
}

// The first header equal to the earliest word of the list that any header equals.
std::optional<qsizetype> column(const QStringList& headers, const QStringList& words) {
    // The order of the words decides, not that of the columns: with the headers "title",
    // "company", "role" and the role words, "role" at 2 wins over "title" at 0. Of two equal
    // headers the left one is taken.
    for (const QString& word : words) {
        const qsizetype at = headers.indexOf(word);
        if (at >= 0) return at;
    }
    return std::nullopt;
}

// An empty line parses to one empty cell and is blank here, so read skips it without counting it
// as a row that lacks a company.
bool isBlank(const QStringList& record) {
    for (const QString& cell : record)
        if (!Text::trimmed(cell, Text::isSpaceOrTab).isEmpty()) return false;
    return true;
}

// The export's formula guard is undone (for the four signs only).
QString cell(const QStringList& record, std::optional<qsizetype> at) {
    // A column the file lacks and a record that ends early both read as empty text.
    if (!at || *at >= record.size()) return {};
    QString text = Text::trimmedWhitespaceAndNewlines(Text::fromOutside(record[*at], Text::Outside::line));
    // Takes off one apostrophe only: '=A1 becomes =A1 and ''=A1 becomes '=A1, while 'tis stays
    // whole.
    if (TrackerImport::readsAsGuarded(text)) text.remove(0, 1);
    return text;
}

// Four ASCII digits, a hyphen, two digits, a hyphen, two digits.
bool inDayForm(const QString& text) {
    if (text.size() != 10) return false;
    for (qsizetype i = 0; i < 10; ++i) {
        const bool hyphen = i == 4 || i == 7;
        if (hyphen ? text[i] != u'-' : !(text[i] >= u'0' && text[i] <= u'9')) return false;
    }
    return true;
}

enum class DueDay { read, badForm, unusable };

// Only the first ten characters are read, so "2026-03-01 09:00" gives the day 2026-03-01 and its
// time is dropped.
DueDay day(const QString& text, const QTimeZone& zone, std::optional<Clock::WallTime>& deadline) {
    const QString prefix = Text::characterPrefix(text, 10);
    const QDate date = QDate::fromString(prefix, QStringLiteral("yyyy-MM-dd"));
    // Settles beforehand which failure to report: "2026-02-30" has the right shape and is
    // unusable, "03/14/2026" has a slash at index 2 and is badForm.
    const DueDay failed = inDayForm(prefix) ? DueDay::unusable : DueDay::badForm;
    // No calendar day (2026-02-30, 0000-01-01), a year below 1000, or a day whose start
    // the clock cannot hold: no deadline, and the message says why.
    if (!date.isValid() || date.year() < 1000) return failed;
    deadline = wallTimeOf(date.startOfDay(zone));
    return deadline ? DueDay::read : failed;
}

}  // namespace

// One pass over the text, with `quoted` telling whether commas and line breaks separate cells or
// belong to the current one.
std::vector<QStringList> TrackerImport::parse(const QString& text, bool* unclosed) {
    std::vector<QStringList> records;
    QString current;
    QStringList record;
    bool quoted = false;
    // A byte-order mark left in would make the first cell non-empty, and a quote opening that cell
    // would then be read as plain text.
    qsizetype i = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const qsizetype end = text.size();
    const auto endRecord = [&] {
        record.append(current);
        current.clear();
        records.push_back(record);
        record.clear();
    };
    while (i < end) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // This test must come before the look at the next character, which would be past
                // the end here.
                if (i + 1 == end) {
                    quoted = false;
                    break;
                }
                // A doubled quote inside a quoted cell stands for one: "a""b" reads as a"b.
                if (text[i + 1] == u'"') {
                    current.append(u'"');
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                current.append(c);
            }
            ++i;
            continue;
        }
        // A quote opens a quoted cell only at its start, so 5" pipe keeps its quote as text.
        if (c == u'"' && current.isEmpty()) {
            quoted = true;
        } else if (c == u',') {
            record.append(current);
            current.clear();
        } else if (c == u'\n' || c == u'\r') {
            endRecord();
            // Steps over the second half of a "\r\n" pair, which would otherwise end another,
            // empty record.
            if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') ++i;
        } else {
            current.append(c);
        }
        ++i;
    }
    // Adds a last record that has no line break after it. For "a," the record already holds a
    // cell, so it ends with two cells, the second empty.
    if (!current.isEmpty() || !record.isEmpty()) endRecord();
    if (unclosed) *unclosed = quoted;
    return records;
}

TrackerImport::Result TrackerImport::read(const QString& text, const std::vector<StageInfo>& stages,
                                          bool isInternships, const QTimeZone& zone) {
    // Measured in UTF-8 bytes, not in QString units, and before parsing, so an oversized text is
    // never split into cells.
    if (Text::utf8Length(text) > maxBytes) throw Problem::tooBig;
    bool unclosed = false;
    const std::vector<QStringList> records = parse(text, &unclosed);
    // Comes before the quote check, so a text of a single quote character, which yields no record,
    // is reported as notCSV.
    if (records.empty()) throw Problem::notCSV;
    if (unclosed) throw Problem::unclosedQuote;
    const QStringList& header = records.front();
    if (header.size() < 2 && header.value(0).isEmpty()) throw Problem::notCSV;

    QStringList headers;
    for (const QString& cell : header) headers.append(normalisedHeader(cell));
    const std::optional<qsizetype> company = column(headers, companyHeaders());
    if (!company) throw Problem::noCompanyColumn;
    // An export of this very tracker names its role column so; its field columns may
    // carry any of the other role words.
    QStringList roleWords = roleHeaders();
    roleWords.prepend(isInternships ? QStringLiteral("role") : QStringLiteral("name"));
    const std::optional<qsizetype> role = column(headers, roleWords);
    const std::optional<qsizetype> stage = column(headers, stageHeaders());
    const std::optional<qsizetype> due = column(headers, dueHeaders());
    // Blank records count towards this limit too, as they are only skipped in the loop below.
    if (qsizetype(records.size()) > maxRecords) throw Problem::tooBig;

    Result result;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const QStringList& record = records[r];
        if (isBlank(record)) continue;
        Row row;
        row.company = cell(record, company);
        // The due cell of such a record is not looked at, so it never adds to the date counts as
        // well.
        if (row.company.isEmpty()) {
            ++result.withoutCompany;
            continue;
        }
        const QString dueText = cell(record, due);
        if (!dueText.isEmpty()) {
            // A date that fails leaves the deadline absent, and the row is still imported.
            switch (day(dueText, zone, row.deadline)) {
                case DueDay::read:
                    break;
                case DueDay::badForm:
                    ++result.badDates;
                    break;
                case DueDay::unusable:
                    ++result.unusableDates;
                    break;
            }
        }
        row.role = cell(record, role);
        row.stage = match(cell(record, stage), stages);
        result.rows.push_back(std::move(row));
    }
    return result;
}

// The tracker's own stage names go before the synonyms, so a stage named "Test" takes the cell
// "test" ahead of the built-in assessment stage.
std::optional<StageRef> TrackerImport::match(const QString& stage, const std::vector<StageInfo>& stages) {
    const QString text = Text::lowercased(stage);
    if (text.isEmpty()) return std::nullopt;
    for (const StageInfo& info : stages)
        if (Text::lowercased(info.name) == text) return info.ref;
    for (const auto& [builtin, words] : synonyms()) {
        if (!words.contains(text)) continue;
        const StageRef ref = StageRef::builtin(builtin);
        // A synonym counts only if this tracker has the built-in stage; otherwise the row gets no
        // stage.
        for (const StageInfo& info : stages)
            if (info.ref == ref) return ref;
        return std::nullopt;
    }
    return std::nullopt;
}

QString TrackerImport::sentence(Problem problem) {
    switch (problem) {
        case Problem::notCSV:
            return QStringLiteral("That file couldn't be read as CSV.");
        case Problem::noCompanyColumn:
            return QStringLiteral("The file needs a column named Company (or Employer, or Organization).");
        case Problem::tooBig:
            // One less than maxRecords, since the header is a record but not a row: 2,001 gives
            // 2,000.
            return QStringLiteral("The file is too large to import (at most ") +
                   QString::number(maxRecords - 1) + QStringLiteral(" rows).");
        case Problem::unclosedQuote:
            return QStringLiteral(
                "A quoted cell in that file is never closed, so nothing was imported. Close its quote (\") "
                "and import the file again.");
    }
    return QStringLiteral("That file couldn't be read as CSV.");
}

// Keep each word in one list only: match stops at the first list that contains the text.
const std::map<ApplicationStage, QStringList>& TrackerImport::synonyms() {
    static const std::map<ApplicationStage, QStringList> table{
        {ApplicationStage::saved,
         {"saved", "wishlist", "bookmarked", "interested", "to apply", "not applied"}},
        {ApplicationStage::applied, {"applied", "application sent", "submitted", "applying"}},
        {ApplicationStage::assessment,
         {"oa", "online assessment", "assessment", "test", "coding challenge", "case study"}},
        {ApplicationStage::interview,
         {"interview", "interviewing", "phone screen", "screening", "final round", "onsite"}},
        {ApplicationStage::offer, {"offer", "offered", "accepted"}},
        {ApplicationStage::rejected, {"rejected", "declined", "no offer", "not selected"}},
    };
    return table;
}

const QStringList& TrackerImport::companyHeaders() {
    static const QStringList words{"company", "company name", "employer", "organization", "organisation",
                                   "firm",    "client",       "account",  "customer",     "vendor"};
    return words;
}

const QStringList& TrackerImport::roleHeaders() {
    static const QStringList words{"role", "position", "job title", "title", "job", "name", "job position"};
    return words;
}

const QStringList& TrackerImport::stageHeaders() {
    static const QStringList words{"stage", "status", "application status"};
    return words;
}

const QStringList& TrackerImport::dueHeaders() {
    static const QStringList words{"due", "deadline", "due date", "closing date", "apply by"};
    return words;
}

bool TrackerImport::readsAsGuarded(const QString& cell) {
    qsizetype at = 0;
    while (at < cell.size() && cell[at] == u'\'') ++at;
    // Text without a leading apostrophe, or made of nothing else, is not guarded: -5 and '' give
    // false, ''-5 gives true.
    if (at == 0 || at == cell.size()) return false;
    const QChar sign = cell[at];
    return sign == u'=' || sign == u'+' || sign == u'-' || sign == u'@';
}

}  // namespace vantel
