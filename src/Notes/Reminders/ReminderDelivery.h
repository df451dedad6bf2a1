// Posts due email reminders and marks them delivered: a pass reads the reminders not yet
// shown that are due and the next one to come, plans them, posts the due ones and sleeps
// until the next is due (1 to 60 seconds), or until a nudge says reminders changed. A reminder is posted at
// most once per effective time in one run; when marking it delivered fails, only the mark is tried again.
// Main thread only.
#pragma once

#include "Notes/Organizer/EmailFollowUpServing.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Platform/Notifications/ReminderNotifying.h"
#include "Support/Clock.h"
#include "Support/ServiceCalls.h"
#include "Support/Timers.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <QCoroTask>

namespace vantel {

class ReminderDelivery final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds longestNap{60};
    static constexpr std::chrono::seconds shortestNap{1};

    ReminderDelivery(ServiceCalls<EmailFollowUpServing> store, ReminderNotifying& notifier,
                     const Clock& clock = Clock::system(), Timers& timers = Timers::system(),
                     QObject* parent = nullptr);

    // Starts the loop; a second call does nothing.
    void start();
    // Ends the current nap at once so a pass runs now.
    void nudge();
    // One pass at `now`: how many reminders were posted.
    QCoro::Task<int> deliverDue(Clock::WallTime now);
    // The text of one of a plan's deliveries; a single one names its email by `subjects`
    // (email reference to subject).
    static ReminderNotificationText text(const FollowUpSchedule::Delivery& delivery,
                                         const QHash<QUuid, QString>& subjects = {});

    // The nap the loop took last (for tests): none while a pass runs.
    std::optional<std::chrono::milliseconds> currentNap() const { return napLength_; }

private:
    QCoro::Task<void> pass();
    // The subjects of those emails, each read alone; none for one that is unreadable.
    QCoro::Task<QHash<QUuid, QString>> subjects(std::vector<QUuid> emails);
    // The unshown reminders due at `now` and the next to come; none when unreadable.
    QCoro::Task<std::optional<std::vector<FollowUpReminderRecord>>> read(FollowUpTime now);
    std::vector<FollowUpReminderRecord> unposted(std::vector<FollowUpReminderRecord> records) const;

    ServiceCalls<EmailFollowUpServing> store_;
    ReminderNotifying& notifier_;
    const Clock& clock_;
    Timers& timers_;
    bool started_ = false;
    bool passing_ = false;
    bool nudgedDuringPass_ = false;
    TimerTicket nap_;
    std::optional<std::chrono::milliseconds> napLength_;
    QSet<ReminderDeliveryKey> posted_;    // posted in this run
    QSet<ReminderDeliveryKey> unmarked_;  // posted, delivered mark not yet written
};

}  // namespace vantel
