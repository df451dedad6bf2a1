// The in-memory organiser's email follow-ups and reply waits, as the store keeps them.
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/NormalForms/SubjectNormalizer.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"

#include <algorithm>

namespace vantel {

namespace {

// Callers run this before they look up the email or its reminder, so a time that has no
// whole-second form is reported as invalidReminderTime even when the id is unknown too.
std::int64_t reminderSecondsOrThrow(FollowUpTime time) {
    const auto seconds = ReminderInstant::seconds(time);
    if (!seconds) throw OrganizerError(OrganizerError::Case::invalidReminderTime);
    return *seconds;
}

}  // namespace

// Acts as the gate for methods that write reminders, statuses and pins: an unknown id gives
// notFound, and an email known by fingerprint gives requiresMessageID. Those callers ignore the
// returned reference and rely on the throw, so the call must stay ahead of their writes.
InMemoryOrganizer::Email& InMemoryOrganizer::followUpEmail(const QUuid& id) {
    Email* email = findEmail(id);
    if (!email) throw OrganizerError(OrganizerError::Case::notFound);
    if (email->identity.which() == MessageIdentity::Case::fingerprint)
        throw OrganizerError(OrganizerError::Case::requiresMessageID);
    return *email;
}

// Searches companyThreads_ backwards, from thread to key, so several companies sharing one thread
// all come back. An email without a thread gives an empty list, which endWaitOnReply treats as "no
// company to compare".
QStringList InMemoryOrganizer::companyKeys(const Email& email) const {
    QStringList keys;
    if (!email.threadID) return keys;
    for (auto it = companyThreads_.cbegin(); it != companyThreads_.cend(); ++it)
        if (it.value() == *email.threadID) keys << it.key();
    return keys;
}

// A fingerprint is refused before the lookup, whereas a message ID that matches nothing is an
// ordinary empty result.
std::optional<QUuid> InMemoryOrganizer::findEmailReference(const MessageIdentity& identity) {
    enter();
    if (identity.which() == MessageIdentity::Case::fingerprint)
        throw OrganizerError(OrganizerError::Case::requiresMessageID);
    if (Email* email = findEmail(identity)) return email->id;
    return std::nullopt;
}

// Joins two maps: the schedule comes from reminders_, while status and due day are laid over a
// copy from emailStatuses_, so a status change shows here without touching the reminder. The
// sorted order matters to unshownEmailReminders, which stops early on it.
std::vector<EmailReminderRecord> InMemoryOrganizer::emailReminders() {
    enter();
    std::vector<EmailReminderRecord> records;
    for (const auto& [id, stored] : reminders_) {
        FollowUpReminderRecord schedule = stored;
        // A reminder whose email has no status row counts as open.
        schedule.status = TrackerStatus::open;
        if (auto status = emailStatuses_.find(id); status != emailStatuses_.end()) {
            schedule.status = status->second.status;
            schedule.dueOn = status->second.dueOn;
        }
        records.push_back({id, std::move(schedule)});
    }
    std::sort(records.begin(), records.end(), [](const EmailReminderRecord& a, const EmailReminderRecord& b) {
        return FollowUpSchedule::scheduledBefore(a.schedule, b.schedule);
    });
    return records;
}

std::vector<EmailReminderRecord> InMemoryOrganizer::unshownEmailReminders(FollowUpTime now, int upcoming) {
    // Due in the second it falls in, as the store compares whole seconds.
    const FollowUpTime second = std::chrono::floor<std::chrono::seconds>(now);
    std::vector<EmailReminderRecord> records;
    for (EmailReminderRecord& record : emailReminders()) {
        const FollowUpReminderRecord& schedule = record.schedule;
        // A delivery counts as shown if it is not earlier than the effective time. An older
        // delivery stamp leaves the reminder unshown.
        const bool shown = schedule.deliveredAt && *schedule.deliveredAt >= schedule.effectiveAt();
        if (shown || schedule.status == TrackerStatus::done) continue;
        // The allowance is spent on future reminders alone, because the left side short-circuits
        // for due ones. With reminders at 10, 20 and 30, now at 15.7 and upcoming 1, the second is
        // 15: 10 is taken as due, 20 uses the allowance, and 30 ends the loop.
        if (schedule.effectiveAt() > second && upcoming-- <= 0) break;
        records.push_back(std::move(record));
    }
    return records;
}

// Goes through emailReminders() instead of reading reminders_ directly, so the record carries the
// current status and due day.
std::optional<EmailReminderRecord> InMemoryOrganizer::emailReminder(const QUuid& email) {
    for (EmailReminderRecord& record : emailReminders())
        if (record.emailID == email) return std::move(record);
    return std::nullopt;
}

// An unknown email and a known one without a title both give an empty result.
std::optional<QString> InMemoryOrganizer::emailSubject(const QUuid& email) {
    enter();
    const Email* found = findEmail(email);
    return found ? found->title : std::nullopt;
}

// The time is checked first, then the email, and nothing is written until both pass. Clearing also
// needs a valid email, so an unknown id throws even when there is no time to set.
void InMemoryOrganizer::setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) {
    enter();
    std::optional<std::int64_t> seconds;
    if (at) seconds = reminderSecondsOrThrow(*at);
    followUpEmail(email);
    if (!seconds) {
        reminders_.erase(email);
        return;
    }
    // The whole record is replaced, so a snooze or delivery from an earlier schedule does not
    // carry over to the new time.
    reminders_[email] = FollowUpReminderRecord{email,
                                               followUpTimeFromSeconds(*seconds),
                                               std::nullopt,
                                               std::nullopt,
                                               followUpTimeFromMilliseconds(clock_->nowMilliseconds()),
                                               std::nullopt,
                                               std::nullopt};
}

