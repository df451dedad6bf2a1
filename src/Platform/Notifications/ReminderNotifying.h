// One desktop notification of the application (a reminder, a summary of reminders, the
// weekly digest, a team notice) and what posts it. Only a notification that names an
// email carries the reminder buttons.
#pragma once

#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <optional>

namespace vantel {

struct ReminderNotificationText {
    QString title;
    QString body;
    std::optional<QUuid> emailID;

    bool operator==(const ReminderNotificationText&) const = default;
};

class ReminderNotifying {
public:
    virtual ~ReminderNotifying() = default;
    // True when the notification was handed to the desktop.
    virtual QCoro::Task<bool> show(ReminderNotificationText text) = 0;
    // Whether notifications can be shown at all; never asks the user.
    virtual QCoro::Task<bool> allowed() = 0;
};

}  // namespace vantel
