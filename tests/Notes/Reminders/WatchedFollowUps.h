// A follow-up store that passes every call on, counts the reads of every reminder or every
// followed email, keeps the size of each read of unshown reminders, and can fail the
// delivered mark.
#pragma once

#include "Notes/Organizer/EmailFollowUpServing.h"
#include "Notes/Organizer/OrganizerError.h"

namespace vantel::test {

// Stands between the code under test and a real or in-memory store, so a test can see how much was
// read as well as what came of it.
class WatchedFollowUps final : public EmailFollowUpServing {
public:
    // Keeps a reference without owning it: `inner` must outlive this object.
    explicit WatchedFollowUps(EmailFollowUpServing& inner) : inner_(inner) {}
    bool failMarks = false;
    int marks = 0;
    int wholeReads = 0;
    // One entry for each call, in order, so a test can check the number of reads and their sizes
    // together: {3, 1} is a read of three records, then a read of one.
    std::vector<std::size_t> unshownReads;

    std::optional<QUuid> findEmailReference(const MessageIdentity& identity) override {
        return inner_.findEmailReference(identity);
    }
    std::vector<EmailReminderRecord> emailReminders() override {
        ++wholeReads;
        return inner_.emailReminders();
    }
    std::vector<EmailReminderRecord> unshownEmailReminders(FollowUpTime now, int upcoming) override {
        auto records = inner_.unshownEmailReminders(now, upcoming);
        // Recorded after the inner call, so a read that throws leaves no entry, while `wholeReads`
        // is raised before its call.
        unshownReads.push_back(records.size());
        return records;
    }
    std::optional<EmailReminderRecord> emailReminder(const QUuid& email) override {
        return inner_.emailReminder(email);
    }
    std::optional<QString> emailSubject(const QUuid& email) override { return inner_.emailSubject(email); }
    void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) override {
        inner_.setEmailReminder(at, email);
    }
    void snoozeEmailReminder(const QUuid& email, FollowUpTime until) override {
        inner_.snoozeEmailReminder(email, until);
    }
    int markEmailRemindersDelivered(const std::vector<ReminderDeliveryKey>& keys) override {
        // Counted before the failure, so `marks` is the number of attempts, not of successes.
        ++marks;
        // Throws without reaching the inner store, which goes on holding the reminders as unshown.
        // The flag stays in force until a test clears it.
        if (failMarks) throw OrganizerError::database(5, QStringLiteral("database is locked"));
        return inner_.markEmailRemindersDelivered(keys);
    }
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override {
        inner_.setEmailStatus(status, dueOn, email);
    }
    std::optional<QString> emailDueDay(const QUuid& email) override { return inner_.emailDueDay(email); }
    void rememberSubject(const std::optional<QString>& subject, const QUuid& email) override {
        inner_.rememberSubject(subject, email);
    }
    void setPinned(bool pinned, const QUuid& email) override { inner_.setPinned(pinned, email); }
    std::vector<ThreadItem> pinnedEmails() override { return inner_.pinnedEmails(); }
    std::vector<ThreadItem> followedEmails() override {
        // Shares its counter with emailReminders(), so a count of 0 rules out both kinds of full
        // read.
        ++wholeReads;
        return inner_.followedEmails();
    }

private:
    EmailFollowUpServing& inner_;
};

}  // namespace vantel::test
