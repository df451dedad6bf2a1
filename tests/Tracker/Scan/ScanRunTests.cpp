/*
 * Drives whole scanner runs from start to finish, pause or stop, and checks the states shown and
 * the preferences left behind. Most runs use sleeps that end at once, so start() and resume()
 * return with the run over; anything that must happen in the middle is done from a hook of the
 * fake mail client or filer. Two tests use hand-driven timers instead, because they need a run
 * that is still suspended. The stored scan start and resume end form a pair that carries a paused
 * run over to a new scanner, so many tests check whether it was kept or removed.
 */
#include "Doubles/ManualTimers.h"
#include "ScanFakes.h"

#include "Mail/ScanError.h"
#include "Notes/Organizer/EmailText.h"
#include "Support/Timers.h"
#include "Tracker/Recognition/InternshipRules.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace vantel::test;

namespace {

const std::int64_t oneDay = 86400;

// Leaves the message ID empty, so the fake reports the full subject as the ID.
FakeMessage runJob(std::int64_t date, const QString& subject) {
    return {date, "Your application for " + subject};
}

// The filed IDs are subjects only because the messages in these tests carry no ID of their own.
QStringList filedSubjects(const ScanFixture& f) {
    return f.filer.filedIDs;
}

}  // namespace

// The other tests rely on "Your application for" being a candidate and "Lunch" not being one. If
// the rules change, this test shows the cause before the run tests fail for no visible reason.
TEST(InboxScan, TheFixtureSubjectsPassThePreCheck) {
    EXPECT_TRUE(
        InternshipRules::mightBeApplication(EmailText{"Your application for A", "x <a@acme.com>", {}, {}}));
    EXPECT_FALSE(InternshipRules::mightBeApplication(EmailText{"Lunch on Friday", "x <a@acme.com>", {}, {}}));
}

// With nothing to read, the run still passes through counting and scanning, and its end time is
// stored.
TEST(InboxScan, ARunWithoutMailboxesFinishesAndStoresItsEnd) {
    ScanFixture f;
    QList<ScanState> seen;
    QObject::connect(f.scanner.get(), &InboxScanner::stateChanged, [&] { seen.append(f.scanner->state()); });
    f.start();
    EXPECT_EQ(seen,
              (QList<ScanState>{ScanState::counting(), ScanState::scanning(0, 0), ScanState::finished(0)}));
    EXPECT_EQ(f.preferences->lastScanEnd(), stored(f.now()));
    // Both halves of the resume point must be gone, or the next launch would come up paused.
    EXPECT_FALSE(f.preferences->scanStart());
    EXPECT_FALSE(f.preferences->scanResumeEnd());
    EXPECT_TRUE(f.preferences->scanOfferAnswered());
    EXPECT_EQ(f.preferences->readingConsent(), ReadingConsent::allowed);
}

// Only a complete pair counts as a paused run; either half alone starts idle.
TEST(InboxScan, LaunchStateFollowsTheStoredResumePoint) {
    const struct {
        bool start, end;
        ScanState expected;
    } cases[] = {{true, true, ScanState::paused()},
                 {true, false, ScanState::idle()},
                 {false, true, ScanState::idle()},
                 {false, false, ScanState::idle()}};
    for (const auto& c : cases) {
        ScanFixture f;
        if (c.start) f.preferences->setScanStart(stored(100));
        if (c.end) f.preferences->setScanResumeEnd(stored(100));
        // The fixture has already built a scanner, and the launch state comes from what is stored
        // at construction, so a new one is needed after the preferences are set.
        f.open();
        EXPECT_EQ(f.scanner->state(), c.expected) << c.start << c.end;
    }
}

// Goes through the controls in the idle, finished and paused states. The resume point is planted
// by hand each time, since no interrupted run exists here to leave one.
TEST(InboxScan, ControlsOutsideARunActOnlyWhereTheyShould) {
    ScanFixture f;
    f.scanner->pause();  // idle: nothing
    EXPECT_FALSE(f.scanner->isStopping());
    f.start();
    f.preferences->setScanStart(stored(5));
    f.preferences->setScanResumeEnd(stored(5));
    f.scanner->stop();  // finished, not running: idle and the resume point removed
    EXPECT_EQ(f.scanner->state(), ScanState::idle());
    EXPECT_FALSE(f.preferences->scanStart());

    // Paused with its resume point gone: resume does nothing.
    f.preferences->setScanStart(stored(5));
    f.preferences->setScanResumeEnd(stored(5));
    f.open();
    f.mail->log.clear();
    // Removed after the scanner was opened, so it still shows paused but has no window to continue
    // with.
    f.preferences->setScanResumeEnd(std::nullopt);
    f.resume();
    EXPECT_EQ(f.scanner->state(), ScanState::paused());
    EXPECT_TRUE(f.mail->log.isEmpty());

    // Consent withdrawn: resume stops instead.
    f.preferences->setScanResumeEnd(stored(5));
    // The resume point is back, so withdrawn consent is the only thing that can keep this resume
    // from running.
    f.preferences->setReadingConsent(ReadingConsent::declined);
    f.resume();
    EXPECT_EQ(f.scanner->state(), ScanState::idle());
    EXPECT_FALSE(f.preferences->scanStart());
    EXPECT_TRUE(f.mail->log.isEmpty());
}

