/*
 * Checks the life of a delete that can be undone: it waits eight seconds, then commits, unless an
 * undo, an early commit or a newer delete ends the wait first. Time moves only through the manual
 * timers, and the actions write into the log, so its entries and their order show what ran and how
 * often. Coroutines are driven to their end with QCoro::waitFor, except where a test holds a
 * commit open on purpose.
 */
#include "PendingDeleteFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>

#include <qcoro/qcorofuture.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Schedules a delete whose actions log "undo" or "commit" with the name, so a log entry tells
// which delete it belongs to.
struct PendingDeleteTest : test::PendingDeleteFixture {
    void schedule(QUuid id, const QString& name) {
        QCoro::waitFor(
            deletes.schedule(id, name + " deleted", record("undo " + name), record("commit " + name)));
    }
};

const QUuid first = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
const QUuid second = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));

}  // namespace

TEST_F(PendingDeleteTest, CommitsOnceWhenTheWindowEnds) {
    QSignalSpy changes(&deletes, &PendingDelete::pendingChanged);
    schedule(first, "Note");
    EXPECT_EQ(deletes.pending(), (PendingDelete::Pending{first, "Note deleted"}));
    // One millisecond short of the window, so this and the next step pin its length to exactly 8
    // s.
    timers.advance(7999ms);
    EXPECT_TRUE(log.isEmpty());
    timers.advance(1ms);
    EXPECT_EQ(log, QStringList{"commit Note"});
    EXPECT_EQ(deletes.pending(), std::nullopt);
    timers.advance(60s);
    EXPECT_EQ(log, QStringList{"commit Note"});
    // One change when the delete appears and one when it ends; the extra minute adds none.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PendingDeleteTest, ASecondDeleteCommitsTheFirstAndGetsAFreshWindow) {
    schedule(first, "List");
    timers.advance(5s);
    schedule(second, "Tag");
    EXPECT_EQ(log, QStringList{"commit List"});
    EXPECT_EQ(deletes.pending()->id, second);
    // At 12 s the first delete's window would have ended long ago, at 8 s, while the second runs
    // from 5 s to 13 s. Only the next second commits it.
    timers.advance(7s);
    EXPECT_EQ(log, QStringList{"commit List"});
    timers.advance(1s);
    EXPECT_EQ(log, (QStringList{"commit List", "commit Tag"}));
}

// After the first undo, a second undo, the end of the window and commitNow must each find nothing
// to run.
TEST_F(PendingDeleteTest, UndoRunsOnceAndNeverCommits) {
    schedule(first, "Note");
    QCoro::waitFor(deletes.undo());
    QCoro::waitFor(deletes.undo());
    timers.advance(30s);
    QCoro::waitFor(deletes.commitNow());
    EXPECT_EQ(log, QStringList{"undo Note"});
    EXPECT_EQ(deletes.pending(), std::nullopt);
}

TEST_F(PendingDeleteTest, CommitNowCommitsOnceAndIsHarmlessWhenIdle) {
    QCoro::waitFor(deletes.commitNow());
    EXPECT_TRUE(log.isEmpty());
    schedule(first, "Note");
    QCoro::waitFor(deletes.commitNow());
    QCoro::waitFor(deletes.commitNow());
    timers.advance(30s);
    EXPECT_EQ(log, QStringList{"commit Note"});
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(PendingDeleteTest, ADeleteScheduledWhileAnEarlierCommitRunsKeepsItsToast) {
    QPromise<void> storeCall;
    storeCall.start();
    QCoro::waitFor(deletes.schedule(first, "Note deleted", record("undo"),
                                    recordAfter(storeCall.future(), "commit slow")));
    auto committing = deletes.commitNow();  // suspended inside the store call
    // Returns although the first commit is still held open, so scheduling does not wait for it.
    // The commit has already taken its delete, and this one becomes the pending delete.
    QCoro::waitFor(deletes.schedule(second, "Tag deleted", record("undo Tag"), record("commit Tag")));
    timers.advance(8s);  // the timer of the first finds nothing left to commit
    // Lets the older commit go on only now, which is why it is logged after "commit Tag".
    storeCall.finish();
    QCoro::waitFor(committing);
    EXPECT_EQ(log, (QStringList{"commit Tag", "commit slow"}));
    EXPECT_EQ(deletes.pending(), std::nullopt);

    // Same again, but the newer delete still waits when the older commit ends.
    log.clear();
    QPromise<void> again;
    again.start();
    QCoro::waitFor(
        deletes.schedule(first, "Note deleted", record("undo"), recordAfter(again.future(), "commit slow")));
    auto running = deletes.commitNow();
    QCoro::waitFor(deletes.schedule(second, "Tag deleted", record("undo Tag"), record("commit Tag")));
    again.finish();
    QCoro::waitFor(running);
    // The older commit must not clear the pending delete when it ends, since by then that is the
    // newer one.
    EXPECT_EQ(deletes.pending(), (PendingDelete::Pending{second, "Tag deleted"}));
    EXPECT_EQ(log, QStringList{"commit slow"});
}

TEST_F(PendingDeleteTest, AnnouncesThatUndoIsAvailable) {
    schedule(first, "Tag");
    EXPECT_EQ(announcer.texts(), QStringList{"Tag deleted. Undo is available."});
}

TEST_F(PendingDeleteTest, ReleasingTheObjectDoesNotCommit) {
    {
        PendingDelete shortLived(announcer, timers);
        QCoro::waitFor(shortLived.schedule(first, "Note deleted", record("undo"), record("commit")));
    }
    // Runs well past the window after the object is gone; neither of its actions may run.
    timers.advance(30s);
    EXPECT_TRUE(log.isEmpty());
}
