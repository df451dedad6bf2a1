/*
 * Covers the path of a Gmail message to the application tracker. GmailFiler skips IDs it has
 * already tried, asks a pre-check about the subject and sender, and hands what remains to a
 * TrackerFiling one message at a time. Without consent to reading, it keeps a single opened
 * message until the tracker's hook reports that reading is allowed. RecordingFiler plays the
 * tracker and can hold a filing open, which makes the queue visible. The conversion into scan
 * records is also tested by itself.
 */
#include "Mail/Bridge/GmailFiler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>

#include <algorithm>

namespace vantel {
namespace {

class RecordingFiler : public TrackerFiling {
public:
    ReadingConsent consent() const override { return consentValue; }
    // Keeps the hook the filer registers, so that a test can call it as if the user had just
    // allowed reading.
    void setOnReadingAllowed(std::function<void()> hook) override { onReadingAllowed = std::move(hook); }
    QCoro::Task<bool> fileScanned(ListedMessage listed, ScannedMessage scanned,
                                  ScanMailbox mailbox) override {
        // Recorded before any hold, so filed also contains filings that are still waiting.
        filed.push_back({listed, scanned, mailbox});
        ++filing;
        // The highest number of filings open at once. It stays at 1 only if each one ended before
        // the next began.
        maxFiling = std::max(maxFiling, filing);
        if (hold) {
            auto release = std::make_shared<QPromise<void>>();
            release->start();
            QFuture<void> released = release->future();
            // The test gets a share of the promise here, and finishing it resumes this filing.
            held.push_back(release);
            co_await released;
        }
        --filing;
        co_return true;
    }

    ReadingConsent consentValue = ReadingConsent::allowed;
    std::function<void()> onReadingAllowed;
    std::vector<GmailBridge::ScanRecords> filed;
    bool hold = false;  // each filing waits until released
    std::vector<std::shared_ptr<QPromise<void>>> held;
    int filing = 0;
    int maxFiling = 0;
};

// The defaults pass every check of the filer: the subject contains "application", the account has
// an "@" and there is a body. Each test spoils just the part it is about.
GmailMessage opened(const QString& id, const QString& subject = QStringLiteral("Your application")) {
    GmailMessage m;
    m.messageId = id;
    m.subject = subject;
    m.from = QStringLiteral("Jobs <jobs@corp.example>");
    m.account = QStringLiteral("me@gmail.example");
    m.body = QStringLiteral("Thank you for applying.");
    return m;
}

// With no aliases given, the key comes from the address alone, as "gmail:" and the normalised
// address.
GmailBridge::KeyFunction plainKey() {
    return [](const std::optional<QString>& account) { return GmailBridge::accountKey(account, {}); };
}

struct GmailFilerTest : ::testing::Test {
    std::shared_ptr<RecordingFiler> tracker = std::make_shared<RecordingFiler>();
    std::vector<std::optional<QString>> checkedSenders;
    // The pre-check notes each sender it is given and looks for "application" with case respected,
    // so "Your application" passes and "Lunch?" does not.
    std::shared_ptr<GmailFiler> filer =
        GmailFiler::make(tracker, plainKey(),
                         [this](const std::optional<QString>& subject, const std::optional<QString>& sender) {
                             checkedSenders.push_back(sender);
                             return subject && subject->contains(QStringLiteral("application"));
                         });

    // Waits until the message is dealt with, so counts can be checked right away. The burst test
    // calls the filer directly because its receives must overlap.
    void receive(const GmailMessage& message, bool scanned = false) {
        QCoro::waitFor(filer->receive(message, scanned));
    }
};

TEST(GmailScanRecords, AGmailMessageBecomesTheRecordsOfAScan) {
    GmailMessage m = opened(QStringLiteral("<a@x>"));
    m.account = QStringLiteral(" Me@Gmail.Example ");
    // Both inputs go past their limits: 25000 characters of body are cut to 20000, and 30 parents
    // to 20.
    m.body = QString(25000, u'b');
    QStringList parents;
    for (int i = 0; i < 30; ++i) parents << QStringLiteral("<p%1@x>").arg(i);
    m.parents = parents;
    m.recipientDomains = QStringList{QStringLiteral("CORP.Example")};
    m.fromMe = true;
    m.date = QStringLiteral("2026-03-01T10:00:00.250Z");
    const auto records = GmailBridge::scanned(m, plainKey());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->listed.position, 0);
    EXPECT_TRUE(records->listed.date);
    EXPECT_EQ(records->scanned.details.body->size(), 20000);
    EXPECT_EQ(records->scanned.details.parentMessageIDs.size(), 20);
    EXPECT_EQ(records->scanned.details.recipientDomains, QStringList{QStringLiteral("corp.example")});
    // The key is normalised but the account name stays as posted, spaces included. fromMe is what
    // makes the mailbox "Sent".
    EXPECT_EQ(records->mailbox,
              (ScanMailbox{QStringLiteral("gmail:me@gmail.example"), QStringLiteral(" Me@Gmail.Example "),
                           QStringLiteral("Sent"), true}));

