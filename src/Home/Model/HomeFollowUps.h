// What Home reads and writes of an email's follow-up: its status and due day, its reminder
// and its pin. Synchronous, one call at a time (see OrganizerServing.h); every call may
// throw OrganizerError. Reminder times are milliseconds: the store takes them up to the
// year 9999, past what the clock's own time points hold.
#pragma once

#include "Notes/Organizer/FollowUps/FollowUpRecords.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

class HomeFollowUps {
public:
    virtual ~HomeFollowUps() = default;

    // Most recently pinned first.
    virtual std::vector<ThreadItem> pinnedEmails() = 0;
    // Emails with a status or a reminder, by mail date ascending, then ID.
    virtual std::vector<ThreadItem> followedEmails() = 0;
    // No status deletes status and due day; a due day must be a real "yyyy-MM-dd" day.
    virtual void setEmailStatus(const std::optional<TrackerStatus>& status,
                                const std::optional<QString>& dueOn, const QUuid& email) = 0;
    // No time deletes the reminder; a time ends any snooze and earlier delivery.
    virtual void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) = 0;
    virtual void setPinned(bool pinned, const QUuid& email) = 0;
};

}  // namespace vantel
