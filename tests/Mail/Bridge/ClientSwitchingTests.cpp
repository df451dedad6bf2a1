/*
 * Checks how selections from several mail clients become one reading. A BridgeSelectionSource
 * keeps the last posted selection and lets it count for a limited time on a hand-driven clock. A
 * ClientSwitchingSource then picks between the mail client's own source and the bridge sources,
 * going by the application in front, what was posted and what the mail client shows. That choice
 * carries over from one reading to the next, so the order of posts, front changes and reads within
 * a test matters. A shared atomic flag follows whether the mail client is the one in use.
 */
#include "Mail/Bridge/ClientSwitchingSource.h"
#include "Mail/Bridge/OutlookBridge.h"

#include <gtest/gtest.h>

#include <QCoroTask>

namespace vantel {
namespace {

using namespace std::chrono;

MailAccess read(SelectionSource& source) {
    // The closure is a named local because a coroutine lambda reaches its captures through the
    // closure object, which has to live until waitFor has finished.
    auto reading = [&]() -> QCoro::Task<std::optional<MailObservation>> {
        co_return co_await source.observe(false);
    };
    return QCoro::waitFor(reading())->access;
}

// The stamp is in milliseconds: 100'000 against 90'000 is ten seconds. Left out, the post carries
// no stamp at all.
OutlookSelection post(QString id, std::optional<double> sentAt = std::nullopt) {
    OutlookSelection s;
    s.internetMessageId = std::move(id);
    s.sentAt = sentAt;
    return s;
}

// Gives an empty string both when no message is selected and when the message has no ID, so a
// failed expectation shows up as a mismatch and not as a null dereference.
QString idOf(const MailAccess& access) {
    return access.selectedMessage() && access.selectedMessage()->messageID.get()
               ? *access.selectedMessage()->messageID.get()
               : QString();
}

TEST(BridgeSelectionSource, DropsLatePostsWithinAMinute) {
    ManualClock clock;
    BridgeSelectionSource source([] { return true; }, clock);
    source.receive(post("a", 100'000));
    source.receive(post("b", 90'000));  // 10 seconds older: late
    EXPECT_EQ(idOf(read(source)), "a");
    source.receive(post("c"));  // no stamp: accepted, comparison unchanged
    EXPECT_EQ(idOf(read(source)), "c");
    // The comparison is still with the 100'000 of "a", because "c" left it alone. 70'000 ms behind
    // is more than a minute, so the post is taken.
    source.receive(post("d", 30'000));  // 70 seconds older: a new clock
    EXPECT_EQ(idOf(read(source)), "d");
    // Accepted only because "d" moved the comparison down to 30'000. Against 100'000 it would be
    // 50 seconds older and dropped as late.
    source.receive(post("e", 50'000));
    EXPECT_EQ(idOf(read(source)), "e");
}

TEST(BridgeSelectionSource, APostCountsForTenSecondsAndNeedsTheClientRunning) {
    ManualClock clock;
    bool running = true;
    BridgeSelectionSource source([&] { return running; }, clock);
    EXPECT_EQ(read(source), MailAccess::noSelection());
    source.receive(post("a"));
    clock.advance(milliseconds(9900));
    EXPECT_EQ(idOf(read(source)), "a");
    EXPECT_TRUE(source.isFresh());
    // 9900 + 100 makes exactly 10'000 ms, and at that point the post has already stopped counting:
    // the limit itself is outside the window.
    clock.advance(milliseconds(100));
    EXPECT_EQ(read(source), MailAccess::noSelection());
    EXPECT_FALSE(source.isFresh());
    // With a fresh post in hand, the next reading can only come from the running check and not
    // from the post's age.
    source.receive(post("b"));
    running = false;
    EXPECT_EQ(read(source), MailAccess::mailNotRunning());
}

TEST(OutlookSelectionAccess, CountsAccountsAndDates) {
    OutlookSelection s;
    s.count = 0;
    EXPECT_EQ(OutlookBridge::access(s), MailAccess::noSelection());
    s.count = 3;
    EXPECT_EQ(OutlookBridge::access(s), MailAccess::multipleSelected(3));
    // Counts of 0 and 3 decide the answer by themselves; with a negative count the remaining
    // fields are read as one message.
    s.count = -1;
    s.account = "Ann.Lee@Example.COM";
    s.received = "2024-05-01T09:30:00.123Z";
    s.recipients = 4;
    s.subject = "";
    const MailAccess access = OutlookBridge::access(s);
    ASSERT_TRUE(access.selectedMessage());
    const SelectedMessage& m = *access.selectedMessage();
    // The ID is lower-cased and prefixed so that one account written in different cases stays one
    // account, while the name keeps the posted spelling.
    EXPECT_EQ(m.accountID, Field<QString>::value("outlook:ann.lee@example.com"));
    EXPECT_EQ(m.accountName, Field<QString>::value("Ann.Lee@Example.COM"));
    EXPECT_TRUE(m.dateReceived.hasValue());
    EXPECT_TRUE(m.subject.isEmpty());
    EXPECT_EQ(m.recipientCount, Field<long long>::value(4));
    EXPECT_EQ(m.contentLength, std::nullopt);
    s.received = "2024-05-01T09:30:00Z";
    EXPECT_TRUE(OutlookBridge::access(s).selectedMessage()->dateReceived.hasValue());
    // Text that is not a date empties this one field; the message itself is still reported.
    s.received = "May 1";
    EXPECT_TRUE(OutlookBridge::access(s).selectedMessage()->dateReceived.isEmpty());
}

// Answers with whatever access holds at the time of the call, so a test changes the mail client's
// selection simply by assigning to it between reads.
class FixedSource : public SelectionSource {
public:
    MailAccess access = MailAccess::noSelection();
    int nudges = 0;
    QCoro::Task<MailObservation> observe(bool) override { co_return MailObservation{access, 0, {}}; }
    void nudge() override { ++nudges; }
};

// Members are initialised in the order they are declared, so the clock and the three sources must
// stay above the ClientSwitchingSource that takes them. Several lambdas hold this, so an instance
// must not be copied or moved.
struct Switching {
    ManualClock clock;
    bool tokenHeld = false;
    std::optional<QString> front;
    std::shared_ptr<FixedSource> mail = std::make_shared<FixedSource>();
    std::shared_ptr<BridgeSelectionSource> outlook =
        std::make_shared<BridgeSelectionSource>([] { return true; }, clock, [this] { return tokenHeld; });
    std::shared_ptr<BridgeSelectionSource> gmail =
        std::make_shared<BridgeSelectionSource>([] { return true; }, clock);
    // A flag of the fixture's own keeps these tests from touching the one that
    // ClientSwitchingSource::usingMail() hands out.
    std::shared_ptr<std::atomic<bool>> usingMail = std::make_shared<std::atomic<bool>>(true);
    // current() answers with a position in this list: 0 is Outlook, 1 is Gmail, and nullopt means
    // the mail client.
    ClientSwitchingSource source{
        mail,
        {{{"com.microsoft.Outlook"}, outlook}, {{"com.google.Chrome", "com.brave.Browser"}, gmail}},
        [this] { return front; },
        usingMail};
    // Seven selected messages are a reading the bridge sources do not give here, so it marks an
    // answer as coming from Mail.
    Switching() { mail->access = MailAccess::multipleSelected(7); }
};

TEST(ClientSwitchingSource, FollowsTheClientInFront) {
    Switching s;
    s.front = "com.google.Chrome";  // no Gmail post yet: stays on Mail
    EXPECT_EQ(read(s.source), MailAccess::multipleSelected(7));
    // A post that says nothing is selected is still a post, and is enough to switch to Gmail.
    s.gmail->receive(MailAccess::noSelection());
    EXPECT_EQ(read(s.source), MailAccess::noSelection());
    EXPECT_FALSE(s.usingMail->load());
    s.front = "org.vantel.Vantel";  // this app or any other keeps the client
    EXPECT_EQ(read(s.source), MailAccess::noSelection());
    s.front = std::nullopt;
    EXPECT_EQ(s.source.current(), std::optional<qsizetype>(1));
    s.front = "com.microsoft.Outlook";  // no token: stays on Gmail
    read(s.source);
    EXPECT_EQ(s.source.current(), std::optional<qsizetype>(1));
    s.tokenHeld = true;  // with a token, even before any post
    // Outlook without a post and Gmail's last post read the same here, so the position checked
    // next is what proves the switch.
    EXPECT_EQ(read(s.source), MailAccess::noSelection());
    EXPECT_EQ(s.source.current(), std::optional<qsizetype>(0));
    s.tokenHeld = false;  // token removed: back to Mail at the next reading
    EXPECT_EQ(read(s.source), MailAccess::multipleSelected(7));
    EXPECT_TRUE(s.usingMail->load());
    s.front = "com.apple.mail";
    EXPECT_EQ(s.source.current(), std::nullopt);
}

MailAccess mailAccessOf(const QString& id) {
    SelectedMessage m;
    m.messageID = Field<QString>::value(id);
    m.accountID = Field<QString>::value("account-1");
    return MailAccess::message(m);
}

TEST(ClientSwitchingSource, ASelectionInTheMailClientBringsTheNoteBackToIt) {
    Switching s;
    s.mail->access = mailAccessOf("<m1@x>");
    EXPECT_EQ(idOf(read(s.source)), "<m1@x>");
    s.front = "com.google.Chrome";
    s.gmail->receive(mailAccessOf("<g1@x>"));
    EXPECT_EQ(idOf(read(s.source)), "<g1@x>");
    s.front = "org.vantel.Vantel";  // the note window in front keeps Gmail
    EXPECT_EQ(idOf(read(s.source)), "<g1@x>");

    // Readings that say nothing about the user leave Gmail in use.
    for (const MailAccess& quiet :
         {MailAccess::timedOut(), MailAccess::failed(-3), MailAccess::permissionDenied(),
          MailAccess::mailNotRunning(), MailAccess::noSelection()}) {
        s.mail->access = quiet;
        EXPECT_EQ(idOf(read(s.source)), "<g1@x>");
        EXPECT_FALSE(s.usingMail->load());
    }
    // The quiet readings in between make this count as a new selection, although the ID is the one
    // Mail showed before.
    s.mail->access = mailAccessOf("<m1@x>");  // the same message again after Mail was away
    EXPECT_EQ(idOf(read(s.source)), "<m1@x>");
    EXPECT_TRUE(s.usingMail->load());
    EXPECT_EQ(s.source.current(), std::nullopt);

    // Back to Gmail, then the user selects another message in the mail client.
    s.front = "com.google.Chrome";
    s.gmail->receive(mailAccessOf("<g2@x>"));
    EXPECT_EQ(idOf(read(s.source)), "<g2@x>");
    // Chrome is still in front here, so the change from m1 to m2 in the mail client outweighs the
    // front application.
    s.mail->access = mailAccessOf("<m2@x>");
    EXPECT_EQ(idOf(read(s.source)), "<m2@x>");
    EXPECT_TRUE(s.usingMail->load());
    s.mail->access = MailAccess::multipleSelected(2);
    EXPECT_EQ(read(s.source), MailAccess::multipleSelected(2));
}

TEST(ClientSwitchingSource, NobodyStaysOnAClientThatHasNothingToShow) {
    Switching s;
    s.mail->access = mailAccessOf("<m1@x>");
    read(s.source);
    s.front = "com.google.Chrome";
    s.gmail->receive(mailAccessOf("<g1@x>"));
    EXPECT_EQ(idOf(read(s.source)), "<g1@x>");
    // Ten seconds is exactly when a post stops counting, so Gmail now reads as having no
    // selection.
    s.clock.advance(seconds(10));  // Gmail went quiet
    // While the browser is in front its empty reading is what the user looks at.
    EXPECT_EQ(read(s.source), MailAccess::noSelection());
    EXPECT_EQ(s.source.current(), std::optional<qsizetype>(1));
    // Elsewhere, the message the mail client shows is followed again.
    s.front = "org.vantel.Vantel";
    // Mail has shown m1 since the first read, so no new selection causes this switch; Gmail having
    // nothing to show does.
    EXPECT_EQ(idOf(read(s.source)), "<m1@x>");
    EXPECT_TRUE(s.usingMail->load());
}

TEST(ClientSwitchingSource, NudgesOnlyMail) {
    Switching s;
    s.source.nudge();
    EXPECT_EQ(s.mail->nudges, 1);
}

}  // namespace
}  // namespace vantel
