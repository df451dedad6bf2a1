// The CSV format: export cells, file names, the parser, the reader, stage matching, and
// the tracker model's export and import over the in-memory trackers.
#include "ModelFixture.h"

#include "Notes/Organizer/TrackerImport.h"
#include "Support/Text.h"
#include "Tracker/TrackerCSV.h"

#include <QDate>

namespace vantel::test {

namespace {

using namespace std::chrono_literals;

QString sut(const QString& name) {
    return TrackerCSV::fileName(name);
}

// The built-in stages under their default names, in the order of allApplicationStages.
// StageMatching relies on that order when it takes index 3 as the interview stage.
std::vector<StageInfo> builtinStages() {
    std::vector<StageInfo> stages;
    for (ApplicationStage stage : allApplicationStages)
        stages.push_back({StageRef::builtin(stage), defaultStageName(stage), true, false});
    return stages;
}

// The first instant of the day in the system's zone. startOfDay also copes with zones where a
// clock change skips midnight, so this need not be 00:00.
Clock::WallTime localDay(int y, int m, int d) {
    return Clock::WallTime(std::chrono::milliseconds(
        QDate(y, m, d).startOfDay(QTimeZone::systemTimeZone()).toMSecsSinceEpoch()));
}

// Gives the reason for which read() refuses the text. Exceptions of other types pass through and
// fail the test by themselves.
TrackerImport::Problem problemOf(const QString& text) {
    try {
        TrackerImport::read(text, builtinStages());
    } catch (TrackerImport::Problem problem) {
        return problem;
    }
    // The failure has to be recorded here: the value returned below is a real problem, and a
    // caller that expects notCSV would otherwise pass on an accepted file.
    ADD_FAILURE() << "accepted: " << text.toStdString();
    return TrackerImport::Problem::notCSV;
}

// count includes the header, because the loop starts at 1: records(3) is "Company", "Firm 1" and
// "Firm 2".
QString records(int count) {
    QString text = QStringLiteral("Company\r\n");
    for (int i = 1; i < count; ++i) text += QStringLiteral("Firm %1\r\n").arg(i);
    return text;
}

}  // namespace

TEST(TrackerCSV, CellsAreGuardedThenQuoted) {
    // The guard is an apostrophe before a leading =, +, -, @, tab or carriage return, and quoting
    // looks at the guarded text: =a,b becomes '=a,b and then "'=a,b". A sign further in, as in
    // "plain 5-6", needs no guard. '=SUM(A1) gets a second apostrophe so that reading can take one
    // off again, while 'hello has no sign after its apostrophe and stays as it is.
    const std::vector<std::pair<QString, QString>> cases{
        {"=SUM(A1)", "'=SUM(A1)"},
        {"-5", "'-5"},
        {"+1", "'+1"},
        {"@here", "'@here"},
        {"\tTabbed", "'\tTabbed"},
        {"\rLead", "\"'\rLead\""},
        {"Acme, Inc", "\"Acme, Inc\""},
        {"The \"best\" role", "\"The \"\"best\"\" role\""},
        {"two\nlines", "\"two\nlines\""},
        {QString::fromUtf8("line\u2028sep"), QString::fromUtf8("\"line\u2028sep\"")},
        {"=a,b", "\"'=a,b\""},
        {"'=SUM(A1)", "''=SUM(A1)"},
        {"'hello", "'hello"},
        {"plain 5-6", "plain 5-6"},
        {"", ""},
    };
    for (const auto& [cell, written] : cases)
        EXPECT_EQ(TrackerCSV::escaped(cell), written) << cell.toStdString();
}

// Reading undoes exactly the guard the export put on: a name that itself begins with an
// apostrophe before a formula sign keeps it, and none comes back changed.
TEST(TrackerCSV, EveryNameComesBackAsWritten) {
    const QStringList names{"'=SUM(A1)", "'+1",   "'-5",    "'@here",  "''=x", "'=a,b",     "=SUM(A1)",
                            "-5",        "@here", "'hello", "''hello", "'",    "Acme, Inc", "plain"};
    QString text = QStringLiteral("Company,Role\r\n");
    // Each name fills both columns, so the company and the role are both shown to take the guard
    // off.
    for (const QString& name : names)
        text += TrackerCSV::escaped(name) + u',' + TrackerCSV::escaped(name) + "\r\n";
    const auto back = TrackerImport::read(text, builtinStages());
    // Stops on a lost or extra row, since the loop below indexes rows by the position of the name.
    ASSERT_EQ(back.rows.size(), static_cast<std::size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(back.rows[i].company, names[i]);
        EXPECT_EQ(back.rows[i].role, names[i]);
    }
}

TEST(TrackerCSV, GoldenExport) {
    // A fixed zone keeps the exported days the same on every machine.
    const QTimeZone utc("UTC");
    const Clock::WallTime when(std::chrono::seconds(1'741'339'800));  // 2025-03-07 09:30 UTC
    ApplicationSummary first;
    first.id = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    first.companyName = QStringLiteral("Acme, Inc");
    first.role = QStringLiteral("Data \"Science\" Intern");
    // Three days after 2025-03-07 is the 2025-03-10 in the Due column; the time of day is not
    // exported.
    first.deadline = when + 24h * 3;
    first.lastEmailAt = when;
    first.emailCount = 3;
    ApplicationSummary second;
    second.id = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
    second.companyName = QStringLiteral("=SUM(A1)");
    second.role = QStringLiteral("Barista");
    second.archivedAt = when;
    const TrackerField pay{QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000f1}")),
                           QStringLiteral("Pay"), ItemFieldKind::text};
    const TrackerField notes{QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000f2}")),
                             QStringLiteral("Notes"), ItemFieldKind::text};
    // Each item has a value for one of the two fields. The other cell has to come out empty, so
    // the first row ends in a bare comma and the second has two commas before its note.
    FieldValues values;
    values[first.id][pay.id] = QStringLiteral("-5");
    values[second.id][notes.id] = QStringLiteral("ask\nagain");
    // The stage cell is whatever the callback returns, here chosen by archivedAt, and not the
    // item's own stage. The false after it heads the second column Name instead of Role.
    const QString text = TrackerCSV::make(
        {first, second},
        [](const ApplicationSummary& item) { return item.archivedAt ? "Offer" : "No reply"; }, false,
        {pay, notes}, values, utc);
    // Compared as bytes, so the CRLF record ends are checked along with the plain line feed that
    // stays inside the quoted note.
    const QByteArray golden =
        "Company,Name,Stage,Due,Last email,Emails,Archived,Pay,Notes\r\n"
        "\"Acme, Inc\",\"Data \"\"Science\"\" Intern\",No reply,2025-03-10,2025-03-07,3,no,'-5,\r\n"
        "'=SUM(A1),Barista,Offer,,,0,yes,,\"ask\nagain\"\r\n";
    EXPECT_EQ(text.toUtf8(), golden);
    // An empty tracker still exports its header line, here with true and therefore with Role as
    // the second heading.
    EXPECT_EQ(TrackerCSV::make({}, {}, true, {}, {}, utc),
              QStringLiteral("Company,Role,Stage,Due,Last email,Emails,Archived\r\n"));
}

TEST(TrackerCSV, FileNames) {
    // Slash and colon turn into hyphens, and the dot at the end is dropped before ".csv" is added.
    EXPECT_EQ(sut(QStringLiteral("Q3/Q4: plans.")), QStringLiteral("Q3-Q4- plans.csv"));
    // Nothing is left once the spaces and dots are trimmed, so the default name is used, as for an
    // empty name.
    EXPECT_EQ(sut(QStringLiteral(" . .. ")), QStringLiteral("Tracker.csv"));
    EXPECT_EQ(sut(QString()), QStringLiteral("Tracker.csv"));
    // The zero-width space and the control character vanish without leaving a replacement; the
    // ordinary space stays.
    EXPECT_EQ(sut(QStringLiteral("Jobs\u200B\u0007 2026")), QStringLiteral("Jobs 2026.csv"));
    EXPECT_EQ(sut(QString(100, u'a')), QString(80, u'a') + QStringLiteral(".csv"));
    // 80 four-byte characters would pass 255 bytes: cut at a character, never inside one.
    QString wide;
    // One such character is four bytes in UTF-8 and a surrogate pair in QString, so a cut by
    // QString length could split it.
    for (int i = 0; i < 100; ++i) wide += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString name = sut(wide);
    EXPECT_LE(name.toUtf8().size(), 255);
    // 251 / 4 leaves 62 whole characters, 248 bytes, and ".csv" brings the name to 252.
    EXPECT_EQ(name.toUtf8().size(), 62 * 4 + 4);  // 251 bytes of room before ".csv"
    EXPECT_FALSE(Text::hasUnpairedSurrogate(name));
}

TEST(TrackerImport, Parser) {
    using Records = std::vector<QStringList>;
    // A quote opens a quoted cell only at the cell's start; later on it is plain text, as in
    // ab"c". Text after a closing quote joins the cell, so "ab"cd reads as abcd. A blank line is a
    // record with one empty cell, a lone carriage return ends a record, and a line end at the end
    // of the text starts no further record.
    const std::vector<std::pair<QString, Records>> cases{
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"\uFEFFa,b", {{"a", "b"}}},
        {"\"x,\ny\",z", {{"x,\ny", "z"}}},
        {"\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
        {"\"\",b", {{"", "b"}}},
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"ab\"c\",d", {{"ab\"c\"", "d"}}},
        {"a\n\nb\r", {{"a"}, {""}, {"b"}}},
        {"a,\n", {{"a", ""}}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TrackerImport::parse(text), expected) << text.toStdString();
}

TEST(TrackerImport, RefusedFiles) {
    EXPECT_EQ(problemOf(QString()), TrackerImport::Problem::notCSV);
    // The first record is taken as the header even when it is blank. The good header on the second
    // line does not rescue the file, and the answer is notCSV, not noCompanyColumn.
    EXPECT_EQ(problemOf(QStringLiteral("\nCompany,Role\nAcme,Intern\n")), TrackerImport::Problem::notCSV);
    // A heading has to match as a whole; containing a likely word is not enough.
    EXPECT_EQ(problemOf(QStringLiteral("Firm name,Role\nAcme,Intern\n")),
              TrackerImport::Problem::noCompanyColumn);
    // 2002 records are a header and 2001 rows, one row over the limit.
    EXPECT_EQ(problemOf(records(2002)), TrackerImport::Problem::tooBig);
    // Blank lines count as records.
    EXPECT_EQ(problemOf(records(2001) + QStringLiteral("\r\n")), TrackerImport::Problem::tooBig);
    // Two records are far below the row limit, so this reaches the byte limit: the header's 8
    // bytes come on top of maxBytes.
    EXPECT_EQ(problemOf(QStringLiteral("Company\n") + QString(TrackerImport::maxBytes, u'a')),
              TrackerImport::Problem::tooBig);
    // Exactly at the limit: the header and 2000 rows are accepted.
    EXPECT_EQ(TrackerImport::read(records(2001), builtinStages()).rows.size(), 2000u);
    EXPECT_EQ(TrackerImport::read(QStringLiteral("Company\nAcme"), builtinStages()).rows.size(), 1u);

    EXPECT_EQ(TrackerImport::sentence(TrackerImport::Problem::notCSV), "That file couldn't be read as CSV.");
    EXPECT_EQ(TrackerImport::sentence(TrackerImport::Problem::noCompanyColumn),
              "The file needs a column named Company (or Employer, or Organization).");
    EXPECT_EQ(TrackerImport::sentence(TrackerImport::Problem::tooBig),
              "The file is too large to import (at most 2000 rows).");
}

// A quote opened and never closed would read the rest of the file as one cell: two items
// become one, with a line break in its role. The file is refused, and nothing is added.
TEST(TrackerImport, AQuoteNeverClosedRefusesTheFile) {
    // The first text swallows its last row into the open cell, and the second ends inside one. In
    // the third, the first quote opens the cell and the next two are an escaped quote, so nothing
    // closes it.
    for (const char* text :
         {"Company,Role\nAcme,\"Intern\nBeta,Dev\n", "Company,Role\n\"Acme", "Company\n\"\"\"\n"}) {
        // Starts as the opposite of the expected answer, so the check fails if parse() leaves it
        // alone. The loop below starts from true for the same reason.
        bool unclosed = false;
        TrackerImport::parse(QString::fromUtf8(text), &unclosed);
        EXPECT_TRUE(unclosed) << text;
        EXPECT_EQ(problemOf(QString::fromUtf8(text)), TrackerImport::Problem::unclosedQuote) << text;
    }
    // Closed at the very end, or a quote inside an unquoted cell: read as before.
    for (const char* text : {"Company,Role\nAcme,\"Intern\"", "Company,Role\nAc\"me,Intern\n"}) {
        bool unclosed = true;
        TrackerImport::parse(QString::fromUtf8(text), &unclosed);
        EXPECT_FALSE(unclosed) << text;
        EXPECT_EQ(TrackerImport::read(QString::fromUtf8(text), builtinStages()).rows.size(), 1u) << text;
    }
    EXPECT_EQ(TrackerImport::sentence(TrackerImport::Problem::unclosedQuote),
              "A quoted cell in that file is never closed, so nothing was imported. Close its quote (\") and "
              "import the file again.");
}

TEST(TrackerImport, ColumnsCellsAndDates) {
    // Headings match without regard to case or surrounding blanks. The row of blanks is dropped
    // without being counted, the Orphan row is dropped and counted in withoutCompany, and the last
    // row is kept although its role is empty and its date is unreadable.
    const auto result = TrackerImport::read(QStringLiteral(" EMPLOYER ,title,  Status\t,Due date\n"
                                                           "'=A1,'hello,Phone Screen,2025-03-07T09:30\n"
                                                           "  ,\t,\n"
                                                           ",Orphan,applied,\n"
                                                           "Acme,,offered,03/07/2025\n"),
                                            builtinStages());
    ASSERT_EQ(result.rows.size(), 2u);
    // The export's guard is taken off here, while the apostrophe in 'hello on the next line stays
    // because no formula sign follows it.
    EXPECT_EQ(result.rows[0].company, QStringLiteral("=A1"));
    EXPECT_EQ(result.rows[0].role, QStringLiteral("'hello"));
    EXPECT_EQ(result.rows[0].stage, StageRef::builtin(ApplicationStage::interview));
    // The time after the T is ignored; the deadline is the start of the day in the system's zone.
    EXPECT_EQ(result.rows[0].deadline, localDay(2025, 3, 7));
    EXPECT_EQ(result.rows[1].role, QString());
    // "offered" is a synonym, not the stage's own name.
    EXPECT_EQ(result.rows[1].stage, StageRef::builtin(ApplicationStage::offer));
    // A date of the wrong form leaves the deadline blank and adds one to badDates; the row itself
    // is still imported.
    EXPECT_EQ(result.rows[1].deadline, std::nullopt);
    EXPECT_EQ(result.withoutCompany, 1);
    EXPECT_EQ(result.badDates, 1);

    // The list order decides between matching headers, not the column order.
    const auto both = TrackerImport::read(QStringLiteral("Title,Company,Role\nT,Acme,R\n"), builtinStages());
    EXPECT_EQ(both.rows.at(0).role, QStringLiteral("R"));
    // A custom tracker's own export names its column Name, which wins over a field named Title.
    const auto custom = TrackerImport::read(QStringLiteral("Company,Name,Title\nAcme,N,T\n"), {}, false);
    EXPECT_EQ(custom.rows.at(0).role, QStringLiteral("N"));
}

// A due day in YYYY-MM-DD form that is no calendar day, has a year below 1000, or whose
// start the clock cannot hold (it holds 1677-09-21T00:12:43Z to 2262-04-11T23:47:16Z) is
// an unusable date, not a wrapped-round deadline, and not a date of the wrong form.
TEST(TrackerImport, FarDueDaysAreUnusableDates) {
    // The usable days depend on the zone, since the start of the day is what must fit. In UTC,
    // 1677-09-21 begins 12 minutes and 43 seconds too early.
    const QTimeZone utc = QTimeZone::utc();
    // The clock spans about 584.5 years, so a wrapped 2846-01-01 would land in 2261 and look like
    // an ordinary date; 2300-03-03 would land in the 1710s. 1000-01-01 passes the rule on years
    // but lies before the clock's range.
    const std::pair<const char*, std::optional<QDate>> cells[] = {
        {"2262-04-12", std::nullopt},
        {"9999-12-31", std::nullopt},
        {"1677-09-20", std::nullopt},
        {"2846-01-01", std::nullopt},
        {"2300-03-03", std::nullopt},
        {"1677-09-21", std::nullopt},  // its midnight comes before the clock's first instant
        {"2262-04-11", QDate(2262, 4, 11)},
        {"1677-09-22", QDate(1677, 9, 22)},
        {"2262-04-11T23:59", QDate(2262, 4, 11)},  // only the day is read
        {"2026-02-30", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"0999-12-31", std::nullopt},
        {"1000-01-01", std::nullopt},
    };
    QString text = QStringLiteral("Company,Due\n");
    for (const auto& [cell, day] : cells) text += QStringLiteral("Acme,%1\n").arg(QString::fromLatin1(cell));
    const auto result = TrackerImport::read(text, builtinStages(), true, utc);
    // Unusable dates cost no rows, so rows and cells share one index below.
    ASSERT_EQ(result.rows.size(), std::size(cells));
    // 14 cells less the 3 that have a day.
    EXPECT_EQ(result.unusableDates, 11);
    EXPECT_EQ(result.badDates, 0);
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        const auto& [cell, day] = cells[i];
        // The expected start of day uses the zone given to read(); with another zone the instants
        // would differ by its offset.
        EXPECT_EQ(result.rows[i].deadline, day ? wallTimeOf(day->startOfDay(utc)) : std::nullopt) << cell;
    }
}

