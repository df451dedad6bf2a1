// Items to add to a tracker by company and role (CSV import and items added by hand),
// and the reading of a CSV file into such rows. Pure: the word tables are constant.
#pragma once

#include "Notes/Organizer/StageInfo.h"
#include "Notes/Organizer/StageRef.h"
#include "Support/Clock.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <map>
#include <optional>
#include <vector>

namespace vantel {

struct TrackerImport {
    struct Row {
        QString company;
        QString role;                   // empty: the fallback role
        std::optional<StageRef> stage;  // absent: the tracker's start stage
        std::optional<Clock::WallTime> deadline;

        bool operator==(const Row&) const = default;
    };

    struct Result {
        std::vector<Row> rows;  // in file order
        int withoutCompany = 0;
        int badDates = 0;       // rows kept without a deadline: not in YYYY-MM-DD form
        int unusableDates = 0;  // in that form, but no day the tracker can keep

        bool operator==(const Result&) const = default;
    };

    // Why a whole file is refused.
    // `unclosedQuote`: a quoted cell runs to the end of the file, which would read the rest
    // of the file as one cell.
    enum class Problem { notCSV, noCompanyColumn, tooBig, unclosedQuote };

    static constexpr qsizetype maxBytes = 2'097'152;
    static constexpr qsizetype maxRecords = 2'001;  // the header and 2,000 rows

    // Records of cell texts. A byte-order mark is dropped; a quoted cell keeps commas and
    // line breaks; a final line break adds no record. `unclosed`, when given, tells whether
    // the text ended inside a quoted cell.
    static std::vector<QStringList> parse(const QString& text, bool* unclosed = nullptr);
    // Throws Problem. `isInternships` decides which role header an export of this tracker
    // wrote ("Role" or "Name"), looked for before the other role words. Due days start in
    // `zone`; a day whose start the clock cannot hold counts as a bad date.
    static Result read(const QString& text, const std::vector<StageInfo>& stages, bool isInternships = true,
                       const QTimeZone& zone = QTimeZone::systemTimeZone());
    static std::optional<StageRef> match(const QString& stage, const std::vector<StageInfo>& stages);
    static QString sentence(Problem problem);
    // Whether a cell reads as guarded against formulas: apostrophes, then "=", "+", "-" or
    // "@". Reading takes one apostrophe off such a cell, so the export guards every cell
    // of this shape, its own apostrophe included, and each comes back as written.
    static bool readsAsGuarded(const QString& cell);

    static const std::map<ApplicationStage, QStringList>& synonyms();
    static const QStringList& companyHeaders();
    static const QStringList& roleHeaders();
    static const QStringList& stageHeaders();
    static const QStringList& dueHeaders();
};

}  // namespace vantel
