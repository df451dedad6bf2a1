/*
 * Drives the scanner's check for new mail against a fake mailbox, filer and reply watch, with a
 * clock the tests move by hand. A test places mail relative to now, runs a check, then reads the
 * mail log, the filed subjects and the stored last scan end. That stored end is the thread through
 * the tests: a completed check moves it forward, while a failed or stopped one leaves it, so the
 * next check covers the same window again. The later tests follow sent mail and replies into the
 * watch, first with direct answers and then with answers from the event loop.
 */
#include "ScanFakes.h"

#include "Mail/ScanError.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantel;
using namespace vantel::test;

namespace {

// The whole subject comes back in filedIDs, so a job named "A" is expected there as "Your
// application for A".
FakeMessage job(std::int64_t date, const QString& subject) {
    return {date, "Your application for " + subject};
}

// A completed scan an hour ago, then the clock at the check.
struct CheckFixture : ScanFixture {
    // Consent and a last end 3600 seconds back are what a check needs to run, so mail dated now -
    // 60 falls inside its window. The test keeps the value in last to show later that the
    // preference didn't move.
    explicit CheckFixture(bool watching = false) : ScanFixture(watching) {
        preferences->setReadingConsent(ReadingConsent::allowed);
        last = now() - 3600;
        preferences->setLastScanEnd(stored(last));
    }
    std::int64_t last = 0;
};

}  // namespace

TEST(NewMailCheck, DoesNothingBeforeAScanOrWhileOneIsPending) {
    // Each setup spoils one precondition of an otherwise ready fixture. The log has to stay empty,
    // so the check must give up before it even asks for the mailboxes.
    const std::function<void(ScanFixture&)> setups[] = {
        [](ScanFixture& f) { f.preferences->setLastScanEnd(std::nullopt); },
        [](ScanFixture& f) { f.preferences->setScanStart(stored(5)); },
        [](ScanFixture& f) { f.preferences->setReadingConsent(ReadingConsent::declined); },
    };
    for (const auto& setup : setups) {
        CheckFixture f;
        f.mail->add(inboxOf("a"), job(f.now() - 5, "A"));
        setup(f);
        f.check();
        EXPECT_TRUE(f.mail->log.isEmpty());
    }
}

TEST(NewMailCheck, FilesTheWindowAndThenSkipsUnchangedMailboxes) {
    CheckFixture f;
    const ScanMailbox inbox = inboxOf("a");
    // The window leaves out its start and takes in its end: mail dated exactly last is skipped,
    // mail dated exactly now is filed. Neighbouring windows share that boundary second, so a
    // message on it is filed once.
    f.mail->add(inbox, job(f.last, "at the last end"));
    f.mail->add(inbox, job(f.now(), "at the check"));
    QList<ScanState> states;
    QObject::connect(f.scanner.get(), &InboxScanner::stateChanged,
                     [&] { states.append(f.scanner->state()); });
    f.check();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"Your application for at the check"}));
    EXPECT_EQ(f.scanner->filed(), 1);
    // A check raises the filed count without any state change, unlike a full scan.
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(f.preferences->lastScanEnd(), stored(f.now()));

    f.mail->log.clear();
    f.clock.advance(seconds(1800));
    f.check();
    // An unchanged fingerprint spares the listing, yet the window end still moves on by the 1800
    // seconds.
    EXPECT_EQ(f.mail->log, (QStringList{"mailboxes", "fingerprint INBOX"}));
    EXPECT_EQ(f.preferences->lastScanEnd(), stored(f.now()));
}

TEST(NewMailCheck, MailArrivingDuringACheckIsLeftForTheNext) {
    CheckFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, job(f.now() - 60, "A"));
    const std::int64_t checkTime = f.now();
    bool arrived = false;
    // The hook stays set for the second check as well, and the flag keeps it from adding the late
    // mail twice.
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op != FakeMail::Op::fingerprint || arrived) return;
        arrived = true;
        f.clock.advance(seconds(30));
        f.mail->add(inbox, job(f.now(), "late"));
    };
    f.check();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"Your application for A"}));
    // The stored end is the time the check began, not the time it finished. The late mail is dated
    // 30 seconds after it and so falls into the next window, which ends exactly on that mail's
    // date.
    EXPECT_EQ(f.preferences->lastScanEnd(), stored(checkTime));
    f.mail->log.clear();
    f.check();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"Your application for A", "Your application for late"}));
}