TEST(TrackerImport, StageMatching) {
    const StageRef mine = StageRef::custom(QUuid::createUuid());
    // A name close to a built-in synonym, to show that "Phone Screen" does not match it by
    // likeness.
    const std::vector<StageInfo> custom{{mine, QStringLiteral("Phone Call"), false, false}};
    std::vector<StageInfo> builtin = builtinStages();
    builtin[3].name = QStringLiteral("Talks");  // a renamed interview stage still takes its synonyms
    const StageRef interview = StageRef::builtin(ApplicationStage::interview);
    EXPECT_EQ(TrackerImport::match(QStringLiteral("PHONE SCREEN"), builtin), interview);
    EXPECT_EQ(TrackerImport::match(QStringLiteral("talks"), builtin), interview);
    // Synonyms lead to built-in stages, and this list has none, so there is no match. The
    // tracker's own stage is found by its name alone.
    EXPECT_EQ(TrackerImport::match(QStringLiteral("Phone Screen"), custom), std::nullopt);
    EXPECT_EQ(TrackerImport::match(QStringLiteral("phone call"), custom), mine);
    EXPECT_EQ(TrackerImport::match(QString(), builtin), std::nullopt);
    EXPECT_EQ(TrackerImport::match(QStringLiteral("somewhere"), builtin), std::nullopt);
    // No word stands for two stages.
    QSet<QString> seen;
    // A word listed twice would make the matched stage depend on the order of the synonym list.
    for (const auto& [stage, words] : TrackerImport::synonyms()) {
        for (const QString& word : words) {
            EXPECT_FALSE(seen.contains(word)) << word.toStdString();
            seen.insert(word);
        }
    }
}

