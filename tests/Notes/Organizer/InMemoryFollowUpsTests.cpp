/*
 * Runs each test body twice, first against the database store and then against the in-memory fake,
 * so that tests built on the fake can rely on the same answers. A body sees the two only through
 * the follow-up, reply-watch and thread interfaces. Emails enter through record or watchSent, a
 * lookup by message identity yields their id, and reminders, statuses and pins then hang on that
 * id. Both passes share the fixture's clock, which some bodies move forward, so expected times are
 * read from the clock as the body runs.
 */
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"

#include "OrganizerStoreFixture.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// The fake answers follow-up and reply-watch calls as the store does.
class InMemoryFollowUpsMatchStore : public OrganizerStoreTest {
protected:
    // Built on the fixture's clock, so clock.advance moves the fake's time and its delivery stamps
    // can be compared with clock.nowMilliseconds().
    InMemoryOrganizer fake{clock};
    const CompanyIdentity acme{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt};

    // The store goes first, so any time the check lets pass has already passed when the fake's
    // turn comes. A failed ASSERT inside the check returns from the check alone, and the fake is
    // still tried.
    template <typename Check>
    void onBoth(Check check) {
        {
            // The inner block ends this trace before the fake runs, so a failure names just one of
            // the two.
            SCOPED_TRACE("store");
            check(static_cast<EmailFollowUpServing&>(*store), static_cast<ReplyWatchServing&>(*store),
                  static_cast<ThreadServing&>(*store));
        }
        SCOPED_TRACE("fake");
        check(static_cast<EmailFollowUpServing&>(fake), static_cast<ReplyWatchServing&>(fake),
              static_cast<ThreadServing&>(fake));
    }
};

TEST_F(InMemoryFollowUpsMatchStore, RemindersStatusesAndPins) {
    onBoth([&](EmailFollowUpServing& followUps, ReplyWatchServing&, ThreadServing& threads) {
        // Recording the mails creates the references that the lookups below dereference without a
        // test.
        threads.record(rfc(QStringLiteral("a")), label(QStringLiteral("A"), 1000), acme, {});
        threads.record(rfc(QStringLiteral("b")), label(QStringLiteral("B"), 2000), acme, {});
        const QUuid a = *followUps.findEmailReference(rfc(QStringLiteral("a")).primary);
        const QUuid b = *followUps.findEmailReference(rfc(QStringLiteral("b")).primary);
        EXPECT_EQ(followUps.findEmailReference(rfc(QStringLiteral("none")).primary), std::nullopt);
        // The id belongs to no email, so the reminder is refused instead of creating a row.
        EXPECT_ORGANIZER_ERROR(followUps.setEmailReminder(followUpTimeFromSeconds(1), QUuid::createUuid()),
                               notFound);
        EXPECT_ORGANIZER_ERROR(followUps.setEmailStatus(TrackerStatus::open, QStringLiteral("x"), a),
                               invalidDueDate);

        followUps.setEmailReminder(followUpTimeFromSeconds(500), a);
        followUps.setEmailReminder(followUpTimeFromSeconds(100), b);
        // Snoozing b to 100, the time it is already set for, is refused, while 900 is accepted.
        EXPECT_ORGANIZER_ERROR(followUps.snoozeEmailReminder(b, followUpTimeFromSeconds(100)),
                               invalidReminderTime);
        followUps.snoozeEmailReminder(b, followUpTimeFromSeconds(900));
        // A delivery counts only if its time is still the one the reminder stands at. b was
        // snoozed from 100 to 900, so its pair is stale; a still stands at 500, which makes the
        // count 1.
        EXPECT_EQ(followUps.markEmailRemindersDelivered(
                      {{b, followUpTimeFromSeconds(100)}, {a, followUpTimeFromSeconds(500)}}),
                  1);
        followUps.setEmailStatus(TrackerStatus::done, QStringLiteral("2026-02-03"), b);
        // The order follows the time in effect: a at 500 comes before b, whose snooze to 900
        // outweighs its first time of 100. Being done does not take b out of this list.
        const auto reminders = followUps.emailReminders();
        ASSERT_EQ(reminders.size(), 2u);
        EXPECT_EQ(reminders[0].emailID, a);
        EXPECT_EQ(reminders[0].schedule.status, TrackerStatus::open);
        // Delivery is stamped in whole seconds, hence the integer division of the clock's
        // milliseconds.
        EXPECT_EQ(reminders[0].schedule.deliveredAt, followUpTimeFromSeconds(clock.nowMilliseconds() / 1000));
        EXPECT_EQ(reminders[1].schedule.snoozedUntil, followUpTimeFromSeconds(900));
        EXPECT_EQ(reminders[1].schedule.dueOn, QStringLiteral("2026-02-03"));
        EXPECT_EQ(followUps.emailDueDay(b), QStringLiteral("2026-02-03"));

        followUps.setPinned(true, a);
        // The second between the two pins gives them different times, so b, pinned last, must come
        // first.
        clock.advance(1s);
        followUps.setPinned(true, b);
        const auto pinned = followUps.pinnedEmails();
        ASSERT_EQ(pinned.size(), 2u);
        EXPECT_EQ(pinned[0].id, b);
        // Without its reminder a is no longer followed, although it is still pinned. b stays
        // despite being done, and its remindAt shows the snoozed time, not the first one.
        followUps.setEmailReminder(std::nullopt, a);
        const auto followed = followUps.followedEmails();
        ASSERT_EQ(followed.size(), 1u);
        EXPECT_EQ(followed[0].id, b);
        EXPECT_EQ(followed[0].remindAt, wallTimeFromSeconds(900));
    });
}