TEST(NewMailCheck, MailArrivingDuringAScanIsFoundByTheFirstCheck) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, job(f.now() - 60, "A"));
    bool arrived = false;
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op != FakeMail::Op::fingerprint || arrived) return;
        arrived = true;
        f.clock.advance(seconds(30));
        f.mail->add(inbox, job(f.now(), "late"));
    };
    // The same arrival during a full scan: the first check afterwards must still look into the
    // mailbox, and only the check after that may skip it as unchanged.
    f.start();
    f.mail->before = {};
    f.check();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"Your application for A", "Your application for late"}));
    f.mail->log.clear();
    f.check();
    EXPECT_EQ(f.mail->log, (QStringList{"mailboxes", "fingerprint INBOX"}));
}

TEST(NewMailCheck, AFailedCheckKeepsItsWindowForTheNext) {
    CheckFixture f;
    f.mail->add(inboxOf("a"), job(f.now() - 60, "A"));
    f.mail->before = [](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op == FakeMail::Op::details) throw ScanError::mailNotRunning();
    };
    f.check();
    // The message was listed but its details failed, so moving the end here would lose it for
    // good. With the end kept, the next check files it.
    EXPECT_EQ(f.preferences->lastScanEnd(), stored(f.last));
    EXPECT_FALSE(f.scanner->isRunning());
    f.mail->before = {};
    f.check();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"Your application for A"}));
}

TEST(NewMailCheck, AStopDuringACheckLeavesNoPausingBehind) {
    CheckFixture f;
    f.mail->add(inboxOf("a"), job(f.now() - 60, "A"));
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        // The stop comes from inside the check, between fingerprint and details. The check must
        // clear the stopping flag itself on its way out, and must not count the window as done.
        if (op == FakeMail::Op::listing) f.scanner->stop();
    };
    f.check();
    EXPECT_FALSE(f.scanner->isStopping());
    EXPECT_EQ(f.preferences->lastScanEnd(), stored(f.last));

    f.scanner->pause();  // nothing runs: nothing to pause
    f.mail->before = {};
    bool stoppingSeen = false;
    QObject::connect(f.scanner.get(), &InboxScanner::stoppingChanged, [&] { stoppingSeen = true; });
    // A pause request remembered from the idle scanner would show here, as a stoppingChanged
    // signal or a scan that doesn't finish.
    f.start();
    EXPECT_FALSE(stoppingSeen);
    EXPECT_EQ(f.scanner->state(), ScanState::finished(1));
}

TEST(ReplyWatching, IsOffWithoutAStoreOrWithThePreferenceOff) {
    for (const bool store : {false, true}) {
        // Each round lacks exactly one condition: first no store with the preference on, then a
        // store with the preference off.
        CheckFixture f(store);
        f.preferences->setWatchReplies(!store);
        f.mail->add(sentOf("a"), {f.now() - 60, "Hello", "Me <me@mine.com>", {}, {"acme.com"}});
        f.check();
        EXPECT_FALSE(f.mail->log.contains("details Hello"));
        EXPECT_TRUE(f.watch.calls.isEmpty());
    }
}

TEST(ReplyWatching, ChoosesTheOutsideRecipientAndEndsWaitsFromInboxMail) {
    CheckFixture f(true);
    const ScanMailbox sent = sentOf("a");
    const auto t = f.now() - 600;
    // Each sent message tries one rule. A free mail domain alone gives no call, the sender's own
    // mine.com is passed over for acme.com, the same mine.com counts as outside when no sender is
    // known, and a malformed message ID drops the message.
    f.mail->add(sent, {t, "Free only", "Me <me@mine.com>", "<1@m>", {"gmail.com"}});
    f.mail->add(sent,
                {t + 1, "Colleague and outside", "Me <me@mine.com>", "<2@m>", {"mine.com", "acme.com"}});
    f.mail->add(sent, {t + 2, "No own domain", QString(), "<3@m>", {"mine.com"}});
    f.mail->add(sent, {t + 3, "Bad id", "Me <me@mine.com>", "no brackets <", {"acme.com"}});
    f.mail->add(inboxOf("a"), {t + 10, "Re: Colleague and outside", "HR <hr@acme.com>"});
    f.mail->add(inboxOf("a"), {std::nullopt, "Undated", "HR <hr@acme.com>"});
    // Sent mail is handled before the inbox, so a wait that begins in this check can also end in
    // it. The undated inbox message leads to no call.
    f.check();
    // Newest first: the message without an own domain takes its first non-free recipient.
    EXPECT_EQ(f.watch.calls,
              (QStringList{"sent No own domain mine.com 3@m", "sent Colleague and outside acme.com 2@m",
                           "clear acme.com", "reply Re: Colleague and outside acme.com"}));
}