// Adds nothing to ModelTest; the separate name puts these tests in a suite of their own.
class CSVModelTest : public ModelTest {};

TEST_F(CSVModelTest, ExportHoldsArchivedAndNoReplyItemsAndRoundTrips) {
    // With its last email 31 days old, this item is exported as "No reply" although its stored
    // stage is applied.
    const QUuid quiet = file(QStringLiteral("q@x"), QStringLiteral("Quietly"),
                             QStringLiteral("Analyst Intern"), ago(31 * 24h), ApplicationStage::applied);
    const QUuid gone = file(QStringLiteral("g@x"), QStringLiteral("Gone, Ltd"), QStringLiteral("Designer"),
                            ago(2 * 24h), ApplicationStage::offer);
    applications.archive(gone);
    applications.setDeadline(quiet, localDay(2025, 7, 1));
    // localDay uses the system's zone, so the export has to use it too; in another zone the
    // deadline could fall on the neighbouring day.
    model->zone = QTimeZone::systemTimeZone();
    // The changes above went straight to the store, so the model has to load them before it
    // exports.
    run(model->refresh());
    const QString text = run(model->csv());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The header, two items and the empty piece after the last CRLF. Stops here on a mismatch
    // because the lines are indexed below.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Gone, Ltd\",Designer,Offer,,"))) << text.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",1,yes")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Quietly,Analyst Intern,No reply,2025-07-01,")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",1,no")));
    EXPECT_EQ(lines[3], QString());

    const auto back = TrackerImport::read(text, model->stages());
    ASSERT_EQ(back.rows.size(), 2u);
    for (const TrackerImport::Row& row : back.rows) {
        // Companies are matched by name because an imported row carries no id.
        const auto item =
            std::find_if(model->unfiltered().begin(), model->unfiltered().end(),
                         [&](const ApplicationSummary& s) { return s.companyName == row.company; });
        // The archived item is exported but is not in unfiltered(), so a row without a counterpart
        // has to be that one, and its values are checked directly.
        if (item == model->unfiltered().end()) {
            EXPECT_EQ(row.company, QStringLiteral("Gone, Ltd"));
            EXPECT_EQ(row.stage, StageRef::builtin(ApplicationStage::offer));
            continue;
        }
        EXPECT_EQ(row.role, item->role);
        EXPECT_EQ(row.stage, std::nullopt);  // "No reply" names no stage: the start stage takes it
        EXPECT_EQ(row.deadline, item->deadline);
    }
    EXPECT_EQ(back.badDates, 0);
}

