// Status, due day, reminder and pin of one email shown in Home.
#include "Home/Model/HomeModel.h"

namespace vantel {

QCoro::Task<void> HomeModel::setStatus(std::optional<TrackerStatus> status, ThreadItem email) {
    if (!offer_.followUps) co_return;
    // Clearing the status takes the due day with it.
    const std::optional<QString> due = status ? email.dueOn : std::nullopt;
    // Status and due day go to the store in one call, so the day the row already has is sent
    // along; otherwise a change from open to waiting would send no day.
    auto writing = write([status, due, id = email.id](const HomeServices& s) {
        s.followUps->setEmailStatus(status, due, id);
        return true;
    });
    co_await writing;
}

QCoro::Task<void> HomeModel::setDue(std::optional<QString> day, ThreadItem email) {
    if (!offer_.followUps) co_return;
    // The store keeps no due day without a status, so an email that has none becomes open when it
    // gets a day; one that is waiting stays waiting.
    const TrackerStatus status = email.status.value_or(TrackerStatus::open);
    auto writing = write([status, day, id = email.id](const HomeServices& s) {
        s.followUps->setEmailStatus(status, day, id);
        return true;
    });
    co_await writing;
}

QCoro::Task<void> HomeModel::remind(ThreadItem email, FollowUpTime at) {
    std::shared_ptr<bool> alive = alive_;
    if (offer_.followUps) {
        auto writing = write([at, id = email.id](const HomeServices& s) {
            s.followUps->setEmailReminder(at, id);
            return true;
        });
        co_await writing;
        // The callback below is a member, so it must not be read once the model is gone.
        if (!*alive) co_return;
    }
    // Also runs when no follow-up service is offered and nothing was written.
    if (onRemindersChanged) onRemindersChanged();
}

QCoro::Task<void> HomeModel::remind(ThreadItem email, Clock::WallTime at) {
    auto reminding = remind(std::move(email), followUpTime(at));
    co_await reminding;
}

QCoro::Task<void> HomeModel::remind(ThreadItem email, FollowUpQuickChoice choice, Clock::WallTime now,
                                    QTimeZone zone) {
    // Worked out from the caller's now and zone, not from the model's clock. A choice that yields
    // no time is flagged as a failed action and writes nothing.
    const auto timing = FollowUpTiming::make(choice, followUpTime(now), zone);
    if (!timing) {
        setActionFailed(true);
        co_return;
    }
    auto reminding = remind(std::move(email), timing->remindAt);
    co_await reminding;
}

QCoro::Task<void> HomeModel::clearReminder(ThreadItem email) {
    std::shared_ptr<bool> alive = alive_;
    if (offer_.followUps) {
        auto writing = write([id = email.id](const HomeServices& s) {
            // An empty time is how the store is told to delete the reminder.
            s.followUps->setEmailReminder(std::nullopt, id);
            return true;
        });
        co_await writing;
        if (!*alive) co_return;
    }
    if (onRemindersChanged) onRemindersChanged();
}

QCoro::Task<void> HomeModel::togglePin(ThreadItem email) {
    if (!offer_.followUps) co_return;
    // The new state is the opposite of the row passed in, not of what the store holds: two calls
    // with the same unpinned row both write true, so the email stays pinned.
    auto writing = write([pin = !email.pinned, id = email.id](const HomeServices& s) {
        s.followUps->setPinned(pin, id);
        return true;
    });
    co_await writing;
}

}  // namespace vantel