// The second start asks for another range from inside the first run's listing. The stored range
// must stay at one year, and the first run must finish normally.
TEST(InboxScan, StartDuringARunChangesNothing) {
    ScanFixture f;
    f.mail->add(inboxOf("a"), runJob(f.now() - oneDay, "A"));
    bool tried = false;
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op != FakeMail::Op::listing || tried) return;
        tried = true;
        // This has to return without waiting for the running scan, which is itself held up until
        // this hook returns.
        QCoro::waitFor(f.scanner->start(ScanRange(2, ScanUnit::days, true)));
    };
    f.start();
    EXPECT_TRUE(tried);
    EXPECT_EQ(f.preferences->scanRange(), ScanRange(1, ScanUnit::years, false));
    EXPECT_EQ(f.scanner->state(), ScanState::finished(1));
}

// The window includes its lower end and excludes the scan start. Of the messages added, "too old"
// misses it by one second, "at the start" lies on the open end, the undated one has no place in
// it, and Lunch fails the pre-check.
TEST(InboxScan, WindowBoundsUndatedMessagesAndSentSenders) {
    ScanFixture f;
    const std::int64_t now = f.now();
    // Calendar months in UTC, not a fixed number of days. It counts back from now + 1 because the
    // clock is advanced by one second before the scan starts.
    const std::int64_t lower =
        QDateTime::fromSecsSinceEpoch(now + 1, Qt::UTC).addMonths(-3).toSecsSinceEpoch();
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, runJob(lower - 1, "too old"));
    f.mail->add(inbox, runJob(lower, "at the lower end"));
    f.mail->add(inbox, {std::nullopt, "Your application for undated"});
    f.mail->add(inbox, {now - 5, "Lunch on Friday"});
    f.mail->add(sentOf("a"),
                {now - 10, "Your application for sent", "Me <me@bulk-mailer-that-is-ignored.edu>"});
    f.clock.advance(seconds(1));  // a message at the scan start lies at the window's open end
    f.mail->add(inbox, runJob(f.now(), "at the start"));
    f.start(ScanRange(3, ScanUnit::months, false));
    // Kept: the lower end and the sent message, whose sender plays no part.
    EXPECT_EQ(filedSubjects(f),
              (QStringList{"Your application for sent", "Your application for at the lower end"}));

    // With everything selected, the three months no longer limit the scan: a message from second 1
    // and an undated one are both filed.
    ScanFixture all;
    all.mail->add(inboxOf("a"), {std::nullopt, "Your application for undated"});
    all.mail->add(inboxOf("a"), runJob(1, "ancient"));
    all.start(ScanRange(3, ScanUnit::months, true));
    EXPECT_EQ(filedSubjects(all),
              (QStringList{"Your application for ancient", "Your application for undated"}));
}

// Each kind of failure ends the run as paused with its own text. An exception that isn't a
// ScanError is caught too, and gives the same text as an unusable answer.
TEST(InboxScan, MailFailuresPauseWithTheirReasonAndKeepTheResumePoint) {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { throw ScanError::mailNotRunning(); }, "Mail Stand-in isn't open"},
        {[] { throw ScanError::permissionDenied(); }, "Vantel can't control Mail Stand-in"},
        {[] { throw ScanError::timedOut(); }, "Mail Stand-in is busy"},
        {[] { throw ScanError::failed(ScanError::unusableAnswer); }, "Mail Stand-in didn't answer"},
        {[] { throw std::runtime_error("cancelled"); }, "Mail Stand-in didn't answer"},
    };
    for (const auto& [failure, reason] : cases) {
        ScanFixture f;
        f.mail->add(inboxOf("a"), runJob(f.now() - oneDay, "A"));
        f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
            // The fingerprint comes before the listing, so no message has been handled and the
            // resume end is still the scan start.
            if (op == FakeMail::Op::fingerprint) failure();
        };
        f.start();
        EXPECT_EQ(f.scanner->state(), ScanState::paused(QString(reason))) << reason;
        EXPECT_EQ(f.resumeEnd(), f.now());
        EXPECT_FALSE(f.scanner->isRunning());
    }
}