// Read for a delivery pass: every due reminder still to be shown, then the next ones, so
// the pass plans as over every reminder.
TEST_F(InMemoryFollowUpsMatchStore, UnshownRemindersPlanAsEveryReminderDoes) {
    onBoth([&](EmailFollowUpServing& followUps, ReplyWatchServing&, ThreadServing& threads) {
        // Cut to whole seconds so that the offsets in milliseconds below are exact distances from
        // the reminder times.
        const std::int64_t base = clock.nowMilliseconds() / 1000;
        std::vector<QUuid> ids;
        // Spreads the reminders around the present, from base - 200 seconds for i = 0 in steps of
        // ten, and mixes delivered, done, snoozed and waiting ones so that each filter has
        // something to drop or keep.
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("m%1").arg(i);
            threads.record(rfc(name), label(QStringLiteral("S%1").arg(i), 1000 + i), acme, {});
            const QUuid id = *followUps.findEmailReference(rfc(name).primary);
            ids.push_back(id);
            // Every eighth shares the time of the one before: ties go by id.
            const FollowUpTime at = followUpTimeFromSeconds(base + 10 * ((i % 8 == 7 ? i - 1 : i) - 20));
            followUps.setEmailReminder(at, id);
            if (i % 4 == 1) followUps.markEmailRemindersDelivered({{id, at}});
            if (i % 4 == 2) followUps.setEmailStatus(TrackerStatus::done, std::nullopt, id);
            if (i % 4 == 3) followUps.snoozeEmailReminder(id, at + 25s);
            // Comes after the done step on purpose of order: 10 and 30 are first set done and then
            // waiting, so they count as unshown again.
            if (i % 5 == 0)
                followUps.setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-02-03"), id);
        }
        // Read once; the loops below change nothing, so this full list serves as the reference for
        // each query.
        const auto all = followUps.emailReminders();
        const auto schedules = [](const std::vector<EmailReminderRecord>& records) {
            std::vector<FollowUpReminderRecord> out;
            for (const auto& record : records) out.push_back(record.schedule);
            return out;
        };
        // The first time lies before all reminders, so just the upcoming ones may come back; the
        // last lies after all of them, snoozes included, so everything unshown is due. The others
        // fall in between, 700 ms inside a second.
        for (const std::int64_t ms : {-300'000, -5'000, 700, 105'000, 1'000'000}) {
            const FollowUpTime now = followUpTimeFromMilliseconds(base * 1000 + ms);
            for (const int upcoming : {0, 1, 3}) {
                std::vector<EmailReminderRecord> expected;
                // Counts down the reminders after now that may still be taken. With upcoming = 1
                // the first later one passes and the second ends the loop; with 0 the first
                // already ends it.
                int later = upcoming;
                for (const auto& record : all) {
                    const auto& r = record.schedule;
                    // Shown means delivered at or after the time in effect. A delivery stamped
                    // base for a reminder due at base + 10 would leave it in the list.
                    if ((r.deliveredAt && *r.deliveredAt >= r.effectiveAt()) ||
                        r.status == TrackerStatus::done)
                        continue;
                    // Stopping here instead of skipping relies on the full list being ordered by
                    // effective time. A reminder exactly at now counts as due.
                    if (r.effectiveAt() > now && later-- <= 0) break;
                    expected.push_back(record);
                }
                EXPECT_EQ(followUps.unshownEmailReminders(now, upcoming), expected) << ms << " " << upcoming;
            }
            // One upcoming reminder beside the due ones must be enough for the same plan as the
            // full list gives.
            EXPECT_EQ(FollowUpSchedule::plan(schedules(followUps.unshownEmailReminders(now, 1)), now),
                      FollowUpSchedule::plan(schedules(all), now))
                << ms;
        }

        // Picks a waiting, a snoozed and a done reminder: the single lookup finds the done one
        // too, though the unshown query leaves it out.
        for (const int i : {0, 3, 6}) {
            const auto one = followUps.emailReminder(ids[i]);
            ASSERT_TRUE(one);
            EXPECT_EQ(*one, *std::find_if(all.begin(), all.end(),
                                          [&](const auto& r) { return r.emailID == ids[i]; }));
        }
        followUps.setEmailReminder(std::nullopt, ids[1]);
        EXPECT_EQ(followUps.emailReminder(ids[1]), std::nullopt);
        EXPECT_EQ(followUps.emailReminder(QUuid::createUuid()), std::nullopt);
        EXPECT_EQ(followUps.emailSubject(ids[5]), QStringLiteral("S5"));
        EXPECT_EQ(followUps.emailSubject(QUuid::createUuid()), std::nullopt);
    });
}