void InMemoryOrganizer::snoozeEmailReminder(const QUuid& email, FollowUpTime until) {
    enter();
    const std::int64_t seconds = reminderSecondsOrThrow(until);
    auto found = reminders_.find(email);
    if (found == reminders_.end()) throw OrganizerError(OrganizerError::Case::notFound);
    // A snooze must move the reminder strictly later: from an effective time of 100, 100 is
    // refused and 101 is taken. The check comes before the writes, so a refused snooze leaves the
    // record as it was.
    if (followUpTimeFromSeconds(seconds) <= found->second.effectiveAt())
        throw OrganizerError(OrganizerError::Case::invalidReminderTime);
    found->second.snoozedUntil = followUpTimeFromSeconds(seconds);
    // Without this reset the record would still hold the delivery of the time just snoozed away.
    found->second.deliveredAt.reset();
    found->second.updatedAt = followUpTimeFromMilliseconds(clock_->nowMilliseconds());
}

// Each key names the effective time that was delivered. If the reminder was moved meanwhile, say
// from 100 to 400, the key for 100 no longer matches and is skipped, so the new time can still be
// shown. Skipped keys are not errors; the result counts the marks made.
int InMemoryOrganizer::markEmailRemindersDelivered(const std::vector<ReminderDeliveryKey>& keys) {
    enter();
    const std::int64_t nowSeconds = ReminderInstant::seconds(followUpTime(clock_->now())).value_or(0);
    int marked = 0;
    for (const ReminderDeliveryKey& key : keys) {
        const auto effective = ReminderInstant::seconds(key.effectiveAt);
        auto found = reminders_.find(key.noteID);
        if (!effective || found == reminders_.end() ||
            found->second.effectiveAt() != followUpTimeFromSeconds(*effective))
            continue;
        // The stamp is never earlier than the effective time, or unshownEmailReminders would offer
        // the reminder again. One for 500 that is marked at 480 is stamped 500; marked at 530, it
        // is stamped 530.
        found->second.deliveredAt = followUpTimeFromSeconds(std::max(*effective, nowSeconds));
        found->second.updatedAt = followUpTimeFromMilliseconds(clock_->nowMilliseconds());
        ++marked;
    }
    return marked;
}

// An absent status removes the row and the due day with it, so a due day passed without a status
// is checked but not kept.
void InMemoryOrganizer::setEmailStatus(const std::optional<TrackerStatus>& status,
                                       const std::optional<QString>& dueOn, const QUuid& email) {
    enter();
    if (dueOn && !OrganizerNaming::isValidDay(*dueOn))
        throw OrganizerError(OrganizerError::Case::invalidDueDate);
    followUpEmail(email);
    if (!status) {
        emailStatuses_.erase(email);
        return;
    }
    const std::int64_t now = clock_->nowMilliseconds();
    auto found = emailStatuses_.find(email);
    // Setting the same status again keeps its start time, so adding a due day to a wait that began
    // at 1000 leaves since at 1000. clearWaiting depends on this, as it compares since with the
    // mail date.
    const std::int64_t since =
        found != emailStatuses_.end() && found->second.status == *status ? found->second.since : now;
    emailStatuses_[email] = EmailStatus{*status, dueOn, since, now};
}

std::optional<QString> InMemoryOrganizer::emailDueDay(const QUuid& email) {
    enter();
    auto found = emailStatuses_.find(email);
    if (found == emailStatuses_.end()) return std::nullopt;
    return found->second.dueOn;
}

// Fills a gap and does not overwrite: a title already held wins, the no-subject placeholder is
// dropped, and an unknown email is ignored without an error.
void InMemoryOrganizer::rememberSubject(const std::optional<QString>& subject, const QUuid& email) {
    enter();
    const QString title = OrganizerNaming::cleanTitle(subject);
    if (title == OrganizerNaming::noSubject()) return;
    if (Email* found = findEmail(email); found && !found->title) found->title = title;
}

void InMemoryOrganizer::setPinned(bool pinned, const QUuid& email) {
    enter();
    followUpEmail(email);
    // try_emplace keeps the time of the first pin, so pinning again does not move the email to the
    // top of pinnedEmails().
    if (pinned)
        pins_.try_emplace(email, clock_->nowMilliseconds());
    else
        pins_.erase(email);
}

