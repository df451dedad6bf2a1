/*
 * Runs the Markdown import as the application's menu would, with recording callbacks in place of
 * the editor, the file panel and the alerts, and checks what the user is told and in which order
 * the surroundings are touched. The fixture's context() wires the callbacks to shared fields: they
 * append to steps, and answer and busy are read when the flow asks, so a test sets those before
 * calling flow(). Further tests cover the journal that a cut run leaves behind and the texts of
 * the export command.
 */
#include "Backup/MarkdownExportCommand.h"
#include "Backup/MarkdownImportFlow.h"
#include "Doubles/InMemoryNoteStore.h"
#include "MarkdownTestSupport.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Keeps the alerts in the order they were shown and answers each with 0, so no test waits for a
// user.
class RecordingAlerts final : public Alerting {
public:
    std::vector<Alert> asked;
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        return 0;
    }
};

// The fields hold the state that the callbacks share with the test. An empty answer is a cancelled
// panel, which is the default.
class MarkdownImportFlowRun : public ::testing::Test {
protected:
    TemporaryFolder folder;
    InMemoryNoteStore notes;
    RecordingAlerts alerts;
    QStringList steps;
    QStringList answer;
    bool busy = false;

    MarkdownImportFlow::Context context() {
        MarkdownImportFlow::Context c;
        c.knownIdentity = [](MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
            const QString id = name.messageID;
            // Thrown inside a coroutine, the error is kept in the task and reaches the flow when
            // it awaits the lookup, as a failing database query would.
            if (id == "broken@x") throw std::runtime_error("database is closed");
            co_return ResolvedIdentity{MessageIdentity::rfc("acc", id), std::nullopt};
        };
        c.notes = &notes;
        // busy is read at the moment of the call, so a test may change it after building the
        // context.
        c.editorBusy = [this] { return busy; };
        c.freezeEditor = [this] { steps << "freeze"; };
        c.thawEditor = [this] { steps << "thaw"; };
        c.refreshHome = [this]() -> QCoro::Task<void> {
            steps << "home";
            co_return;
        };
        c.refreshSearchIndex = [this] { steps << "index"; };
        c.choose = [this](const MarkdownImportFlow::Panel& panel) {
            // The panel's prompt is recorded with the step, so the expected lists also pin the
            // wording of its button.
            steps << "choose:" + panel.prompt;
            return answer;
        };
        c.alerts = &alerts;
        return c;
    }
    // Takes the context by value, so a test can pass the same one again, and waits until the whole
    // run has ended; locals that the callbacks refer to therefore outlive it.
    std::optional<MarkdownImport::Report> flow(MarkdownImportFlow::Context c) {
        return await(MarkdownImportFlow::run(std::move(c)));
    }
};

TEST_F(MarkdownImportFlowRun, RefusesWithoutTheDatabaseOrWithUnsavedWork) {
    auto closed = context();
    // An empty lookup is how the flow learns that no database is open.
    closed.knownIdentity = {};
    EXPECT_EQ(flow(closed), std::nullopt);
    busy = true;
    EXPECT_EQ(flow(context()), std::nullopt);
    ASSERT_EQ(alerts.asked.size(), 2u);
    EXPECT_EQ(alerts.asked[0], (Alert{"Vantel's notes database isn't open.", "", {}}));
    EXPECT_EQ(alerts.asked[1], (Alert{"Save or revert the note you're editing first.", "", {}}));
    // Both refusals come before the panel opens, so the user never chooses files for an import
    // that can't start, and the editor is not frozen.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(MarkdownImportFlowRun, CancellingThePanelDoesNothingMore) {
    // No answer was set, so the panel returns an empty list. The flow ends there without freezing
    // the editor or showing an alert.
    EXPECT_EQ(flow(context()), std::nullopt);
    EXPECT_EQ(steps, QStringList{"choose:Import"});
    EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(MarkdownImportFlowRun, ImportsInsideTheFreezeAndRefreshesOnce) {
    writeFile(folder.file("a.md"), "message:<a@x> hello");
    // The lookup throws for this address. The file is listed as not seen, and the run goes on to
    // its normal end.
    writeFile(folder.file("b.md"), "message:<broken@x> lost");
    answer = {folder.path()};
    const auto report = flow(context());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->imported, 1);
    EXPECT_EQ(report->notSeen, QStringList{"b.md"});
    // The editor is thawed before the views are refreshed, and with two files each refresh still
    // happens once, after the run and not per file.
    EXPECT_EQ(steps, (QStringList{"choose:Import", "freeze", "thaw", "home", "index"}));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, "Import finished");
    EXPECT_EQ(alerts.asked[0].explanation, report->summary());

    // The same again adds nothing: the title says so.
    flow(context());
    // The second run finds the text of a.md already in its note, so nothing counts as imported.
    // Its alert is the last one, since the first run's is still in the list.
    EXPECT_EQ(alerts.asked.back().message, "Nothing was imported");
}

