/*
 * Loads the reminder of the email on show and writes changes to it through asynchronous calls to
 * the store. Each load takes a new generation number and makes its identity the current one. Work
 * that resumes after an await compares its number with the current one, so a late answer cannot
 * land on another email. Writes need the email ID that a load has found; they update the shown
 * values only after the store has accepted them, then call `changed`.
 */
#include "Notes/Reminders/NoteReminderModel.h"

#include <QPointer>

namespace vantel {

NoteReminderModel::NoteReminderModel(ServiceCalls<EmailFollowUpServing> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

void NoteReminderModel::setEmailID(const std::optional<QUuid>& id) {
    // The setters return early on an equal value, so a load that finds nothing new emits nothing;
    // they assign before emitting, so a slot already reads the new value.
    if (emailID_ == id) return;
    emailID_ = id;
    Q_EMIT emailIDChanged();
}

void NoteReminderModel::setRemindAt(const std::optional<FollowUpTime>& at) {
    if (remindAt_ == at) return;
    remindAt_ = at;
    Q_EMIT remindAtChanged();
}

void NoteReminderModel::setWaitsForReply(bool waits) {
    if (waitsForReply_ == waits) return;
    waitsForReply_ = waits;
    Q_EMIT waitsForReplyChanged();
}

void NoteReminderModel::setFailed(bool failed) {
    if (failed_ == failed) return;
    failed_ = failed;
    Q_EMIT failedChanged();
}

QCoro::Task<std::optional<QUuid>> NoteReminderModel::reference(std::optional<MessageIdentity> identity) {
    // A fingerprint identity is never looked up. It gives no ID, just as a failed lookup does, so
    // callers cannot tell these cases apart.
    if (!identity || identity->which() == MessageIdentity::Case::fingerprint || !store_)
        co_return std::nullopt;
    try {
        // Named before awaiting: GCC 12 frees a temporary of a co_await twice.
        auto finding = askService(
            store_, [identity](EmailFollowUpServing& store) { return store.findEmailReference(*identity); });
        co_return co_await finding;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> NoteReminderModel::show(std::optional<MessageIdentity> identity) {
    QPointer<NoteReminderModel> self(this);
    // A count rather than a flag, because a second show can start while the first is still
    // awaiting.
    ++showing_;
    auto loading = load(std::move(identity));
    co_await loading;
    while (self && reloadWanted_) {
        // Cleared before loading, so a reload asked for during this pass causes one more. The pass
        // uses `identity_`, the latest email, which may not be the one this call began with.
        reloadWanted_ = false;
        auto again = load(identity_);
        co_await again;
    }
    if (self) --showing_;
}

QCoro::Task<void> NoteReminderModel::reload() {
    // Requests made during a show merge into one flag: three of them can cost a single extra load.
    if (showing_ > 0) {
        reloadWanted_ = true;
        co_return;
    }
    auto showing = show(identity_);
    co_await showing;
}

QCoro::Task<void> NoteReminderModel::load(std::optional<MessageIdentity> identity) {
    QPointer<NoteReminderModel> self(this);
    // If load 5 starts while load 4 awaits, load 4 finds 5 in `generation_` and stops without
    // setting anything.
    const std::int64_t generation = ++generation_;
    identity_ = identity;
    if (!identity || !store_) {
        setEmailID(std::nullopt);
        setRemindAt(std::nullopt);
        co_return;
    }
    auto finding = reference(identity);
    const std::optional<QUuid> id = co_await finding;
    if (!self || generation_ != generation) co_return;
    if (!id) {
        setEmailID(std::nullopt);
        setRemindAt(std::nullopt);
        co_return;
    }
    std::optional<FollowUpReminderRecord> found;
    try {
        const QUuid email = *id;
        auto reading =
            askService(store_, [email](EmailFollowUpServing& store) { return store.emailReminder(email); });
        if (const std::optional<EmailReminderRecord> record = co_await reading) found = record->schedule;
    } catch (...) {
        // An unreadable reminder reads as none.
    }
    // Checked again because the second await gave another load the chance to start.
    if (!self || generation_ != generation) co_return;
    // Marked done, the email's reminder is over: it is never delivered again.
    if (found && found->status == TrackerStatus::done) found.reset();
    setEmailID(id);
    setRemindAt(found ? std::optional(found->effectiveAt()) : std::nullopt);
    setWaitsForReply(found && found->status == TrackerStatus::waiting);
    setFailed(false);
}

QCoro::Task<void> NoteReminderModel::remind(FollowUpQuickChoice choice, FollowUpTime now, QTimeZone zone) {
    const auto timing = FollowUpTiming::make(choice, now, zone);
    // When the choice gives no timing, nothing is written and only the failure is shown.
    if (!timing) {
        setFailed(true);
        co_return;
    }
    auto setting = set(timing->remindAt);
    co_await setting;
}

QCoro::Task<void> NoteReminderModel::clear() {
    auto setting = set(std::nullopt);
    co_await setting;
}

QCoro::Task<void> NoteReminderModel::set(std::optional<FollowUpTime> date) {
    QPointer<NoteReminderModel> self(this);
    if (!store_ || !emailID_) co_return;
    // The email, its identity and the generation are copied before the first await, as a load may
    // replace the members meanwhile.
    const std::int64_t generation = generation_;
    const std::optional<MessageIdentity> identity = identity_;
    const QUuid email = *emailID_;
    // Clearing the reminder of an email that waits for a reply also sets its status back to open,
    // in a second write below.
    const bool clearsWait = !date && waitsForReply_;
    try {
        // The closure holds copies and not `this`, so the write does not depend on the model still
        // existing.
        auto writing = askService(store_, [date, email](EmailFollowUpServing& store) {
            store.setEmailReminder(date, email);
            return true;
        });
        co_await writing;
    } catch (...) {
        if (self && generation_ == generation) setFailed(true);
        co_return;
    }
    if (clearsWait) {
        try {
            auto opening = askService(store_, [email](EmailFollowUpServing& store) {
                store.setEmailStatus(TrackerStatus::open, std::nullopt, email);
                return true;
            });
            co_await opening;
        } catch (...) {
            if (self && generation_ == generation) setFailed(true);
            co_return;
        }
    }
    if (!self) co_return;
    // Values for an email no longer shown would land on the one that is.
    if (generation_ == generation) {
        setRemindAt(date);
        setFailed(false);
        if (!date) setWaitsForReply(false);
    }
    // After a clear the email's reference is looked up anew under the saved identity. That is
    // another await, so both checks are repeated before the ID is set.
    if (!date) {
        auto finding = reference(identity);
        const std::optional<QUuid> id = co_await finding;
        if (!self) co_return;
        if (generation_ == generation) setEmailID(id);
    }
    // Reached even when another email is on show by now, because the stored data did change.
    changed();
}

QCoro::Task<void> NoteReminderModel::remindIfNoReply(std::optional<QString> subject, FollowUpTime now,
                                                     QTimeZone zone) {
    QPointer<NoteReminderModel> self(this);
    // Unlike `set`, which returns silently here, a missing store or email ID is reported as a
    // failure.
    if (!store_ || !emailID_) {
        setFailed(true);
        co_return;
    }
    const auto timing = FollowUpTiming::make(FollowUpQuickChoice::inThreeDays(), now, zone);
    if (!timing) {
        setFailed(true);
        co_return;
    }
    const std::int64_t generation = generation_;
    const QUuid email = *emailID_;
    const FollowUpTiming wait = *timing;
    // Three writes, each awaited before the next: subject, waiting status with its due date, then
    // reminder. The first that throws ends the sequence, and the shown values stay as they were.
    try {
        auto remembering = askService(store_, [subject, email](EmailFollowUpServing& store) {
            store.rememberSubject(subject, email);
            return true;
        });
        co_await remembering;
        auto waiting = askService(store_, [wait, email](EmailFollowUpServing& store) {
            store.setEmailStatus(TrackerStatus::waiting, wait.dueOn, email);
            return true;
        });
        co_await waiting;
        auto reminding = askService(store_, [wait, email](EmailFollowUpServing& store) {
            store.setEmailReminder(wait.remindAt, email);
            return true;
        });
        co_await reminding;
    } catch (...) {
        if (self && generation_ == generation) setFailed(true);
        co_return;
    }
    if (!self) co_return;
    // The three-day wait is shown only if its email is still the current one.
    if (generation_ == generation) {
        setRemindAt(wait.remindAt);
        setWaitsForReply(true);
        setFailed(false);
    }
    changed();
}

}  // namespace vantel
