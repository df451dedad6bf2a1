// The follow-up state of the email the note window shows, and the note window's reminder
// actions. A load or an action started for one email never applies its values to another:
// every result is dropped once show() has moved on. Failures end in failed(), never in an
// exception. Main thread only.
#pragma once

#include "Notes/Organizer/EmailFollowUpServing.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Support/ServiceCalls.h"

#include <QObject>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>

namespace vantel {

class NoteReminderModel final : public QObject {
    Q_OBJECT

public:
    // Empty calls: no organiser store; the model stays unavailable.
    explicit NoteReminderModel(ServiceCalls<EmailFollowUpServing> store, QObject* parent = nullptr);

    bool isAvailable() const { return emailID_.has_value(); }
    const std::optional<QUuid>& emailID() const { return emailID_; }
    const std::optional<FollowUpTime>& remindAt() const { return remindAt_; }  // the effective time
    bool waitsForReply() const { return waitsForReply_; }
    bool failed() const { return failed_; }

    // After every successful change.
    std::function<void()> didChange;

    QCoro::Task<void> show(std::optional<MessageIdentity> identity);
    // Reads the shown email's reminder again, after a change made elsewhere; while a load
    // runs, that load reads once more before it ends instead of being replaced.
    QCoro::Task<void> reload();
    QCoro::Task<void> remind(FollowUpQuickChoice choice, FollowUpTime now, QTimeZone zone);
    QCoro::Task<void> remindIfNoReply(std::optional<QString> subject, FollowUpTime now, QTimeZone zone);
    QCoro::Task<void> clear();

Q_SIGNALS:
    void emailIDChanged();
    void remindAtChanged();
    void waitsForReplyChanged();
    void failedChanged();

private:
    QCoro::Task<void> set(std::optional<FollowUpTime> date);
    QCoro::Task<void> load(std::optional<MessageIdentity> identity);
    QCoro::Task<std::optional<QUuid>> reference(std::optional<MessageIdentity> identity);
    void setEmailID(const std::optional<QUuid>& id);
    void setRemindAt(const std::optional<FollowUpTime>& at);
    void setWaitsForReply(bool waits);
    void setFailed(bool failed);
    void changed() {
        if (didChange) didChange();
    }

    ServiceCalls<EmailFollowUpServing> store_;
    std::optional<QUuid> emailID_;
    std::optional<FollowUpTime> remindAt_;
    bool waitsForReply_ = false;
    bool failed_ = false;
    std::int64_t generation_ = 0;
    int showing_ = 0;            // loads of show() still running
    bool reloadWanted_ = false;  // a change came while one ran
    std::optional<MessageIdentity> identity_;
};

}  // namespace vantel
