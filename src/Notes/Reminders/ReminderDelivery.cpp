/*
 * Runs a loop that posts due reminders, records them as delivered and then sleeps. start() begins
 * it; pass() awaits deliverDue(), reads the store a second time to work out the nap, and sets a
 * timer that calls pass() again. posted_ keeps a later read from posting what was already shown,
 * and unmarked_ carries marks that could not be written to the next pass. deliverDue() and pass()
 * check a QPointer after their awaits, since the object may be destroyed meanwhile.
 */
#include "Notes/Reminders/ReminderDelivery.h"

#include "Notes/Organizer/OrganizerNaming.h"

#include <QPointer>

#include <algorithm>

namespace vantel {

ReminderDelivery::ReminderDelivery(ServiceCalls<EmailFollowUpServing> store, ReminderNotifying& notifier,
                                   const Clock& clock, Timers& timers, QObject* parent)
    : QObject(parent), store_(std::move(store)), notifier_(notifier), clock_(clock), timers_(timers) {}

void ReminderDelivery::start() {
    // Without a store started_ stays false, so nudge() does nothing either.
    if (started_ || !store_) return;
    started_ = true;
    pass();
}

void ReminderDelivery::nudge() {
    if (!started_) return;
    if (passing_) {
        // The running pass reads again before it naps; make sure it does not nap long.
        nudgedDuringPass_ = true;
        return;
    }
    // The pending timer has to go first, or it would start a second pass beside this one.
    nap_.cancel();
    pass();
}

ReminderNotificationText ReminderDelivery::text(const FollowUpSchedule::Delivery& delivery,
                                                const QHash<QUuid, QString>& subjects) {
    if (delivery.kind == FollowUpSchedule::Delivery::Kind::single && !delivery.records.empty()) {
        const QUuid email = delivery.records.front().noteID;
        // The subject says which email; without one the sentence stands alone.
        const QString subject = subjects.value(email).trimmed();
        return {QStringLiteral("Follow-up due"),
                subject.isEmpty() ? QStringLiteral("A follow-up is due.")
                                  : QString::fromUtf8("A follow-up is due on “%1”.").arg(subject),
                email};
    }
    // A summary names no email: three records give "3 follow-ups are due."
    const auto count = delivery.records.size();
    return {QStringLiteral("Follow-ups due"),
            count == 1 ? QStringLiteral("A follow-up is due.")
                       : QString::number(count) + QStringLiteral(" follow-ups are due."),
            std::nullopt};
}

QCoro::Task<QHash<QUuid, QString>> ReminderDelivery::subjects(std::vector<QUuid> emails) {
    QPointer<ReminderDelivery> self(this);
    QHash<QUuid, QString> found;
    for (const QUuid& email : emails) {
        try {
            auto reading = askService(
                store_, [email](EmailFollowUpServing& store) { return store.emailSubject(email); });
            const std::optional<QString> subject = co_await reading;
            if (!self) break;
            // The placeholder subject is left out, so text() falls back to the sentence without a
            // name.
            if (subject && *subject != OrganizerNaming::noSubject()) found.insert(email, *subject);
        } catch (...) {
            // Posted without the subject rather than not at all.
        }
    }
    co_return found;
}

QCoro::Task<std::optional<std::vector<FollowUpReminderRecord>>> ReminderDelivery::read(FollowUpTime now) {
    // The next reminder to come is read for the nap; one posted in this run for a time still
    // ahead (the clock went back) is not it, so one more is read for each such.
    int upcoming = 1;
    // With two posted keys still ahead of now, upcoming is 3: even if both come back from the
    // store, there is room for one that was not posted.
    for (const ReminderDeliveryKey& key : posted_)
        if (key.effectiveAt > now) ++upcoming;
    try {
        // Named before awaiting: GCC 12 frees a temporary of a co_await twice.
        auto reading = askService(store_, [now, upcoming](EmailFollowUpServing& store) {
            return store.unshownEmailReminders(now, upcoming);
        });
        const auto records = co_await reading;
        std::vector<FollowUpReminderRecord> schedules;
        schedules.reserve(records.size());
        for (const EmailReminderRecord& record : records) schedules.push_back(record.schedule);
        co_return schedules;
    } catch (...) {
        // No value means the read failed, which callers tell apart from an empty list.
        co_return std::nullopt;
    }
}

std::vector<FollowUpReminderRecord> ReminderDelivery::unposted(
    std::vector<FollowUpReminderRecord> records) const {
    if (posted_.isEmpty()) return records;
    // The key pairs the note with its effective time, so a reminder moved to another time is not
    // filtered out and can be posted again.
    std::erase_if(records, [this](const FollowUpReminderRecord& record) {
        return posted_.contains({record.noteID, record.effectiveAt()});
    });
    return records;
}

QCoro::Task<int> ReminderDelivery::deliverDue(Clock::WallTime wallNow) {
    QPointer<ReminderDelivery> self(this);
    const FollowUpTime now = followUpTime(wallNow);
    const auto records = co_await read(now);
    if (!self || !records) co_return 0;
    const auto plan = FollowUpSchedule::plan(unposted(*records), now);
    std::vector<ReminderDeliveryKey> fresh;
    if (!plan.deliveries.empty()) {
        // Asked only when there is something to post. When refused, nothing enters posted_, so the
        // same reminders can be planned again in a later pass.
        const bool allowed = co_await notifier_.allowed();
        if (!self) co_return 0;
        if (allowed) {
            std::vector<QUuid> singles;
            for (const FollowUpSchedule::Delivery& delivery : plan.deliveries)
                if (delivery.kind == FollowUpSchedule::Delivery::Kind::single && !delivery.records.empty())
                    singles.push_back(delivery.records.front().noteID);
            QHash<QUuid, QString> titles;
            if (!singles.empty()) {
                titles = co_await subjects(std::move(singles));
                if (!self) co_return 0;
            }
            for (const FollowUpSchedule::Delivery& delivery : plan.deliveries) {
                const bool shown = co_await notifier_.show(text(delivery, titles));
                if (!self) co_return int(fresh.size());
                // One that was not shown stays out of posted_ and can be tried again.
                if (!shown) continue;
                // The count is of reminders, not notifications: a summary covering four records
                // adds four keys.
                for (const FollowUpReminderRecord& record : delivery.records) {
                    const ReminderDeliveryKey key{record.noteID, record.effectiveAt()};
                    fresh.push_back(key);
                    posted_.insert(key);
                    unmarked_.insert(key);
                }
            }
        }
    }
    // Outside the posting branch, so marks left over from an earlier pass are written even when
    // nothing new is due.
    if (!unmarked_.isEmpty()) {
        std::vector<ReminderDeliveryKey> keys(unmarked_.cbegin(), unmarked_.cend());
        try {
            auto marking = askService(store_, [keys](EmailFollowUpServing& store) {
                return store.markEmailRemindersDelivered(keys);
            });
            co_await marking;
            // Only the keys of this snapshot are dropped, and only after the write succeeded.
            if (self)
                for (const ReminderDeliveryKey& key : keys) unmarked_.remove(key);
        } catch (...) {
            // Kept for the next pass; the reminders themselves are not posted again.
        }
    }
    co_return int(fresh.size());
}

QCoro::Task<void> ReminderDelivery::pass() {
    QPointer<ReminderDelivery> self(this);
    // Set before the first await, so a nudge that arrives during the pass sets the flag instead of
    // starting another pass.
    passing_ = true;
    nudgedDuringPass_ = false;
    napLength_.reset();
    co_await deliverDue(clock_.now());
    if (!self) co_return;
    // Stays at 60 seconds when the second read fails.
    std::chrono::milliseconds nap = longestNap;
    const FollowUpTime asked = followUpTime(clock_.now());
    if (const auto records = co_await read(asked)) {
        if (!self) co_return;
        // Planned at the time the store was asked for, so one falling due meanwhile is the next.
        const auto plan = FollowUpSchedule::plan(unposted(*records), asked);
        // The clock is read again because the store took time to answer. Due in 20 seconds gives a
        // 20 second nap; due in 300 ms, or already past, gives 1 second; due in five minutes gives
        // 60.
        const FollowUpTime now = followUpTime(clock_.now());
        // The change may have come after the store was read, so the planned time cannot be relied
        // on.
        if (nudgedDuringPass_)
            nap = shortestNap;
        else if (plan.nextDueAt)
            nap = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*plan.nextDueAt - now),
                             std::chrono::milliseconds(shortestNap), std::chrono::milliseconds(longestNap));
    }
    if (!self) co_return;
    // No await lies between here and the timer, so on the one thread a nudge finds either a
    // running pass or a nap it can cancel.
    passing_ = false;
    napLength_ = nap;
    nap_ = timers_.after(nap, [this] { pass(); });
}

}  // namespace vantel
