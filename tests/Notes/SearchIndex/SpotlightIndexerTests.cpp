// The indexer over a scripted email service and a recording index, on manual timers;
// the file stand-in; and the 5,001 emails of a migrated database.
#include "AwaitTask.h"
#include "Doubles/ManualTimers.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Notes/SearchIndex/FileSpotlightIndex.h"
#include "Notes/SearchIndex/SpotlightIndexer.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <nlohmann/json.hpp>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// A scripted email service in which only allEmails and noteTexts matter to the indexer. Each can
// be made to throw, so a test can fail a rebuild at its first or its second read.
class ScriptedEmails final : public EmailTagServing {
public:
    void setEmailTag(const QUuid&, const QUuid&, bool) override {}
    std::vector<ThreadItem> taggedEmails(const QUuid&) override { return {}; }
    std::vector<ThreadItem> searchEmails(const SearchQuery&, int) override { return {}; }
    // Notes the limit it was asked for but returns the whole list uncut.
    std::vector<ThreadItem> allEmails(int limit) override {
        if (failEmails) throw std::runtime_error("emails");
        lastLimit = limit;
        return emails;
    }
    QHash<QUuid, QString> noteTexts(const std::vector<QUuid>& ids) override {
        if (failTexts) throw std::runtime_error("texts");
        QHash<QUuid, QString> found;
        for (const QUuid& id : ids)
            if (texts.contains(id)) found.insert(id, texts.value(id));
        return found;
    }
    int addPremadeTags(const QStringList&) override { return 0; }

    // The preview holds just the first 20 characters while texts keeps the whole note, so an
    // indexer working from the preview would write a shortened text. Without a note, neither is
    // set.
    void add(const std::optional<QString>& title, const std::optional<QString>& note) {
        ThreadItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        if (note) {
            item.notePreview = note->left(20);
            texts.insert(item.id, *note);
        }
        emails.push_back(item);
    }

    std::vector<ThreadItem> emails;
    QHash<QUuid, QString> texts;
    bool failEmails = false;
    bool failTexts = false;
    int lastLimit = 0;
};

// Keeps one list per replaceAll, so writes.size() counts rebuilds, and writing an empty list can
// be told from writing nothing.
class RecordingIndex final : public SpotlightIndexing {
public:
    void replaceAll(const std::vector<SpotlightEntry>& entries) override { writes.push_back(entries); }
    void removeAll() override { ++removals; }
    std::vector<std::vector<SpotlightEntry>> writes;
    int removals = 0;
};

class SpotlightIndexerTest : public ::testing::Test {
protected:
    // Runs each read at once, or holds it until release() when `hold` is set.
    ServiceCalls<EmailTagServing> calls() {
        return [this](std::function<void(EmailTagServing&)> body) {
            // Shared because std::function needs a copyable callable and QPromise can only be
            // moved. It also keeps the promise alive while a read is held back.
            auto promise = std::make_shared<QPromise<void>>();
            QFuture<void> future = promise->future();
            promise->start();
            auto run = [this, promise, body] {
                try {
                    body(emails);
                } catch (...) {
                    // Failures travel in the future, so the indexer meets them where it awaits the
                    // read, not at the call.
                    promise->setException(std::current_exception());
                }
                promise->finish();
            };
            if (hold)
                held.push_back(run);
            else
                run();
            return future;
        };
    }
    void release() {
        // Takes the list out first: a read that runs could lead to another being held, and adding
        // to a vector while looping over it would break the loop. Handling events afterwards lets
        // waiting coroutines go on.
        auto waiting = std::move(held);
        held.clear();
        for (auto& run : waiting) run();
        QCoreApplication::processEvents();
    }

    ScriptedEmails emails;
    RecordingIndex index;
    bool enabled = true;
    bool hold = false;
    std::vector<std::function<void()>> held;
    ManualTimers timers;
    // Comes last because it is built from the members above. It is also destroyed first, so it
    // doesn't outlive the index, timers and flags it refers to.
    SpotlightIndexer indexer{calls(), index, [this] { return enabled; }, timers};
};

TEST_F(SpotlightIndexerTest, OffRemovesEverythingAndWritesNothing) {
    enabled = false;
    emails.add(QString("Offer"), QString("Call back"));
    await(indexer.refresh());
    EXPECT_EQ(index.removals, 1);
    EXPECT_TRUE(index.writes.empty());
}

TEST_F(SpotlightIndexerTest, EntriesOfNotedEmails) {
    // The last two emails give no entry, since one note is only white space and the other is
    // missing. A missing title becomes "Vantel note" while an empty one stays empty, and the
    // Markdown link is reduced to its label with the brackets unescaped.
    emails.add(QString("Offer"), QString("See [Re: Offer \\[v2\\]](message://%3Ca@b%3E) today"));
    emails.add(std::nullopt, QString("No subject here"));
    emails.add(QString(""), QString("Empty title stays empty"));
    emails.add(QString("Blank"), QString("  \n\t\n "));
    emails.add(QString("No note"), std::nullopt);
    await(indexer.refresh());
    EXPECT_EQ(emails.lastLimit, 5000);
    ASSERT_EQ(index.writes.size(), 1u);
    const auto& written = index.writes[0];
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].title, "Offer");
    EXPECT_EQ(written[0].text, "See Re: Offer [v2] today");
    EXPECT_EQ(written[1].title, "Vantel note");
    EXPECT_EQ(written[2].title, "");
    EXPECT_EQ(written[0].emailID, emails.emails[0].id);
}