// The email on screen is imported into even before the organiser has recorded it.
TEST_F(MarkdownImportFlowRun, TheEmailOnScreenCountsAsSeen) {
    writeFile(folder.file("moscow.md"), "message:<shown@x> from the trip");
    writeFile(folder.file("other.md"), "message:<broken@x> lost");
    answer = {folder.path()};
    auto c = context();
    const ResolvedIdentity shown{MessageIdentity::rfc("acc", "shown@x"), std::nullopt};
    // This lookup knows no email at all, so a match can only come from shownEmail; other.md, which
    // names a different address, shows that the rest stays unseen.
    c.knownIdentity = [](MarkdownImport::EmailName) -> QCoro::Task<std::optional<ResolvedIdentity>> {
        co_return std::nullopt;
    };
    c.shownEmail = [&]() -> std::optional<ResolvedIdentity> { return shown; };
    const auto report = flow(c);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->imported, 1);
    EXPECT_EQ(report->notSeen, QStringList{"other.md"});
    const auto note = await(notes.note(shown));
    ASSERT_TRUE(note);
    // Without front matter the link line is part of the note, so only the end of the content is
    // compared.
    EXPECT_TRUE(note->content.endsWith("from the trip"));
}

// While files are imported a record says how far the run got; a finished run leaves none.
TEST_F(MarkdownImportFlowRun, RecordsTheRunWhileItGoesOn) {
    for (const char* name : {"a.md", "b.md", "c.md"})
        writeFile(folder.file(name), QByteArray("message:<") + name + "@x> t");
    const QString journal = folder.file("journal");
    answer = {folder.path()};
    std::vector<std::optional<MarkdownImportJournal::Unfinished>> seen;
    auto c = context();
    c.journal = journal;
    c.knownIdentity = [&](MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
        const QString id = name.messageID;
        // The lookup runs before its file is counted, so the journal read here tells how many
        // files are already done: 0, 1 and 2 of 3.
        seen.push_back(MarkdownImportJournal::read(journal));
        co_return ResolvedIdentity{MessageIdentity::rfc("acc", id), std::nullopt};
    };
    ASSERT_EQ(flow(c)->imported, 3);
    using U = MarkdownImportJournal::Unfinished;
    EXPECT_EQ(seen, (std::vector<std::optional<U>>{U{0, 3}, U{1, 3}, U{2, 3}}));
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// At launch a record left by a cut run is told once, with the count of the notes it reached.
TEST(MarkdownImportUnfinished, IsToldOnceAtLaunch) {
    TemporaryFolder folder;
    RecordingAlerts alerts;
    const QString journal = folder.file("journal");
    // With no journal there is nothing to tell; this is the usual launch.
    MarkdownImportFlow::tellUnfinished(journal, alerts);
    EXPECT_TRUE(alerts.asked.empty());
    struct Case {
        QByteArray record;
        bool told;
    };
    // A record holds the notes reached and the total. 1200 of 1996 is a cut run and is told. 5 of
    // 3 can't be true and x is no record, so both are dropped silently. The file is removed in all
    // three cases, or the next launch would meet it again.
    for (const Case& c : {Case{"0000001200 1996\n", true}, Case{"5 3\n", false}, Case{"x", false}}) {
        writeFile(journal, c.record);
        alerts.asked.clear();
        MarkdownImportFlow::tellUnfinished(journal, alerts);
        EXPECT_FALSE(QFileInfo::exists(journal)) << c.record.constData();
        EXPECT_EQ(alerts.asked.size(), c.told ? 1u : 0u) << c.record.constData();
    }
    writeFile(journal, "0000001200 1996\n");
    alerts.asked.clear();
    MarkdownImportFlow::tellUnfinished(journal, alerts);
    // The leading zeros of the record are gone and thousands are separated by commas: 0000001200
    // is shown as 1,200.
    EXPECT_EQ(alerts.asked,
              (std::vector<Alert>{
                  {"Your last Markdown import stopped before it finished.",
                   QString::fromUtf8("Imported 1,200 of 1,996 notes; choose Import Markdown Notes\u2026 "
                                     "again to finish."),
                   {}}}));
    // The list is not cleared before this call, so a size that stays 1 means the second launch
    // found no record.
    MarkdownImportFlow::tellUnfinished(journal, alerts);
    EXPECT_EQ(alerts.asked.size(), 1u);
}

TEST(MarkdownExportCommandRun, ReportsTheThreeOutcomes) {
    TemporaryFolder folder;
    EXPECT_EQ(
        MarkdownExportCommand::outcome({"/x/Vantel Notes 2024-05-01", 1, 0}),
        (MarkdownExportCommand::Outcome{true, "Notes exported",
                                        "1 note written to the folder Vantel Notes 2024-05-01. The files are "
                                        "readable plain text, not encrypted.",
                                        "/x/Vantel Notes 2024-05-01"}));
    // Having nothing to export still counts as success, but there is no folder to show, so the
    // last field is empty. The 3 does not appear in the text.
    EXPECT_EQ(
        MarkdownExportCommand::outcome({"/x", 0, 3}),
        (MarkdownExportCommand::Outcome{true, "No notes to export", "Nothing was written.", std::nullopt}));
    // Zero takes the plural; the singular is checked by the first outcome above.
    EXPECT_EQ(MarkdownExportCommand::noteCount(0), "0 notes");
    EXPECT_EQ(MarkdownExportCommand::noteCount(2), "2 notes");
    // The database file was never created. The command turns that into an outcome with a message
    // instead of letting an error out.
    const auto failed = await(MarkdownExportCommand::run(folder.file("none.sqlite"), folder.path(),
                                                         QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(failed,
              (MarkdownExportCommand::Outcome{false, "Notes not exported",
                                              "There is no notes database to read yet.", std::nullopt}));
}

}  // namespace
}  // namespace vantel::test
