// An email's follow-up: its status and due day, one reminder (snoozed, marked when shown)
// and a pin. Every operation may throw OrganizerError.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Organizer/FollowUps/FollowUpRecords.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/TrackerStatus.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

class EmailFollowUpServing {
public:
    virtual ~EmailFollowUpServing() = default;

    // The stored email with that Message-ID (and account); none when it is not stored.
    // requiresMessageID for a fingerprint identity.
    virtual std::optional<QUuid> findEmailReference(const MessageIdentity& identity) = 0;
    // Every reminder with its email's status and due day, by effective time, then id text.
    virtual std::vector<EmailReminderRecord> emailReminders() = 0;
    // The reminders still to be shown (no delivery mark for their effective time, email not
    // done): every one due at `now`, then the next `upcoming` after it; in the same order.
    virtual std::vector<EmailReminderRecord> unshownEmailReminders(FollowUpTime now, int upcoming) = 0;
    // That email's reminder with its status and due day; none without a reminder.
    virtual std::optional<EmailReminderRecord> emailReminder(const QUuid& email) = 0;
    // The subject kept for that email; none when it has none.
    virtual std::optional<QString> emailSubject(const QUuid& email) = 0;
    // None deletes the reminder; a time ends any snooze and delivery mark.
    virtual void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) = 0;
    // Must be later than the current effective time; clears the delivery mark.
    virtual void snoozeEmailReminder(const QUuid& email, FollowUpTime until) = 0;
    // Marks only reminders whose effective time still equals the key's. How many.
    virtual int markEmailRemindersDelivered(const std::vector<ReminderDeliveryKey>& keys) = 0;
    // None deletes status and due day; the status's start time stays while it stays the same.
    virtual void setEmailStatus(const std::optional<TrackerStatus>& status,
                                const std::optional<QString>& dueOn, const QUuid& email) = 0;
    virtual std::optional<QString> emailDueDay(const QUuid& email) = 0;
    // Keeps the subject as the title of an email without a label, so a reply can match it.
    virtual void rememberSubject(const std::optional<QString>& subject, const QUuid& email) = 0;
    virtual void setPinned(bool pinned, const QUuid& email) = 0;
    // Newest pin first.
    virtual std::vector<ThreadItem> pinnedEmails() = 0;
    // Emails with a status or a reminder, oldest mail first.
    virtual std::vector<ThreadItem> followedEmails() = 0;
};

}  // namespace vantel