// Covers two ways for a listing to fail. A timeout pauses the run, and each resume doubles the
// patience: 1, 2, 4. A mailbox that changed is listed again within the same run, and the run
// pauses after the third try.
TEST(InboxScan, ListingTimeoutsRaisePatienceAndChangesRetryThreeTimes) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, runJob(f.now() - oneDay, "A"));
    f.mail->before = [](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op == FakeMail::Op::listing) throw ScanError::timedOut();
    };
    // Only the first round starts a scan; the later ones resume it, which shows that the raised
    // patience outlasts a pause.
    for (int round = 0; round < 3; ++round) {
        if (round == 0)
            f.start();
        else
            f.resume();
        EXPECT_EQ(f.scanner->state(), ScanState::paused(QString("Mail Stand-in is busy")));
    }
    EXPECT_EQ(f.mail->patiences, (QList<int>{1, 2, 4}));

    ScanFixture g;
    g.mail->add(inbox, runJob(g.now() - oneDay, "A"));
    g.mail->before = [](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op == FakeMail::Op::listing) throw ScanError::changed();
    };
    g.start();
    EXPECT_EQ(g.mail->log.count("listing INBOX"), 3);
    EXPECT_EQ(g.scanner->state(), ScanState::paused(QString("Mail Stand-in is busy")));
}

// All three act while account "a" is being listed. Pausing keeps the resume point; stopping and
// withdrawn consent remove it.
TEST(InboxScan, StopPauseAndWithdrawnConsentDuringTheListing) {
    const struct {
        const char* name;
        std::function<void(ScanFixture&)> act;
        ScanState expected;
        bool keepsResumePoint;
    } cases[] = {
        {"pause", [](ScanFixture& f) { f.scanner->pause(); }, ScanState::paused(), true},
        {"stop", [](ScanFixture& f) { f.scanner->stop(); }, ScanState::idle(), false},
        {"consent", [](ScanFixture& f) { f.preferences->setReadingConsent(ReadingConsent::declined); },
         ScanState::idle(), false},
    };
    for (const auto& c : cases) {
        ScanFixture f;
        f.mail->add(inboxOf("a"), runJob(f.now() - oneDay, "A"));
        f.mail->add(inboxOf("b"), runJob(f.now() - oneDay, "B"));
        f.mail->before = [&](FakeMail::Op op, const ScanMailbox& box, const ListedMessage*) {
            if (op == FakeMail::Op::listing && box.accountID == "a") {
                c.act(f);
                // Pause and stop mark the scanner as stopping at once. Withdrawing consent changes
                // only the preferences, so at this point the scanner is not yet stopping.
                EXPECT_EQ(f.scanner->isStopping(), c.name != std::string("consent")) << c.name;
            }
        };
        f.start();
        EXPECT_EQ(f.scanner->state(), c.expected) << c.name;
        EXPECT_EQ(f.preferences->scanStart().has_value(), c.keepsResumePoint) << c.name;
        EXPECT_FALSE(f.scanner->isStopping()) << c.name;
        // Both mailboxes are named INBOX, so a second entry would mean that the run had gone on to
        // account "b".
        EXPECT_FALSE(f.mail->log.contains("fingerprint INBOX") && f.mail->log.count("fingerprint INBOX") > 1);
        EXPECT_TRUE(f.filer.filedIDs.isEmpty()) << c.name;
    }
}

// The messages are added newest first, which leaves the list in reverse date order, and they are
// still filed from newest to oldest. The pause comes with message 2, so the resumed run files 3
// and 4.
TEST(InboxScan, PauseAndResumeFileEveryCandidateOnce) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    for (int i = 1; i <= 4; ++i) f.mail->add(inbox, runJob(f.now() - i * oneDay, QString::number(i)));
    f.filer.onFile = [&](const ListedMessage& listed) {
        // The pause arrives while message 2 is already being filed. That filing is completed, and
        // the resume end moves to its date, which shuts it out of the resumed run.
        if (listed.subject == "Your application for 2") f.scanner->pause();
    };
    f.start();
    EXPECT_EQ(f.scanner->state(), ScanState::paused());
    EXPECT_EQ(f.resumeEnd(), f.now() - 2 * oneDay);
    f.filer.onFile = {};
    f.open();  // a relaunch over the same data
    EXPECT_EQ(f.scanner->state(), ScanState::paused());
    f.resume();
    // Counts what the resumed run filed, not the two messages from before the relaunch.
    EXPECT_EQ(f.scanner->state(), ScanState::finished(2));
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"Your application for 1", "Your application for 2",
                                             "Your application for 3", "Your application for 4"}));
}