    m.account = QStringLiteral("no-at-sign");
    EXPECT_FALSE(GmailBridge::scanned(m, plainKey()));
    m = opened(QString());
    EXPECT_FALSE(GmailBridge::scanned(m, plainKey()));
}

TEST_F(GmailFilerTest, FilesOnceAndOnlyWhatMightBeAnApplication) {
    receive(opened(QStringLiteral("<a@x>")));
    receive(opened(QStringLiteral("<a@x>")));
    ASSERT_EQ(tracker->filed.size(), 1u);
    EXPECT_EQ(tracker->filed[0].mailbox.name, QStringLiteral("Inbox"));

    // Looked at once even when the pre-check said no.
    receive(opened(QStringLiteral("<b@x>"), QStringLiteral("Lunch?")));
    receive(opened(QStringLiteral("<b@x>")));
    EXPECT_EQ(tracker->filed.size(), 1u);
    EXPECT_EQ(filer->tried().size(), 2u);

    // An opened message without its text is not considered; a scanned one is.
    GmailMessage noBody = opened(QStringLiteral("<c@x>"));
    noBody.body.reset();
    receive(noBody);
    // The message was not added to the tried list, which is why the scanned copy with the same ID
    // can still be filed.
    EXPECT_TRUE(filer->tried().size() == 2u);
    receive(noBody, true);
    EXPECT_EQ(tracker->filed.size(), 2u);

    // A message the owner sent leaves its sender out of the pre-check.
    GmailMessage sent = opened(QStringLiteral("<d@x>"));
    sent.fromMe = true;
    checkedSenders.clear();
    receive(sent, true);
    ASSERT_EQ(checkedSenders.size(), 1u);
    EXPECT_EQ(checkedSenders[0], std::nullopt);

    // No account key: nothing is recorded.
    GmailMessage noKey = opened(QStringLiteral("<e@x>"));
    noKey.account = QStringLiteral("nobody");
    receive(noKey);
    EXPECT_EQ(std::count(filer->tried().begin(), filer->tried().end(), QStringLiteral("<e@x>")), 0);
}

// A burst is filed one message at a time, in the order it came, each ending as its filing does.
TEST_F(GmailFilerTest, ABurstIsFiledOneAtATime) {
    tracker->hold = true;
    std::vector<QCoro::Task<>> receiving;
    // QCoro tasks start when called, so all five receives are under way before the first filing is
    // released.
    for (int i = 0; i < 5; ++i)
        receiving.push_back(filer->receive(
            opened(QStringLiteral("<%1@x>").arg(i), QStringLiteral("Your application %1").arg(i)), false));
    for (std::size_t next = 1; next <= 5; ++next) {
        for (int spin = 0; spin < 500 && tracker->held.size() < next; ++spin)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(tracker->held.size(), next);
        // The filing in progress is not counted: with the first one held four are queued, and with
        // the fifth held none.
        EXPECT_EQ(filer->queued(), 5 - next);
        tracker->held.back()->finish();
    }
    // Receives end in the order they came, so the end of the last one means the other four have
    // ended too.
    QCoro::waitFor(std::move(receiving.back()));
    ASSERT_EQ(tracker->filed.size(), 5u);
    EXPECT_EQ(tracker->maxFiling, 1);
    EXPECT_EQ(tracker->filed[4].listed.subject, QStringLiteral("Your application 4"));
    EXPECT_EQ(filer->queued(), 0u);
}

TEST_F(GmailFilerTest, TheTriedListDropsItsOldestFiveHundredPastTwoThousand) {
    // These fail the pre-check but are still listed as tried, which fills the list without filing
    // anything.
    for (int i = 0; i < 2000; ++i) receive(opened(QStringLiteral("<%1@x>").arg(i), QStringLiteral("Lunch")));
    EXPECT_EQ(filer->tried().size(), 2000u);
    receive(opened(QStringLiteral("<last@x>"), QStringLiteral("Lunch")));
    // The 2001st entry goes past the limit and the oldest 500 are dropped: 2001 - 500 = 1501. IDs
    // 0 to 499 are gone, so 500 is now the oldest.
    EXPECT_EQ(filer->tried().size(), 1501u);
    EXPECT_EQ(filer->tried().front(), QStringLiteral("<500@x>"));
}

TEST_F(GmailFilerTest, WithoutConsentTheLatestOpenedMessageWaitsForReading) {
    tracker->consentValue = ReadingConsent::unasked;
    receive(opened(QStringLiteral("<first@x>")));
    receive(opened(QStringLiteral("<second@x>")));
    receive(opened(QStringLiteral("<scanned@x>")), true);  // dropped
    // There is one waiting place: the second opened message replaced the first, and the scanned
    // one neither waits nor takes the place.
    EXPECT_EQ(filer->waiting()->messageId, QStringLiteral("<second@x>"));
    EXPECT_TRUE(tracker->filed.empty());

    tracker->consentValue = ReadingConsent::allowed;
    ASSERT_TRUE(tracker->onReadingAllowed);
    tracker->onReadingAllowed();
    EXPECT_FALSE(filer->waiting());
    // The hook empties the waiting place at once, but the filing itself runs from the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(tracker->filed.size(), 1u);
    EXPECT_EQ(tracker->filed[0].scanned.messageID, QStringLiteral("<second@x>"));
}

}  // namespace
}  // namespace vantel