TEST_F(CSVModelTest, CustomTrackerWithATitleFieldRoundTripsItsNames) {
    const QUuid tracker = applications.addTracker(QStringLiteral("Grants"));
    // The tracker needs a stage, because the import refuses one that has none.
    applications.addStage(QStringLiteral("Drafting"), tracker);
    const QUuid title = applications.addField(QStringLiteral("Title"), ItemFieldKind::text, tracker);
    ASSERT_EQ(applications.importItems({{QStringLiteral("Fund"), QStringLiteral("Seed grant"), {}, {}}},
                                       tracker, QStringLiteral("Item")),
              1);
    const QUuid item = applications.applications(tracker, true).at(0).id;
    // If Title were read as the item's name, "Dr." would come back in place of "Seed grant".
    applications.setFieldValue(QStringLiteral("Dr."), title, item);
    model->setTrackerID(tracker);
    run(model->refresh());
    const QString text = run(model->csv());
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Company,Name,Stage,Due,Last email,Emails,Archived,Title\r\n")));

    // A second tracker makes the row new; in the first it would count as already present.
    const QUuid other = applications.addTracker(QStringLiteral("Grants again"));
    applications.addStage(QStringLiteral("Drafting"), other);
    model->setTrackerID(other);
    run(model->refresh());
    EXPECT_EQ(run(model->importCSV(text)), QStringLiteral("Added 1 of 1 row."));
    const auto imported = applications.applications(other, true);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].role, QStringLiteral("Seed grant"));
    // The reference belongs to the new tracker's own stage. The file carries stage names, not ids,
    // so the exporting tracker's reference cannot come along.
    EXPECT_EQ(imported[0].stage, model->stages().at(0).ref);
}

