/*
 * Checks how SelectionMonitor turns a stream of mail observations into announcements, a change log
 * and counters. FakeSource supplies the observations from a queue and can hold one back behind a
 * gate, which lets a test make polls overlap. MonitorFixture joins the source, a manual clock and
 * the monitor, and collects what is announced. Most tests drive pollOnce() by hand, so each step
 * is fixed; the loop tests start the monitor and spin the event loop until enough polls have run.
 */
#include "Mail/SelectionMonitor.h"
#include "MailTestSupport.h"
#include "Support/Sha256.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <deque>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// A source whose answers are set by the test. Gates and readings are separate queues, each used up
// one entry per call; without a gate the call answers at once, and without a reading it gives
// `fallback`.
class FakeSource final : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool includeContent) override {
        ++observed;
        lastContent = includeContent;
        std::shared_ptr<test::Gate> gate;
        // Gate and reading are both taken before the coroutine can suspend. Overlapping calls thus
        // get them in the order of the calls, whichever finishes first.
        if (!gates.empty()) {
            gate = gates.front();
            gates.pop_front();
        }
        MailObservation reading = fallback;
        if (!readings.empty()) {
            reading = readings.front();
            readings.pop_front();
        }
        // The one place where a call can hang: the reading is already chosen, so by the time the
        // gate opens it may be out of date.
        if (gate) co_await gate->future();
        co_return reading;
    }
    void nudge() override { ++nudges; }

    std::deque<MailObservation> readings;
    std::deque<std::shared_ptr<test::Gate>> gates;
    MailObservation fallback{MailAccess::noSelection(), 0, {}};
    int observed = 0, nudges = 0;
    bool lastContent = false;
};

// Account, row and mailbox are the same for every message made here, so two of them differ for the
// monitor only through the ID.
SelectedMessage message(const QString& id, const QString& subject = "Hi") {
    SelectedMessage m;
    m.messageID = Field<QString>::value(id);
    m.subject = Field<QString>::value(subject);
    m.accountID = Field<QString>::value("acc");
    m.mailRowID = Field<QString>::value("7");
    m.mailboxName = Field<QString>::value("INBOX");
    return m;
}