std::vector<ThreadItem> InMemoryOrganizer::pinnedEmails() {
    enter();
    std::vector<std::pair<std::int64_t, ThreadItem>> pinned;
    for (const Email& email : emails_)
        if (auto pin = pins_.find(email.id); pin != pins_.end())
            pinned.emplace_back(pin->second, threadItem(email));
    // The latest pin comes first; the stable sort leaves equal pin times in the order of emails_.
    std::stable_sort(pinned.begin(), pinned.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ThreadItem> items;
    for (auto& [at, item] : pinned) items.push_back(std::move(item));
    return items;
}

std::vector<ThreadItem> InMemoryOrganizer::followedEmails() {
    enter();
    std::vector<ThreadItem> items;
    // The loop runs over emails, so one with both a status and a reminder is listed once.
    for (const Email& email : emails_)
        if (emailStatuses_.contains(email.id) || reminders_.contains(email.id))
            items.push_back(threadItem(email));
    // Emails without a mail date keep the order they were made in, after dated ones of the same time.
    std::stable_sort(items.begin(), items.end(), [](const ThreadItem& a, const ThreadItem& b) {
        if (a.mailDate && b.mailDate) return *a.mailDate < *b.mailDate;
        return false;
    });
    return items;
}

// Starts a wait for a reply to a sent message. It declines with false when there is no mail date,
// when the company has no thread, or when the email already has a status of any kind, so an
// existing choice is not overwritten.
bool InMemoryOrganizer::watchSent(const ResolvedIdentity& message, const MessageLabel& label,
                                  const CompanyIdentity& company) {
    enter();
    OrganizerStore::requireThreadable(message);
    if (!label.mailDate || !companyThreads_.contains(company.key)) return false;
    if (Email* existing = findEmail(message.primary); existing && emailStatuses_.contains(existing->id))
        return false;
    Email& email = emailFor(message.primary, label);
    // Only missing values are filled in; a thread or mail date the email already has stays.
    if (!email.threadID) email.threadID = companyThreads_.value(company.key);
    if (!email.mailDate) email.mailDate = label.mailDate;
    const std::int64_t now = clock_->nowMilliseconds();
    // The wait starts at the mail date, not at the present time. clearWaiting recognises such
    // waits by that equality, and endWaitOnReply compares it with the time of the reply.
    emailStatuses_[email.id] =
        EmailStatus{TrackerStatus::waiting, std::nullopt, millisecondsSince1970(*email.mailDate), now};
    return true;
}

int InMemoryOrganizer::clearWaiting(const QString& companyKey, Clock::WallTime before) {
    enter();
    const std::int64_t beforeMs = millisecondsSince1970(before);
    const std::int64_t now = clock_->nowMilliseconds();
    int cleared = 0;
    for (const Email& email : emails_) {
        auto status = emailStatuses_.find(email.id);
        if (status == emailStatuses_.end() || status->second.status != TrackerStatus::waiting ||
            !email.mailDate || !companyKeys(email).contains(companyKey))
            continue;
        const std::int64_t mailed = millisecondsSince1970(*email.mailDate);
        // Waits whose start differs from the mail date are left alone. Mailed at 1000 with since
        // 1000 and a limit of 2000, the wait is cleared; with since 1500, or mailed at exactly
        // 2000, it stays.
        if (mailed >= beforeMs || mailed != status->second.since) continue;
        // The due day survives here, while endWaitOnReply drops it.
        status->second = EmailStatus{TrackerStatus::open, status->second.dueOn, now, now};
        ++cleared;
    }
    return cleared;
}

int InMemoryOrganizer::endWaitOnReply(const std::optional<QString>& subject,
                                      const std::optional<QString>& fromCompanyKey, Clock::WallTime at) {
    enter();
    const QString title = OrganizerNaming::cleanTitle(subject);
    if (title == OrganizerNaming::noSubject()) return 0;
    const QString wanted = SubjectNormalizer::normalize(title);
    // An empty normalized subject would match other emails whose titles also normalize to nothing,
    // so it ends no wait.
    if (wanted.isEmpty()) return 0;
    const std::int64_t atMs = millisecondsSince1970(at);
    const std::int64_t now = clock_->nowMilliseconds();
    int ended = 0;
    for (const Email& email : emails_) {
        auto status = emailStatuses_.find(email.id);
        // A wait qualifies if it began strictly before the reply and the email has both a reminder
        // and a title. Both subjects go through the same normalization, so they are compared in
        // one form.
        if (status == emailStatuses_.end() || status->second.status != TrackerStatus::waiting ||
            status->second.since >= atMs || !reminders_.contains(email.id) || !email.title ||
            SubjectNormalizer::normalize(*email.title) != wanted)
            continue;
        const QStringList keys = companyKeys(email);
        // An email tied to companies needs the sender's company among them, so an unknown sender
        // does not end its wait. An email tied to none is matched by subject alone.
        if (!keys.isEmpty() && (!fromCompanyKey || !keys.contains(*fromCompanyKey))) continue;
        status->second = EmailStatus{TrackerStatus::open, std::nullopt, now, now};
        // The reminder goes with the wait, so it does not come due after the reply has arrived.
        reminders_.erase(email.id);
        ++ended;
    }
    return ended;
}

}  // namespace vantel
