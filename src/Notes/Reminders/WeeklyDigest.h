// Once a week, from Sunday 18:00 for two days, one notification that sums up the open job
// applications. The time it was last posted is kept in the defaults, so a restart does not
// post it again. Main thread only.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/FollowUps/FollowUpRecords.h"
#include "Platform/Defaults.h"
#include "Platform/Notifications/ReminderNotifying.h"
#include "Support/Clock.h"
#include "Support/Timers.h"

#include <QObject>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace vantel {

class WeeklyDigest final : public QObject {
    Q_OBJECT

public:
    static inline const QString lastShownKey = QStringLiteral("tobrenz.digest.lastShown");
    static constexpr std::chrono::seconds checkEvery{900};
    static constexpr std::chrono::seconds lateLimit{172800};

    struct Sources {
        // The job-application tracker's items; empty when they cannot be read.
        std::function<QCoro::Task<std::vector<ApplicationSummary>>()> applications;
        std::function<QCoro::Task<bool>()> allowed;
        std::function<bool()> enabled;
    };

    WeeklyDigest(Sources sources, ReminderNotifying& notifier, Defaults& defaults, QTimeZone zone,
                 const Clock& clock = Clock::system(), Timers& timers = Timers::system(),
                 QObject* parent = nullptr);

    // A check now and then every 15 minutes; a second call does nothing.
    void start();
    // One check; true when a digest was posted.
    QCoro::Task<bool> deliverIfDue(Clock::WallTime now);

    // The latest Sunday 18:00:00 at or before `time`.
    std::optional<FollowUpTime> lastDue(FollowUpTime time) const;
    static std::optional<FollowUpTime> lastDue(FollowUpTime time, const QTimeZone& zone);
    // Nothing when no application is open.
    static std::optional<ReminderNotificationText> text(const std::vector<ApplicationSummary>& applications,
                                                        FollowUpTime now, const QTimeZone& zone);

private:
    QCoro::Task<void> check();

    Sources sources_;
    ReminderNotifying& notifier_;
    Defaults& defaults_;
    QTimeZone zone_;
    const Clock& clock_;
    Timers& timers_;
    bool started_ = false;
    bool checking_ = false;
    TimerTicket next_;
};

}  // namespace vantel