TEST_F(CSVModelTest, ImportSentences) {
    run(model->refresh());
    // Six rows, one without a company. "soon" and "1/2/25" have the wrong form, while 2026-02-30
    // has the right form but is no calendar day, so it is counted separately.
    const QString five = QStringLiteral(
        "Company,Role,Due\n"
        "A,Intern,2025-01-02\n"
        ",Intern,\n"
        "B,Intern,soon\n"
        "C,Intern,1/2/25\n"
        "D,Intern,\n"
        "F,Intern,2026-02-30\n");
    // The row without a company is left out of both numbers, hence 5 of 5 and not 5 of 6.
    EXPECT_EQ(run(model->importCSV(five)),
              QStringLiteral("Added 5 of 5 rows. 1 without a company was left out. 2 due dates weren't in "
                             "YYYY-MM-DD form, so they were left blank. 1 due date isn't a day Vantel can "
                             "use, so it was left blank."));
    EXPECT_EQ(model->unfiltered().size(), 5u);  // reloaded before answering
    // "A,intern" counts as already here although it was stored as "Intern", so the comparison
    // ignores case. E is new, and its empty role does not stop it.
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Company,Role,Due\nA,intern,\nE,,31/12/2025\n"))),
              QStringLiteral("Added 1 of 2 rows. The others were already here, or had a name Vantel can't "
                             "use. 1 due date wasn't in YYYY-MM-DD form, so it was left blank."));
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Role,Stage\nx,y\n"))),
              TrackerImport::sentence(TrackerImport::Problem::noCompanyColumn));
    // Taken before the refused file, to show below that not even its first row was added.
    const std::size_t before = model->unfiltered().size();
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Company,Role\nG,\"Intern\nH,Dev\n"))),
              TrackerImport::sentence(TrackerImport::Problem::unclosedQuote));
    EXPECT_EQ(model->unfiltered().size(), before);

    // Makes the store fail during the next import, which then adds nothing and answers with a
    // sentence instead of passing the error on.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Company\nZ\n"))),
              QStringLiteral("Vantel couldn't add these rows, so nothing was imported. Try again."));

    // A tracker without stages has no start stage to give to imported rows, so the import is
    // refused.
    const QUuid bare = applications.addTracker(QStringLiteral("Bare"));
    model->setTrackerID(bare);
    run(model->refresh());
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Company\nZ\n"))),
              QStringLiteral("Add a stage to this tracker first, then import again."));

    // Builds the model again without an open database; the import has to answer that too with a
    // sentence.
    make(false);
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Company\nZ\n"))),
              QStringLiteral("Vantel's notes database isn't open."));
}

