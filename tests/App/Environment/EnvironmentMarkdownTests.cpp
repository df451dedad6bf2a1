// The Markdown import and the restored accounts over the live environment's stores: the
// import finds emails through the organizer store's actor and writes through the editor's
// store; the accounts a user agreed to link reach the note store again at launch.
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Takes the place of a dialog: it keeps each alert for later checks and answers 0 at once, so the
// import never waits for a person.
class NoAlerts final : public Alerting {
public:
    std::vector<Alert> asked;
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        return 0;
    }
};

// Runs a task to its end by turning the event loop for up to 20 seconds. An empty result means it
// did not finish in time. Where the task itself returns an optional, callers test twice: "note &&
// *note" means finished, and found.
template <typename T>
std::optional<T> finish(QCoro::Task<T> task) {
    std::optional<T> result;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        result = co_await task;
        done = true;
    };
    // The task is kept in a variable while the loop below turns, because the wrapper writes into
    // the locals of this function.
    auto running = wrapper();
    QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result;
}

std::unique_ptr<AppEnvironment> live(const QString& path, std::shared_ptr<Defaults> defaults) {
    AppEnvironment::LiveSetup setup;
    setup.databasePath = path;
    setup.defaults = std::move(defaults);
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    return AppEnvironment::live(std::move(setup));
}

ResolvedIdentity rfcOf(const QString& account, const QString& id) {
    return {MessageIdentity::rfc(account, id), std::nullopt};
}

TEST(EnvironmentMarkdown, ImportsAFileIntoTheNoteOfAKnownEmail) {
    test::TemporaryFolder folder;
    const QString path = folder.file("Notes/vantel.sqlite");
    {
        // Opening the note store once creates the tables the INSERT below needs; the scope closes
        // it before the raw connection writes.
        NoteStore create(path);
    }
    // The email is known but has no note yet. Its ID is stored without angle brackets while the
    // Markdown file writes <known@x>, so the import has to strip them to find it.
    SQLiteDatabase(path).run(
        "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, identity_method, "
        "created_at, updated_at) VALUES ('R1', 'ACCT-1', 'known@x', NULL, 'rfc_message_id', 1, 1)");
    QDir().mkpath(folder.file("in"));
    QFile file(folder.file("in/call.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("---\nmessage_id: <known@x>\n---\n\nCall back on Monday.\n");
    file.close();

    auto environment = live(path, std::make_shared<InMemoryDefaults>());
    NoAlerts alerts;
    QStringList offered;
    auto context = environment->markdownImport(
        [&](const MarkdownImportFlow::Panel& panel) {
            offered = panel.extensions;
            // A folder is chosen rather than the file, so the import has to look inside it to find
            // call.md.
            return QStringList{folder.file("in")};
        },
        alerts);
    const auto report = finish(MarkdownImportFlow::run(std::move(context)));
    ASSERT_TRUE(report && *report);
    EXPECT_EQ((*report)->imported, 1);
    EXPECT_EQ(offered, (QStringList{"md", "markdown", "txt"}));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, "Import finished");
    // The file names no account: ACCT-1 comes from the stored reference. The content checked below
    // holds neither the header block nor the blank line and line break around the text.
    const auto note = finish(environment->noteStore().note(rfcOf("ACCT-1", "known@x")));
    ASSERT_TRUE(note && *note);
    EXPECT_EQ((**note).content, "Call back on Monday.");
}

TEST(EnvironmentMarkdown, TheLinkedAccountsReachTheNoteStoreAtLaunch) {
    test::TemporaryFolder folder;
    const QString path = folder.file("Notes/vantel.sqlite");
    {
        // The note belongs to account OTHER, and the temporary store is closed again before the
        // environment opens the file.
        NoteStore(path).save("written elsewhere", rfcOf("OTHER", "m@x"));
    }
    auto defaults = std::make_shared<InMemoryDefaults>();
    {
        // Stores the agreement as an earlier run would have, so the launch has to pick it up from
        // the defaults.
        PreferencesStore(*defaults).setAdoptableAccounts({"OTHER"});
    }

    auto environment = live(path, defaults);
    // Asks for the same message ID under an account that has no note. Finding the text saved under
    // OTHER shows that the note store was told at launch which accounts it may take notes over
    // from.
    const auto note = finish(environment->noteStore().note(rfcOf("HERE", "m@x")));
    ASSERT_TRUE(note && *note);
    EXPECT_EQ((**note).content, "written elsewhere");
    EXPECT_EQ(environment->preferences().adoptableAccounts(), std::set<QString>{"OTHER"});
}

}  // namespace
}  // namespace vantel