// The log also fixes the order: every mailbox is fingerprinted and listed before the first details
// request, and Lunch is never requested. The fixture counts sleeps without looking at their
// length.
TEST(InboxScan, EveryRequestFollowsAOneSecondPause) {
    ScanFixture f;
    f.mail->add(inboxOf("a"), runJob(f.now() - oneDay, "A"));
    f.mail->add(sentOf("a"), {f.now() - oneDay, "Lunch"});
    f.start();
    EXPECT_EQ(f.mail->log, (QStringList{"mailboxes", "fingerprint INBOX", "listing INBOX", "fingerprint Sent",
                                        "listing Sent", "details Your application for A"}));
    EXPECT_EQ(f.sleeps, f.mail->log.size());
}

// One mailbox that can't be counted makes the whole estimate null, so a partial sum is never
// passed off as the total. Estimating leaves the scanner idle.
TEST(InboxScan, EstimateAddsEveryMailboxOrGivesNone) {
    ScanFixture f;
    EXPECT_EQ(QCoro::waitFor(f.scanner->estimateAll()), 0);
    f.mail->add(inboxOf("a"), runJob(1, "A"));
    f.mail->add(inboxOf("a"), runJob(2, "B"));
    f.mail->add(sentOf("a"), runJob(3, "C"));
    EXPECT_EQ(QCoro::waitFor(f.scanner->estimateAll()), 3);
    f.mail->before = [](FakeMail::Op op, const ScanMailbox& box, const ListedMessage*) {
        if (op == FakeMail::Op::count && box.isSent) throw ScanError::mailNotRunning();
    };
    EXPECT_EQ(QCoro::waitFor(f.scanner->estimateAll()), std::nullopt);
    EXPECT_EQ(f.scanner->state(), ScanState::idle());
}

// The start is requested while a check for new mail is asleep. The state turns to counting at
// once, but the scan itself begins only when the check has ended.
TEST(InboxScan, StartDuringACheckWaitsForItThenScansWithFreshCounts) {
    ScanFixture f;
    ManualTimers timers;
    // With the fixture's usual sleeps, the check would be over before start() could be called.
    f.open(false, InboxScanner::sleepOn(timers));
    f.preferences->setReadingConsent(ReadingConsent::allowed);
    // The check needs an earlier scan to continue from; ten days back puts the one-day-old message
    // after it.
    f.preferences->setLastScanEnd(stored(f.now() - 10 * oneDay));
    f.mail->add(inboxOf("a"), runJob(f.now() - oneDay, "A"));
    auto check = f.scanner->checkNewMail();
    EXPECT_TRUE(f.scanner->isRunning());
    auto start = f.scanner->start(ScanRange{});
    EXPECT_EQ(f.scanner->state(), ScanState::counting());
    // Advances in small steps because each sleep is only set up once the previous one has ended.
    // The limit of 200 steps, ten seconds of timer time, keeps a stuck run from looping forever.
    for (int i = 0; i < 200 && !start.isReady(); ++i) timers.advance(milliseconds(50));
    ASSERT_TRUE(start.isReady());
    EXPECT_TRUE(check.isReady());
    EXPECT_EQ(f.scanner->state(), ScanState::finished(1));
    // One fingerprint belongs to the check and one to the scan, which doesn't reuse the earlier
    // answer.
    EXPECT_EQ(f.mail->log.count("fingerprint INBOX"), 2);
}

TEST(InboxScan, DestroyingTheScannerMidRunEndsTheRunQuietly) {
    ScanFixture f;
    ManualTimers timers;
    f.open(false, InboxScanner::sleepOn(timers));
    f.mail->add(inboxOf("a"), runJob(f.now() - oneDay, "A"));
    auto run = f.scanner->start(ScanRange{});
    // Brings the run part of the way, so that it is suspended in a sleep when the scanner goes.
    timers.advance(seconds(2));
    f.scanner.reset();
    // Lets any remaining sleeps end after the scanner is gone. The run has to finish then without
    // it.
    for (int i = 0; i < 10; ++i) timers.advance(seconds(1));
    EXPECT_TRUE(run.isReady());
    EXPECT_TRUE(f.preferences->scanStart());  // the resume point survives for the next launch
}