// Times are offsets from one fixed second, so a test can compare the times in the log exactly.
MailObservation reading(MailAccess access, double latency = 0.1, int second = 0) {
    return {std::move(access), latency, Clock::WallTime(std::chrono::seconds(1'700'000'000 + second))};
}

// The order of the members matters: the monitor is built from `source` and `clock`, so both must
// be declared before it.
struct MonitorFixture {
    MonitorFixture() {
        // The callback holds `this`, so a fixture must stay where it was built.
        monitor.setOnSelectionChange([this](const MailObservation& o) { announced.push_back(o.access); });
    }
    // Queues one reading and runs one poll to its end. The result is true when the monitor took
    // the reading and false when it dropped it as stale. Readings left in the queue from before
    // would be used first.
    bool poll(MailObservation next) {
        source->readings.push_back(std::move(next));
        return QCoro::waitFor(monitor.pollOnce());
    }
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    ManualClock clock;
    SelectionMonitor monitor{source, {}, clock};
    std::vector<MailAccess> announced;
};

}  // namespace

TEST(SelectionMonitor, AnnouncesChangesOnce) {
    MonitorFixture f;
    EXPECT_TRUE(f.poll(reading(MailAccess::mailNotRunning())));
    EXPECT_TRUE(f.poll(reading(MailAccess::message(message("a@x")), 0.2)));
    // Same ID with another subject: the key is unchanged, so nothing is announced, yet current()
    // takes over the new contents.
    EXPECT_TRUE(f.poll(reading(MailAccess::message(message("a@x", "Other subject")), 0.05, 1)));
    EXPECT_EQ(f.monitor.current()->access, MailAccess::message(message("a@x", "Other subject")));
    EXPECT_TRUE(f.poll(reading(MailAccess::timedOut())));
    // The time-out came in between, so the same message counts as a change again. The comparison
    // is with the previous state only.
    EXPECT_TRUE(f.poll(reading(MailAccess::message(message("a@x")))));
    EXPECT_TRUE(f.poll(reading(MailAccess::multipleSelected(2))));
    // The number of selected messages is part of the state, so going from 2 to 3 is announced.
    EXPECT_TRUE(f.poll(reading(MailAccess::multipleSelected(3))));
    EXPECT_TRUE(f.poll(reading(MailAccess::failed(MailAccess::couldNotStart))));
    EXPECT_TRUE(f.poll(reading(MailAccess::failed(MailAccess::unreadableReply))));
    EXPECT_EQ(f.announced,
              (std::vector<MailAccess>{MailAccess::mailNotRunning(), MailAccess::message(message("a@x")),
                                       MailAccess::timedOut(), MailAccess::message(message("a@x")),
                                       MailAccess::multipleSelected(2), MailAccess::multipleSelected(3),
                                       MailAccess::failed(MailAccess::couldNotStart),
                                       MailAccess::failed(MailAccess::unreadableReply)}));
    // Nine readings were taken but only eight announced and logged, since the changed subject was
    // no change of selection.
    EXPECT_EQ(f.monitor.polls(), 9);
    EXPECT_DOUBLE_EQ(f.monitor.maxLatency(), 0.2);
    ASSERT_EQ(f.monitor.changeLog().size(), 8);
    // The log runs from newest to oldest, so the front is the last reading and the back is the
    // first.
    EXPECT_EQ(f.monitor.changeLog().front().summary, "Failed (code -3)");
    EXPECT_EQ(f.monitor.changeLog().back().summary, "Mail Stand-in not running");
    EXPECT_TRUE(f.monitor.lastActivity().has_value());
}

TEST(SelectionMonitor, KeyTakesAccountMessageIDRowAndMailboxOnly) {
    SelectedMessage a = message("a@x");
    SelectedMessage b = a;
    // Details that may differ between two readings of one message must not enter the key, or the
    // same selection would be announced twice.
    b.recipientCount = Field<long long>::value(4);
    b.contentLength = Field<long long>::value(10);
    EXPECT_EQ(SelectionMonitor::key(MailAccess::message(a)), SelectionMonitor::key(MailAccess::message(b)));
    b.mailboxName = Field<QString>::value("Archive");
    EXPECT_NE(SelectionMonitor::key(MailAccess::message(a)), SelectionMonitor::key(MailAccess::message(b)));
    b = a;
    // A field that could not be read differs from one with a value, so losing the Message-ID
    // changes the key.
    b.messageID = Field<QString>::unavailable(-1728);
    EXPECT_NE(SelectionMonitor::key(MailAccess::message(a)), SelectionMonitor::key(MailAccess::message(b)));
    // Values holding the separator cannot make two different messages look alike.
    SelectedMessage c = a, d = a;
    c.accountID = Field<QString>::value("x|value(1:y)");
    c.messageID = Field<QString>::value("z");
    d.accountID = Field<QString>::value("x");
    d.messageID = Field<QString>::value("y)|value(1:z");
    EXPECT_NE(SelectionMonitor::key(MailAccess::message(c)), SelectionMonitor::key(MailAccess::message(d)));
}

TEST(SelectionMonitor, LabelsNeverShowTheMessage) {
    // The accents are separate combining characters. The digest must come from the UTF-8 bytes as
    // they stand, since composing the letters first would give another hash.
    const QString id = QStringLiteral("re\u0301sume\u0301-4102@contoso.example");
    const QString expectedDigest = Sha256::hexDigest(id.toUtf8()).left(8);
    // The digest is the first 8 hex digits of the SHA-256, enough to tell messages apart in a log
    // without showing the ID.
    EXPECT_EQ(SelectionMonitor::digest(id), expectedDigest);
    EXPECT_EQ(SelectionMonitor::label(MailAccess::message(message(id))),
              "Message selected, Message-ID digest " + expectedDigest);
    SelectedMessage noID = message("x");
    // An empty ID and an unreadable one get the same label, although their keys differ from that
    // of a known ID.
    noID.messageID = Field<QString>::empty();
    EXPECT_EQ(SelectionMonitor::label(MailAccess::message(noID)), "Message selected, NO Message-ID");
    noID.messageID = Field<QString>::unavailable(-1728);
    EXPECT_EQ(SelectionMonitor::label(MailAccess::message(noID)), "Message selected, NO Message-ID");
    EXPECT_EQ(SelectionMonitor::label(MailAccess::multipleSelected(3)), "3 messages selected (ambiguous)");
    EXPECT_EQ(SelectionMonitor::label(MailAccess::failed(-3)), "Failed (code -3)");
    EXPECT_EQ(SelectionMonitor::label(MailAccess::permissionDenied()), "Automation permission denied");
    EXPECT_EQ(SelectionMonitor::label(MailAccess::timedOut()), "Mail Stand-in timed out");
    EXPECT_EQ(SelectionMonitor::label(MailAccess::noSelection()), "No selection");
}

TEST(SelectionMonitor, LogKeepsTheNewestFifty) {
    MonitorFixture f;
    // The counts run from 2 to 52. The 51st entry pushes out the oldest, so 52 stands at the front
    // with second 50 and 3 at the back.
    for (int i = 0; i < 51; ++i) f.poll(reading(MailAccess::multipleSelected(i + 2), 0, i));
    ASSERT_EQ(f.monitor.changeLog().size(), 50);
    EXPECT_EQ(f.monitor.changeLog().front().summary, "52 messages selected (ambiguous)");
    EXPECT_EQ(f.monitor.changeLog().back().summary, "3 messages selected (ambiguous)");
    EXPECT_EQ(f.monitor.changeLog().front().at, Clock::WallTime(std::chrono::seconds(1'700'000'050)));
    EXPECT_NE(f.monitor.changeLog()[0].id, f.monitor.changeLog()[1].id);
}

TEST(SelectionMonitor, StaleReadingsAreDropped) {
    MonitorFixture f;
    auto gate = std::make_shared<test::Gate>();
    // With one gate queued, only the first poll is held back; the second one finds the queue empty
    // and finishes first.
    f.source->gates = {gate};
    f.source->readings = {reading(MailAccess::message(message("old@x"))), reading(MailAccess::noSelection())};
    auto older = f.monitor.pollOnce();
    EXPECT_TRUE(f.monitor.pollStartedAt().has_value());
    EXPECT_TRUE(QCoro::waitFor(f.monitor.pollOnce()));
    gate->open();
    // A newer poll has already delivered, so the older result is refused: it neither replaces
    // current() nor reaches the log.
    EXPECT_FALSE(QCoro::waitFor(older));
    EXPECT_EQ(f.monitor.staleDropped(), 1);
    EXPECT_EQ(f.monitor.current()->access, MailAccess::noSelection());
    EXPECT_EQ(f.monitor.changeLog().size(), 1);

    auto gate2 = std::make_shared<test::Gate>();
    f.source->gates = {gate2};
    f.source->readings = {reading(MailAccess::message(message("late@x")))};
    auto inFlight = f.monitor.pollOnce();
    // Stopping also makes the poll under way stale, even though no newer poll has replaced it.
    f.monitor.stop();
    EXPECT_FALSE(f.monitor.pollStartedAt().has_value());
    gate2->open();
    EXPECT_FALSE(QCoro::waitFor(inFlight));
    EXPECT_EQ(f.monitor.staleDropped(), 2);
    EXPECT_EQ(f.announced.size(), 1u);
}

TEST(SelectionMonitor, LoopStartStopAndPollNow) {
    MonitorFixture f;
    f.monitor.setIncludeContentProbe(true);
    f.monitor.pollNow();  // stopped: only marks activity
    EXPECT_TRUE(f.monitor.lastActivity().has_value());
    EXPECT_EQ(f.source->observed, 0);
    EXPECT_EQ(f.source->nudges, 0);

    f.monitor.start(std::chrono::nanoseconds(10s));
    f.monitor.start(std::chrono::nanoseconds(1ms));  // already running: ignored
    EXPECT_TRUE(f.monitor.isPolling());
    // The first poll comes at once, not after the first pause, or this would have to wait ten
    // seconds.
    ASSERT_TRUE(test::spinUntil([&] { return f.monitor.polls() == 1; }));
    EXPECT_TRUE(f.source->lastContent);
    f.monitor.pollNow();  // ends the 10-second pause at once
    EXPECT_EQ(f.source->nudges, 1);
    // The limit must stay below the ten-second pause, or the second poll could come from the loop
    // itself rather than from pollNow().
    ASSERT_TRUE(test::spinUntil([&] { return f.monitor.polls() == 2; }, 3000));

    f.monitor.stop();
    EXPECT_FALSE(f.monitor.isPolling());
    f.source->fallback = reading(MailAccess::noSelection(), 0.7);
    int paces = 0;
    const int before = f.monitor.polls();
    // This form of start() asks for the length of the pause each time instead of fixing it once.
    // Five polls have four pauses between them, hence at least 4 calls.
    f.monitor.start([&] {
        ++paces;
        return std::chrono::nanoseconds(1ms);
    });
    ASSERT_TRUE(test::spinUntil([&] { return f.monitor.polls() >= before + 5; }));
    f.monitor.stop();
    const int polls = f.monitor.polls();
    QCoreApplication::processEvents();
    // The condition never holds, so this just runs the event loop for a while, giving a loop that
    // had not really stopped the chance to poll again.
    test::spinUntil([] { return false; }, 30);
    EXPECT_EQ(f.monitor.polls(), polls);
    EXPECT_GE(paces, 4);
    EXPECT_DOUBLE_EQ(f.monitor.maxLatency(), 0.7);
    EXPECT_EQ(f.announced.size(), 1u);  // the same "no selection" throughout, also across restarts
}

TEST(SelectionMonitor, MonitorGoneWhileReadingIsHarmless) {
    auto source = std::make_shared<FakeSource>();
    auto gate = std::make_shared<test::Gate>();
    // Both entries are the same gate, so it does not matter which poll takes which, and one open()
    // releases both.
    source->gates = {gate, gate};  // the loop's poll and ours
    // The task lives outside the block, so it outlasts the monitor and can be waited on
    // afterwards.
    std::optional<QCoro::Task<bool>> poll;
    {
        SelectionMonitor monitor(source);
        monitor.start(std::chrono::nanoseconds(1ms));
        poll.emplace(monitor.pollOnce());
    }
    // The polls resume only now, when the monitor is gone. They must notice that and give false
    // without touching its members.
    gate->open();
    EXPECT_FALSE(QCoro::waitFor(*poll));
}

TEST(SelectionMonitor, PermissionRequestOfOtherSourcesGivesNothing) {
    MonitorFixture f;
    EXPECT_EQ(QCoro::waitFor(f.monitor.requestPermission()), std::nullopt);
    // The lambda captures nothing, so its coroutine does not depend on the closure object still
    // being there.
    SelectionMonitor custom(f.source, []() -> QCoro::Task<std::optional<MailAccess>> {
        co_return MailAccess::permissionDenied();
    });
    EXPECT_EQ(QCoro::waitFor(custom.requestPermission()), MailAccess::permissionDenied());
}