TEST(ReplyWatching, ReadsOnlyTheFiftyNewestSentAndStopsAtATimeout) {
    const ScanMailbox sent = sentOf("a");
    CheckFixture g(true);
    // The messages are one second apart with s59 the newest, so the fifty newest are s59 down to
    // s10 and s9 is the first one left out.
    for (int i = 0; i < 60; ++i)
        g.mail->add(sent, {g.now() - 1000 + i, QString("s%1").arg(i), "Me <me@mine.com>", {}, {"acme.com"}});
    g.mail->add(inboxOf("a"), {g.now() - 5, "News", "HR <hr@acme.com>"});
    g.check();
    EXPECT_EQ(g.mail->log.filter("details").size(), 50);
    EXPECT_FALSE(g.mail->log.contains("details s9"));
    EXPECT_TRUE(g.mail->log.contains("details s10"));

    CheckFixture h(true);
    for (int i = 0; i < 5; ++i)
        h.mail->add(sent, {h.now() - 100 + i, QString("s%1").arg(i), "Me <me@mine.com>", {}, {"acme.com"}});
    h.mail->add(inboxOf("a"), {h.now() - 5, "News", "HR <hr@acme.com>"});
    int reads = 0;
    h.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        // Reading goes from the newest down: s4 and s3 reach the watch, s2 times out, and s1 and
        // s0 are not recorded. The timeout also ends the check before the inbox message clears
        // anything, and the window stays open.
        if (op == FakeMail::Op::details && ++reads == 3) throw ScanError::timedOut();
    };
    h.check();
    EXPECT_EQ(h.watch.calls.size(), 2);
    EXPECT_FALSE(h.watch.calls.join(",").contains("clear"));
    EXPECT_EQ(h.preferences->lastScanEnd(), stored(h.last));
}

// The store answers from its own thread in the app: here each call answers from the event
// loop, the first one fails, and the scanner may go away while one is out.
TEST(ReplyWatching, AwaitsTheStoreSkipsAFailedCallAndSurvivesBeingDestroyedMeanwhile) {
    // Builds a store whose future is still unfinished when the scanner receives it, which forces a
    // real suspension. The watch and the counter are held by reference and must be alive whenever
    // a call is made.
    const auto deferred = [](FakeWatch& watch, int& calls) -> ServiceCalls<ReplyWatchServing> {
        return [&watch, &calls](std::function<void(ReplyWatchServing&)> body) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            const bool fails = ++calls == 1;
            // The timer shares ownership of the promise and isn't tied to the scanner, so the
            // answer still arrives after the scanner is gone.
            QTimer::singleShot(0, [&watch, body = std::move(body), promise, fails] {
                try {
                    if (fails) throw std::runtime_error("busy");
                    body(watch);
                } catch (...) {
                    // The exception has to be set before finish, because a finished promise
                    // ignores it.
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
            return promise->future();
        };
    };
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "kept");
        CheckFixture f;
        int calls = 0;
        f.scanner = std::make_unique<InboxScanner>(
            f.mail, f.filer, *f.preferences, f.clock, QTimeZone("UTC"),
            [](std::chrono::nanoseconds) -> QCoro::Task<void> { co_return; }, deferred(f.watch, calls));
        const auto t = f.now() - 600;
        f.mail->add(sentOf("a"), {t, "First", "Me <me@mine.com>", "<1@m>", {"acme.com"}});
        f.mail->add(sentOf("a"), {t + 1, "Second", "Me <me@mine.com>", "<2@m>", {"acme.com"}});
        f.mail->add(inboxOf("a"), {t + 10, "Re: Second", "HR <hr@acme.com>"});
        auto checking = f.scanner->checkNewMail();
        // The counter rises as the call is handed over, so the loop ends once the check has
        // reached the store.
        if (destroy) {
            while (calls == 0) QCoreApplication::processEvents();
            f.scanner.reset();
        }
        // The task must complete even without its scanner, or this wait would never return.
        QCoro::waitFor(std::move(checking));
        if (destroy) {
            // Only the first call fails, so a second one made after the destruction would show up
            // in the list.
            EXPECT_TRUE(f.watch.calls.isEmpty()) << "nothing after the scanner went";
        } else {
            // The newest sent email's call failed; the rest went on.
            EXPECT_EQ(f.watch.calls, (QStringList{"sent First acme.com 1@m", "clear acme.com",
                                                  "reply Re: Second acme.com"}));
        }
    }
}
