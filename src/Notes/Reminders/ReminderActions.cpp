/*
 * Turns a notification's response key into a write to the follow-up store. respond() maps the key
 * with action(), takes the time from the clock and starts a coroutine that awaits perform().
 * perform() writes through askService and then calls changed_. An error from the store passes out
 * of perform() and ends in respond()'s coroutine.
 */
#include "Notes/Reminders/ReminderActions.h"

#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"

#include <QPointer>

namespace vantel {

std::optional<ReminderActions::Action> ReminderActions::action(const QString& key) {
    if (key == QLatin1String("snooze.hour")) return Action::snoozeHour;
    if (key == QLatin1String("snooze.tomorrow")) return Action::snoozeTomorrow;
    if (key == QLatin1String("done")) return Action::done;
    return std::nullopt;
}

ReminderActions::ReminderActions(ServiceCalls<EmailFollowUpServing> store, std::function<void()> changed,
                                 std::function<void()> openToday, const Clock& clock, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      changed_(std::move(changed)),
      openToday_(std::move(openToday)),
      clock_(clock) {}

// A known action key without an email falls through to the "default" test, which it does not
// match, so nothing happens.
void ReminderActions::respond(const QString& key, const std::optional<QUuid>& email) {
    if (const auto chosen = action(key); chosen && email) {
        // The lambda captures nothing because its closure is gone once the coroutine suspends;
        // parameters are kept in the coroutine's own frame.
        [](QPointer<ReminderActions> self, Action action, QUuid id, FollowUpTime now) -> QCoro::Task<void> {
            try {
                if (!self) co_return;
                auto performing = self->perform(action, id, now, QTimeZone::systemTimeZone());
                co_await performing;
            } catch (...) {
                // A failed snooze or done changes nothing; the notification is gone either way.
            }
        }(this, *chosen, *email, followUpTime(clock_.now()));
        return;
    }
    if (key == QLatin1String("default") && openToday_) openToday_();
}

QCoro::Task<void> ReminderActions::perform(Action action, QUuid email, FollowUpTime now, QTimeZone zone) {
    QPointer<ReminderActions> self(this);
    // A local copy, so the calls do not depend on this object surviving the await.
    const ServiceCalls<EmailFollowUpServing> store = store_;
    if (action == Action::done) {
        auto writing = askService(store, [email](EmailFollowUpServing& s) {
            s.setEmailStatus(TrackerStatus::done, std::nullopt, email);
            return true;
        });
        co_await writing;
    } else {
        std::optional<FollowUpTime> until;
        if (action == Action::snoozeHour) {
            until = now + std::chrono::hours(1);
        } else if (const auto timing = FollowUpTiming::make(FollowUpQuickChoice::tomorrow(), now, zone)) {
            until = timing->remindAt;
        }
        // Without a usable time nothing is written and changed_ is not called.
        if (!until || !ReminderInstant::seconds(*until)) co_return;
        const FollowUpTime to = *until;
        auto writing = askService(store, [email, to](EmailFollowUpServing& s) {
            s.snoozeEmailReminder(email, to);
            return true;
        });
        co_await writing;
    }
    // The object may have been destroyed while the write was awaited.
    if (self && self->changed_) self->changed_();
}

}  // namespace vantel