TEST_F(InMemoryFollowUpsMatchStore, ReplyWaits) {
    onBoth([&](EmailFollowUpServing& followUps, ReplyWatchServing& watch, ThreadServing& threads) {
        threads.record(rfc(QStringLiteral("seed")), label(QStringLiteral("Seed")), acme, {});
        // The first watch of a sent mail reports true; repeating it reports false and adds no
        // second wait, as the single clear below shows.
        EXPECT_TRUE(watch.watchSent(rfc(QStringLiteral("sent")), label(QStringLiteral("Offer"), 1000), acme));
        EXPECT_FALSE(
            watch.watchSent(rfc(QStringLiteral("sent")), label(QStringLiteral("Offer"), 1000), acme));
        // The cutoff is exclusive: a mail dated 1000 ms survives a cutoff of 1000 and is cleared
        // by 1001.
        EXPECT_EQ(watch.clearWaiting(acme.key, wallTimeFromMilliseconds(1000)), 0);
        EXPECT_EQ(watch.clearWaiting(acme.key, wallTimeFromMilliseconds(1001)), 1);

        threads.record(rfc(QStringLiteral("asked")), label(QStringLiteral("Interview"), 1000), acme, {});
        const QUuid asked = *followUps.findEmailReference(rfc(QStringLiteral("asked")).primary);
        followUps.setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-01-01"), asked);
        followUps.setEmailReminder(followUpTimeFromSeconds(4'000'000'000), asked);
        // Taken before the clock moves, so it equals the moment the wait was set. A reply at that
        // same instant must not end the wait, one a second later does.
        const auto since = clock.now();
        clock.advance(1s);
        // The subject fits and the time is late enough, so the lacking company key alone keeps the
        // wait alive.
        EXPECT_EQ(watch.endWaitOnReply(QStringLiteral("Re: Interview"), std::nullopt, clock.now()), 0);
        EXPECT_EQ(watch.endWaitOnReply(QStringLiteral("Re: Interview"), acme.key, since), 0);
        // The reply prefix and letter case do not matter when subjects are compared.
        EXPECT_EQ(watch.endWaitOnReply(QStringLiteral("RE: interview"), acme.key, clock.now()), 1);
        // Ending the wait takes the due day and the reminder with it, even one set far ahead.
        EXPECT_EQ(followUps.emailDueDay(asked), std::nullopt);
        EXPECT_TRUE(followUps.emailReminders().empty());
    });
}

}  // namespace
}  // namespace vantel::test
