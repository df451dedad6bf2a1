/*
 * Checks how spoken announcements are delayed, replaced and dropped, using hand-driven timers and
 * a recorder in place of real time and real speech. A test schedules a text, moves the clock with
 * advance, and reads what reached the recorder, so every delay is exact and nothing sleeps. The
 * last test covers a separate rule without any clock: which change of an unavailable text is worth
 * announcing.
 */
#include "Appearance/Announcements/DelayedAnnouncement.h"
#include "Appearance/Announcements/UnavailableStateAnnouncement.h"
#include "Doubles/ManualTimers.h"
#include "Doubles/RecordingAnnouncer.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

struct DelayedAnnouncementTest : ::testing::Test {
    ManualTimers timers;
    RecordingAnnouncer announcer;
    // Declared last because it is built from the announcer and the timers, and so it is also
    // destroyed before them.
    DelayedAnnouncement delayed{DelayedAnnouncement::noteWindowDelay, announcer, timers};
};

}  // namespace

TEST(Announcer, PostsAtOnceWithLowPriority) {
    RecordingAnnouncer announcer;
    announcer.post("Saved");
    ASSERT_EQ(announcer.announcements().size(), 1u);
    // No priority was passed, so low is what post uses by default.
    EXPECT_EQ(announcer.announcements()[0], (Announcement{"Saved", AnnouncementPriority::low}));
}

// A is scheduled at 0 ms and B at 200 ms. A would have been due at 400 ms, but at 599 ms nothing
// has been spoken, and B comes at 600 ms, a full 400 ms after its own schedule call.
TEST_F(DelayedAnnouncementTest, NewerTextReplacesPendingOneAndWaitsItsOwnDelay) {
    delayed.schedule("A");
    timers.advance(200ms);
    delayed.schedule("B");
    timers.advance(399ms);
    EXPECT_TRUE(announcer.texts().isEmpty());
    timers.advance(1ms);
    EXPECT_EQ(announcer.texts(), QStringList{"B"});
    // A long further wait shows that the replaced A does not turn up late and B is not repeated.
    timers.advance(10s);
    EXPECT_EQ(announcer.texts(), QStringList{"B"});
}

TEST_F(DelayedAnnouncementTest, CancelWithinTheDelaySpeaksNothingAndSkipsPosted) {
    bool posted = false;
    delayed.schedule("A", [&] { posted = true; });
    // 300 ms is still inside the 400 ms delay, so the cancel has something to stop.
    timers.advance(300ms);
    delayed.cancel();
    timers.advance(1s);
    EXPECT_TRUE(announcer.texts().isEmpty());
    EXPECT_FALSE(posted);
}

TEST_F(DelayedAnnouncementTest, PostedRunsBeforeTheTextIsPostedAndLeavesItIdle) {
    QStringList order;
    // This form takes a function instead of an announcer, which lets both callbacks write into one
    // list and so show their order.
    DelayedAnnouncement withPost(400ms, [&](const QString& text) { order << "post " + text; }, timers);
    withPost.schedule("A", [&] { order << "posted"; });
    EXPECT_TRUE(withPost.isPending());
    timers.advance(400ms);
    EXPECT_EQ(order, (QStringList{"posted", "post A"}));
    EXPECT_FALSE(withPost.isPending());
    withPost.cancel();  // nothing pending: no effect
    EXPECT_EQ(order.size(), 2);
}

TEST_F(DelayedAnnouncementTest, DestroyedWhilePendingNeverSpeaks) {
    {
        // The inner scope destroys the object while its timer is still pending.
        DelayedAnnouncement shortLived(400ms, announcer, timers);
        shortLived.schedule("A");
    }
    timers.advance(1s);
    EXPECT_TRUE(announcer.texts().isEmpty());
    // The destructor must take its timer back; one left behind would fire into a destroyed object.
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(UnavailableStateAnnouncement, AnnouncesOnlyANewNonEmptyText) {
    using std::nullopt;
    struct Case {
        std::optional<QString> previous, next, expected;
    };
    // A text is announced when it is present, not empty and different from the one before. Going
    // to no text, going to an empty text and repeating the same text all stay silent.
    const Case cases[] = {
        {"Waiting for Mail Stand-in", nullopt, nullopt},
        {nullopt, QString(""), nullopt},
        {"Waiting for Mail Stand-in", QString(""), nullopt},
        {"Waiting for Mail Stand-in", "Waiting for Mail Stand-in", nullopt},
        {nullopt, "No message selected", "No message selected"},
        {"Waiting for Mail Stand-in", "No message selected", "No message selected"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(UnavailableStateAnnouncement::message(row.previous, row.next), row.expected)
            << row.previous.value_or("<none>").toStdString() << " -> "
            << row.next.value_or("<none>").toStdString();
}