// Days the clock cannot hold in any zone: counted as bad, kept blank, and exported blank
// (before, "0 bad dates" and an export of 1677-09-21, 1816-03-29 and 2262-04-10).
TEST_F(CSVModelTest, FarDueDaysAreCountedAndNeverReExported) {
    run(model->refresh());
    // 2262-04-13 is used and not the 12th, because in a zone 14 hours ahead of UTC the 12th begins
    // at 10:00 UTC on the 11th, which the clock still holds. D is the last day that begins within
    // the range in UTC and in zones on either side of it.
    EXPECT_EQ(run(model->importCSV(QStringLiteral("Company,Role,Due\n"
                                                  "A,Intern,2262-04-13\n"
                                                  "B,Intern,9999-12-31\n"
                                                  "C,Intern,1677-09-20\n"
                                                  "D,Intern,2262-04-11\n"))),
              QStringLiteral(
                  "Added 4 of 4 rows. 3 due dates aren't days Vantel can use, so they were left blank."));
    model->zone = QTimeZone::systemTimeZone();
    const QStringList lines = run(model->csv()).split(QStringLiteral("\r\n"));
    // The header, four rows and the empty piece after the last CRLF.
    ASSERT_EQ(lines.size(), 6);
    for (const QString& line : lines.mid(1, 4)) {
        // Splitting at commas works because no cell in these rows is quoted; Due is the fourth
        // column, index 3.
        const QString due = line.split(u',').value(3);
        EXPECT_EQ(due, line.startsWith(u'D') ? QStringLiteral("2262-04-11") : QString())
            << line.toStdString();
    }
}

TEST_F(CSVModelTest, ExportWithoutAStoreListsWhatTheModelShows) {
    // With no store to read from, csv() takes its rows from the groups set below, so the test
    // needs no refresh.
    make(false);
    ApplicationSummary item = summaryWith(QStringLiteral("Intern"));
    item.companyName = QStringLiteral("Acme");
    CompanyGroup group{QStringLiteral("acme"), QStringLiteral("Acme"), {item}};
    model->setGroups({group});
    // The unset deadline and last email come out as empty cells, while the email count is written
    // as 0.
    EXPECT_EQ(run(model->csv()), QStringLiteral("Company,Role,Stage,Due,Last email,Emails,Archived\r\n"
                                                "Acme,Intern,Applied,,,0,no\r\n"));
}

}  // namespace vantel::test