TEST_F(SpotlightIndexerTest, TenQuickRequestsGiveOneRebuildThreeSecondsAfterTheLast) {
    emails.add(QString("Offer"), QString("Call back"));
    // Requests fall at 0 to 9 s and the loop ends at 10 s; a wait that didn't restart would have
    // fired at 3 s. 1999 ms more is 2.999 s after the last request, and the final 1 ms makes it 3
    // s.
    for (int i = 0; i < 10; ++i) {
        indexer.refreshSoon();
        timers.advance(1s);
    }
    EXPECT_TRUE(index.writes.empty());
    timers.advance(1999ms);
    EXPECT_TRUE(index.writes.empty());
    timers.advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(index.writes.size(), 1u);
}

TEST_F(SpotlightIndexerTest, SwitchingOffWhileReadingWritesNothing) {
    emails.add(QString("Offer"), QString("Call back"));
    hold = true;
    bool done = false;
    // Starts a rebuild that stays suspended on the held read. indexer and done are parameters, not
    // captures: the closure is a temporary that is gone after this statement, while the coroutine
    // still needs them.
    [](SpotlightIndexer& indexer, bool& done) -> QCoro::Task<void> {
        auto rebuilding = indexer.refresh();
        co_await rebuilding;
        done = true;
    }(indexer, done);
    enabled = false;
    // hold is still set, so this can only finish because a switched-off indexer reads nothing.
    await(indexer.refresh());  // the switch's own rebuild removes everything
    EXPECT_EQ(index.removals, 1);
    hold = false;
    release();  // the email list
    release();  // the note texts, if it got that far
    // Bounded, so a rebuild that never ends fails the check on done instead of hanging the test.
    for (int i = 0; i < 5 && !done; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_TRUE(index.writes.empty());
}

TEST_F(SpotlightIndexerTest, FailedReadsKeepTheIndex) {
    emails.add(QString("Offer"), QString("Call back"));
    // First the email list fails, then the note texts. In both cases the index is neither
    // rewritten nor cleared, so earlier entries stay.
    emails.failEmails = true;
    await(indexer.refresh());
    emails.failEmails = false;
    emails.failTexts = true;
    await(indexer.refresh());
    EXPECT_TRUE(index.writes.empty());
    EXPECT_EQ(index.removals, 0);
}

TEST(SpotlightActivity, OnlyAnOpenItemActivityWithAUuidGivesAnEmail) {
    const QUuid id = QUuid::createUuid();
    // Upper case without braces, the same form that FileSpotlightIndex writes as uniqueIdentifier.
    const QString canonical = id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(SpotlightIndexer::emailID({SearchActivity::openItemType, canonical}), id);
    EXPECT_EQ(SpotlightIndexer::emailID({SearchActivity::openItemType, "not a uuid"}), std::nullopt);
    EXPECT_EQ(SpotlightIndexer::emailID({"other", canonical}), std::nullopt);
}

TEST(FileSpotlightIndex, WritesAnOwnerOnlyArrayAndRemovesTheFile) {
    TemporaryFolder folder;
    FileSpotlightIndex index(folder.file("Vantel/Search/vantel.notes.json"));
    const QUuid id = QUuid::createUuid();
    // Quotes, a line break, a backslash, control characters and non-ASCII text have to survive the
    // JSON escaping unchanged.
    const QString tricky = QString::fromUtf8("Call \"back\"\n\\ \x01\t caf\u00e9 \U0001F600");
    index.replaceAll({{id, "Offer", tricky}});
    QFile file(index.file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto items = nlohmann::json::parse(file.readAll().toStdString());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["uniqueIdentifier"], id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    EXPECT_EQ(items[0]["domainIdentifier"], "vantel.notes");
    EXPECT_EQ(items[0]["title"], "Offer");
    EXPECT_EQ(items[0]["contentDescription"], tricky.toStdString());
    EXPECT_EQ(items[0]["textContent"], tricky.toStdString());
    EXPECT_EQ(QFileInfo(index.file()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // An empty list still leaves a file; only removeAll deletes it.
    index.replaceAll({});
    EXPECT_TRUE(QFileInfo::exists(index.file()));
    index.removeAll();
    EXPECT_FALSE(QFileInfo::exists(index.file()));
}

class SpotlightStoreTest : public OrganizerStoreTest {};

TEST_F(SpotlightStoreTest, PastTheLimitTheNewestEmailsAreIndexed) {
    db().exec("BEGIN");
    // With <= this makes 5,001 emails, one past the limit. Mail dates rise with i, so Mail 0 is
    // the oldest. The reference row goes in first since the label and the note point to it.
    for (int i = 0; i <= SpotlightIndexer::emailLimit; ++i) {
        const QString ref = newUUIDString();
        db().run(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) "
            "VALUES (?, 'acct', ?, 'rfc_message_id', ?, ?)",
            {ref, QStringLiteral("m%1@x").arg(i), i, i});
        db().run(
            "INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) VALUES (?, ?, ?, 0)",
            {ref, QStringLiteral("Mail %1").arg(i), 1000 + i});
        db().run(
            "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES (?, ?, 'n', "
            "1, 1)",
            {newUUIDString(), ref});
    }
    db().exec("COMMIT");
    RecordingIndex index;
    ServiceCalls<EmailTagServing> calls = [this](std::function<void(EmailTagServing&)> body) {
        QPromise<void> promise;
        promise.start();
        body(*store);
        promise.finish();
        return promise.future();
    };
    SpotlightIndexer indexer(calls, index, [] { return true; });
    await(indexer.refresh());
    ASSERT_EQ(index.writes.size(), 1u);
    ASSERT_EQ(index.writes[0].size(), 5000u);
    // Mail 0 is the one dropped. The newest 5,000 are chosen but written oldest first, from Mail 1
    // to Mail 5000.
    EXPECT_EQ(index.writes[0].back().title, "Mail 5000");
    EXPECT_EQ(index.writes[0].front().title, "Mail 1");
}

}  // namespace
}  // namespace vantel::test
