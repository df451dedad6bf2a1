// Email follow-ups (status, due day, reminder, pin) and the waits for replies.
#include "Notes/NormalForms/SubjectNormalizer.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

namespace vantel {

namespace {

// Keeps the follow-up state of an email in the tables email_status, email_reminders and
// email_pins, which share the email's reference id as key. Setters check times and days, then
// change rows inside write, while getters run inside wrap and build their records from joined
// rows. A reminder's effective time is its snooze if there is one, else its first time, and
// ordering, delivery and snoozing all compare that value. Waits begin in watchSent, which stores
// the mail's date as the start of the status, and clearWaiting relies on that date to find them
// again.
std::int64_t reminderSeconds(FollowUpTime time) {
    const auto seconds = ReminderInstant::seconds(time);
    if (!seconds) throw OrganizerError(OrganizerError::Case::invalidReminderTime);
    return *seconds;
}

// The reminders with their email's status and due day that `rest` (a WHERE and an ORDER
// BY) picks.
std::vector<EmailReminderRecord> reminderRows(SQLiteDatabase& db, const QString& rest,
                                              const SQLValues& values) {
    std::vector<EmailReminderRecord> records;
    // The LEFT JOIN keeps reminders whose email has no status row; their status and due_on come
    // back null. The callback reads columns by position, so the order of this SELECT and the
    // indexes 0 to 6 must change together.
    db.query(QStringLiteral("SELECT er.email_reference_id, er.remind_at, er.snoozed_until, er.delivered_at, "
                            "er.updated_at, es.status, es.due_on\n"
                            "FROM email_reminders er LEFT JOIN email_status es ON es.email_reference_id = "
                            "er.email_reference_id\n") +
                 rest,
             values, [&](const SQLiteDatabase::Row& row) {
                 const auto idText = row.text(0);
                 const auto id = idText ? parseUUID(*idText) : std::nullopt;
                 // A row whose id is missing or does not parse is left out instead of failing the
                 // whole read. The 0 is just a per-row result for query, which nobody reads here.
                 if (!id) return 0;
                 FollowUpReminderRecord schedule;
                 schedule.noteID = *id;
                 schedule.remindAt = followUpTimeFromSeconds(row.int64(1).value_or(0));
                 if (auto snoozed = row.int64(2)) schedule.snoozedUntil = followUpTimeFromSeconds(*snoozed);
                 if (auto delivered = row.int64(3))
                     schedule.deliveredAt = followUpTimeFromSeconds(*delivered);
                 schedule.updatedAt = followUpTimeFromMilliseconds(row.int64(4).value_or(0));
                 const auto status = row.text(5);
                 // Both a missing status and a stored text that trackerStatusFromRaw does not know
                 // read as open, so one odd row cannot stop the list.
                 schedule.status = status ? trackerStatusFromRaw(*status).value_or(TrackerStatus::open)
                                          : TrackerStatus::open;
                 if (status) schedule.dueOn = row.text(6);
                 records.push_back({*id, std::move(schedule)});
                 return 0;
             });
    return records;
}

}  // namespace

// Throws notFound unless exactly one reference has this id. The setters call it inside their
// write, before they touch their own tables.
void OrganizerStore::requireEmail(const QString& referenceID) {
    if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM email_references WHERE id = ?"), {referenceID})
            .value_or(0) != 1)
        throw OrganizerError(OrganizerError::Case::notFound);
}

std::optional<QUuid> OrganizerStore::findEmailReference(const MessageIdentity& identity) {
    return wrap([&]() -> std::optional<QUuid> {
        const auto found = findReference(identity);
        if (!found) return std::nullopt;
        // An id that does not parse gives nullopt, the same answer as an email that was not found.
        return parseUUID(*found);
    });
}

// The day is checked before write begins, so a bad one changes nothing. It is checked even when
// status is null, although that case removes the row and ignores the day.
void OrganizerStore::setEmailStatus(const std::optional<TrackerStatus>& status,
                                    const std::optional<QString>& dueOn, const QUuid& email) {
    if (dueOn && !OrganizerNaming::isValidDay(*dueOn))
        throw OrganizerError(OrganizerError::Case::invalidDueDate);
    const QString id = uuidString(email);
    write([&] { setEmailStatusLocked(status, dueOn, id); });
}

void OrganizerStore::ensureEmailAndSetStatus(const std::optional<TrackerStatus>& status,
                                             const std::optional<QString>& dueOn,
                                             const ResolvedIdentity& message,
                                             const std::optional<QString>& title,
                                             std::optional<Clock::WallTime> mailDate,
                                             const std::optional<QString>& sender) {
    // MessageLabel takes sender before mailDate, the reverse of this method's parameters. The
    // callback receives the reference id as text, and a bad day throws there before any status is
    // written.
    onEnsuredEmail(message, MessageLabel{title, sender, mailDate}, [&](const QString& reference) {
        if (dueOn && !OrganizerNaming::isValidDay(*dueOn))
            throw OrganizerError(OrganizerError::Case::invalidDueDate);
        setEmailStatusLocked(status, dueOn, reference);
    });
}

// Does not call write itself, so callers must already be inside one. A null status removes the row
// and its due day with it; otherwise the row is inserted or updated, and a null dueOn erases an
// earlier due day.
void OrganizerStore::setEmailStatusLocked(const std::optional<TrackerStatus>& status,
                                          const std::optional<QString>& dueOn, const QString& id) {
    requireEmail(id);
    if (!status) {
        db_->run(QStringLiteral("DELETE FROM email_status WHERE email_reference_id = ?"), {id});
        // Comes after the DELETE, so that the status row no longer points at the reference when it
        // is released.
        releaseReference(id);
        return;
    }
    const std::int64_t now = nowMilliseconds();
    // The start of a status survives when the same status is set again. With 'open' since 1000,
    // setting 'open' at 5000 keeps since at 1000 and moves only updated_at, while setting 'done'
    // at 5000 makes since 5000. This also lets a wait from watchSent keep its mail date, which
    // clearWaiting compares.
    db_->run(
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                       "VALUES (?, ?, ?, ?, ?)\n"
                       "ON CONFLICT (email_reference_id) DO UPDATE SET "
                       "since = CASE WHEN email_status.status = excluded.status THEN email_status.since "
                       "ELSE excluded.since END, status = excluded.status, due_on = excluded.due_on, "
                       "updated_at = excluded.updated_at"),
        {id, rawValue(*status), SQLValue(dueOn), now, now});
}

std::optional<QString> OrganizerStore::emailDueDay(const QUuid& email) {
    return wrap([&] {
        return firstText(QStringLiteral("SELECT due_on FROM email_status WHERE email_reference_id = ?"),
                         {uuidString(email)});
    });
}

// A null time deletes the reminder and releases the reference. A new time replaces the old one
// completely: snooze and delivery are set to NULL, so a reminder that was already shown becomes
// unshown again.
void OrganizerStore::setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) {
    std::optional<std::int64_t> seconds;
    // Converted outside the write, so a time that has no valid seconds throws invalidReminderTime
    // before the database is touched.
    if (at) seconds = reminderSeconds(*at);
    const QString id = uuidString(email);
    write([&] {
        requireEmail(id);
        if (!seconds) {
            db_->run(QStringLiteral("DELETE FROM email_reminders WHERE email_reference_id = ?"), {id});
            releaseReference(id);
            return;
        }
        db_->run(
            QStringLiteral(
                "INSERT INTO email_reminders (email_reference_id, remind_at, snoozed_until, delivered_at, "
                "updated_at) VALUES (?, ?, NULL, NULL, ?)\n"
                "ON CONFLICT (email_reference_id) DO UPDATE SET remind_at = excluded.remind_at, "
                "snoozed_until = NULL, delivered_at = NULL, updated_at = excluded.updated_at"),
            {id, *seconds, nowMilliseconds()});
    });
}

// Moves the effective time later but leaves remind_at as it was. The new time is measured against
// the reminder's own effective time, not against the clock.
void OrganizerStore::snoozeEmailReminder(const QUuid& email, FollowUpTime until) {
    const std::int64_t seconds = reminderSeconds(until);
    const QString id = uuidString(email);
    write([&] {
        const auto current = db_->scalarInt(
            QStringLiteral("SELECT COALESCE(snoozed_until, remind_at) FROM email_reminders WHERE "
                           "email_reference_id = ?"),
            {id});
        if (!current) throw OrganizerError(OrganizerError::Case::notFound);
        // Equal times are refused too. With remind_at 1000 and snoozed_until 1600, a snooze to
        // 1200 or 1600 throws, and 1601 is accepted.
        if (seconds <= *current) throw OrganizerError(OrganizerError::Case::invalidReminderTime);
        // Clearing delivered_at makes the reminder count as unshown again, so it can appear at the
        // new time.
        db_->run(QStringLiteral(
                     "UPDATE email_reminders SET snoozed_until = ?, delivered_at = NULL, updated_at = ? "
                     "WHERE email_reference_id = ?"),
                 {seconds, nowMilliseconds(), id});
    });
}

// Returns reminders in order of effective time, including delivered ones and those of done emails.
// The id breaks ties, so equal times keep a stable order.
std::vector<EmailReminderRecord> OrganizerStore::emailReminders() {
    return wrap([&] {
        return reminderRows(*db_,
                            QStringLiteral("ORDER BY COALESCE(er.snoozed_until, er.remind_at), "
                                           "er.email_reference_id"),
                            {});
    });
}

// Returns the unshown reminders that are due, without a limit, followed by at most `upcoming`
// later ones. Delivery counts only if it is not before the effective time: delivered at 900 with
// an effective time of 1000 is still unshown. `IS NOT 'done'` also keeps reminders without a
// status row, which `<>` would drop because their status is NULL.
std::vector<EmailReminderRecord> OrganizerStore::unshownEmailReminders(FollowUpTime now, int upcoming) {
    // A reminder counts as due in the second it falls in, as the schedule compares them.
    const std::int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // Both walk ix_email_reminders_unshown, whose condition is written here as it is there.
    const QString unshown = QStringLiteral(
        "WHERE (er.delivered_at IS NULL OR er.delivered_at < COALESCE(er.snoozed_until, er.remind_at))\n"
        "AND es.status IS NOT 'done' AND COALESCE(er.snoozed_until, er.remind_at) ");
    const QString order =
        QStringLiteral("\nORDER BY COALESCE(er.snoozed_until, er.remind_at), er.email_reference_id");
    return wrap([&] {
        std::vector<EmailReminderRecord> records =
            reminderRows(*db_, unshown + QStringLiteral("<= ?") + order, {nowSeconds});
        // Zero or less means due reminders only. The test also keeps a negative number away from
        // LIMIT, where SQLite would read it as no limit.
        if (upcoming > 0) {
            auto later =
                reminderRows(*db_, unshown + QStringLiteral("> ?") + order + QStringLiteral(" LIMIT ?"),
                             {nowSeconds, std::int64_t(upcoming)});
            // Appending keeps the whole list sorted, as the first query ends at nowSeconds and the
            // second starts after it. No reminder can be in both for the same stored time.
            records.insert(records.end(), std::make_move_iterator(later.begin()),
                           std::make_move_iterator(later.end()));
        }
        return records;
    });
}

std::optional<EmailReminderRecord> OrganizerStore::emailReminder(const QUuid& email) {
    return wrap([&]() -> std::optional<EmailReminderRecord> {
        auto records =
            reminderRows(*db_, QStringLiteral("WHERE er.email_reference_id = ?"), {uuidString(email)});
        // The upsert in setEmailReminder needs email_reference_id to be unique, so there is one
        // record at most and no ordering is needed.
        if (records.empty()) return std::nullopt;
        return std::move(records.front());
    });
}

std::optional<QString> OrganizerStore::emailSubject(const QUuid& email) {
    return wrap([&] {
        return firstText(QStringLiteral("SELECT title FROM email_labels WHERE email_reference_id = ?"),
                         {uuidString(email)});
    });
}

// Marks reminders as shown and returns how many rows were updated. A key repeated in the list
// counts again, because the WHERE does not look at delivered_at.
int OrganizerStore::markEmailRemindersDelivered(const std::vector<ReminderDeliveryKey>& keys) {
    return write([&] {
        const FollowUpTime now = followUpTime(clock_->now());
        const std::int64_t nowSeconds = ReminderInstant::seconds(now).value_or(0);
        const std::int64_t nowMs = nowMilliseconds();
        std::int64_t marked = 0;
        for (const ReminderDeliveryKey& key : keys) {
            const auto effective = ReminderInstant::seconds(key.effectiveAt);
            // A key whose time has no valid seconds cannot match a stored reminder, so it is
            // skipped and the others still go through.
            if (!effective) continue;
            // The key must match the current effective time. If the reminder was moved or snoozed
            // after the key was made, no row matches and the new time stays unshown.
            marked +=
                db_->run(QStringLiteral("UPDATE email_reminders SET delivered_at = ?, updated_at = ? WHERE "
                                        "email_reference_id = ? AND COALESCE(snoozed_until, remind_at) = ?"),
                         {std::max(*effective, nowSeconds), nowMs, uuidString(key.noteID), *effective});
        }
        return int(marked);
    });
}

void OrganizerStore::setPinned(bool pinned, const QUuid& email) {
    const QString id = uuidString(email);
    write([&] {
        requireEmail(id);
        if (pinned) {
            // OR IGNORE keeps the first pinned_at, so pinning an email twice does not move it up
            // in pinnedEmails.
            db_->run(QStringLiteral(
                         "INSERT OR IGNORE INTO email_pins (email_reference_id, pinned_at) VALUES (?, ?)"),
                     {id, nowMilliseconds()});
        } else {
            db_->run(QStringLiteral("DELETE FROM email_pins WHERE email_reference_id = ?"), {id});
            releaseReference(id);
        }
    });
}

// The latest pin comes first, and pins made in the same millisecond are ordered by reference id.
std::vector<ThreadItem> OrganizerStore::pinnedEmails() {
    return wrap([&] {
        return emailRows(
            QStringLiteral("FROM email_pins pin\nJOIN email_references r ON r.id = pin.email_reference_id"),
            QStringLiteral("ORDER BY pin.pinned_at DESC, r.id"), {});
    });
}

// UNION removes duplicates, so an email with both a status and a reminder appears once. In SQLite,
// CROSS JOIN fixes the join order, so the small followed set drives the lookup of references.
// Emails without a mail date sort by when their reference was created.
std::vector<ThreadItem> OrganizerStore::followedEmails() {
    return wrap([&] {
        // Only the emails with a status or a reminder are read, not every email.
        return emailRows(QStringLiteral("FROM (SELECT email_reference_id AS id FROM email_status UNION "
                                        "SELECT email_reference_id FROM email_reminders) followed\n"
                                        "CROSS JOIN email_references r ON r.id = followed.id"),
                         QStringLiteral("ORDER BY coalesce(l.mail_date, r.created_at), r.id"), {});
    });
}

// MARK: Waiting for replies

bool OrganizerStore::trackedLocked(const QString& companyKey) {
    // A company is tracked if its key belongs to a thread, a thread alias or an application. The
    // key is bound three times, once for each EXISTS.
    return db_->scalarInt(
                  QStringLiteral("SELECT EXISTS (SELECT 1 FROM threads WHERE company_key = ?) OR EXISTS "
                                 "(SELECT 1 FROM thread_aliases WHERE company_key = ?)\n"
                                 "OR EXISTS (SELECT 1 FROM applications WHERE company_key = ?)"),
                  {companyKey, companyKey, companyKey})
               .value_or(0) == 1;
}

// Starts a wait for a reply to a sent message, and returns true only when a new 'waiting' row was
// added.
bool OrganizerStore::watchSent(const ResolvedIdentity& message, const MessageLabel& label,
                               const CompanyIdentity& company) {
    requireThreadable(message);
    // Beyond refusing an unusable date, this protects the dereference of storableTime further
    // down, which is evaluated even when the label already has a date.
    if (!storableTime(label.mailDate)) return false;
    return write([&] {
        if (!trackedLocked(company.key)) return false;
        if (const auto existing = findReference(message.primary)) {
            // Any existing status wins, whatever it is: the email is not recorded again and its
            // status is not turned into a wait.
            if (db_->scalarInt(
                       QStringLiteral("SELECT COUNT(*) FROM email_status WHERE email_reference_id = ?"),
                       {*existing})
                    .value_or(0) == 1)
                return false;
        }
        recordLocked(message, label, company, {});
        const std::int64_t now = nowMilliseconds();
        const QString reference = findOrCreateReference(message.primary, now);
        insertLabelLocked(reference, label, now);
        // The date is read back from the stored label so that since equals the mail_date there,
        // the equality clearWaiting tests. The date passed in serves only if the label holds none.
        const std::int64_t since =
            db_->scalarInt(QStringLiteral("SELECT mail_date FROM email_labels WHERE email_reference_id = ?"),
                           {reference})
                .value_or(*storableTime(label.mailDate));
        return db_->run(
                   QStringLiteral("INSERT OR IGNORE INTO email_status (email_reference_id, status, due_on, "
                                  "since, updated_at) VALUES (?, 'waiting', NULL, ?, ?)"),
                   {reference, since, now}) == 1;
    });
}

// Turns a company's waits back to 'open' and returns how many changed, finding its threads by
// their own key or an alias. Only waits whose since equals the mail date qualify, which is how
// watchSent writes them; one set by hand starts at the clock's time instead. The limit is strict:
// a mail dated 5000 stays waiting for before = 5000 and is opened for 5001. Due day and reminder
// are not touched.
int OrganizerStore::clearWaiting(const QString& companyKey, Clock::WallTime before) {
    const std::int64_t beforeMs = millisecondsSince1970(before);
    return write([&] {
        const std::int64_t now = nowMilliseconds();
        return int(
            db_->run(QStringLiteral("UPDATE email_status SET status = 'open', since = ?, updated_at = ?\n"
                                    "WHERE status = 'waiting' AND email_reference_id IN (\n"
                                    "SELECT ti.email_reference_id FROM thread_items ti JOIN email_labels l "
                                    "ON l.email_reference_id = "
                                    "ti.email_reference_id\n"
                                    "WHERE ti.thread_id IN (SELECT id FROM threads WHERE company_key = ? "
                                    "UNION SELECT thread_id FROM "
                                    "thread_aliases WHERE company_key = ?)\n"
                                    "AND l.mail_date < ? AND l.mail_date = email_status.since)"),
                     {now, now, companyKey, companyKey, beforeMs}));
    });
}

void OrganizerStore::rememberSubject(const std::optional<QString>& subject, const QUuid& email) {
    const QString title = OrganizerNaming::cleanTitle(subject);
    // The placeholder for a missing subject is not stored, because OR IGNORE below would then keep
    // it in place of a real subject that arrives later.
    if (title == OrganizerNaming::noSubject()) return;
    write([&] {
        // An existing label is left as it is, with its title, sender and date; this fills in only
        // emails that have none.
        db_->run(QStringLiteral("INSERT OR IGNORE INTO email_labels (email_reference_id, title, sender_key, "
                                "mail_date, updated_at) VALUES (?, ?, NULL, NULL, ?)"),
                 {uuidString(email), title, nowMilliseconds()});
    });
}

// Ends waits that a received mail answers, and returns how many. A wait qualifies only if it has a
// reminder and a label, began before the mail, and has the same normalized subject. The company
// then decides, where the email's threads name one.
int OrganizerStore::endWaitOnReply(const std::optional<QString>& subject,
                                   const std::optional<QString>& fromCompanyKey, Clock::WallTime at) {
    const QString title = OrganizerNaming::cleanTitle(subject);
    if (title == OrganizerNaming::noSubject()) return 0;
    const QString wanted = SubjectNormalizer::normalize(title);
    // An empty normalized subject would match every waiting email whose title also normalizes to
    // nothing.
    if (wanted.isEmpty()) return 0;
    const std::int64_t atMs = millisecondsSince1970(at);
    return write([&] {
        struct Candidate {
            QString id;
            QString title;
        };
        std::vector<Candidate> candidates;
        // Candidates are collected before the loop, so the updates below do not change
        // email_status while this SELECT is still reading it. The comparison is strict: a wait
        // since 2000 is not ended by a mail at 2000, but is by one at 2001.
        db_->query(QStringLiteral("SELECT es.email_reference_id, l.title FROM email_status es\n"
                                  "JOIN email_reminders er ON er.email_reference_id = es.email_reference_id\n"
                                  "JOIN email_labels l ON l.email_reference_id = es.email_reference_id\n"
                                  "WHERE es.status = 'waiting' AND es.since < ?"),
                   {atMs}, [&](const SQLiteDatabase::Row& row) {
                       auto id = row.text(0);
                       auto title = row.text(1);
                       if (id && title) candidates.push_back({std::move(*id), std::move(*title)});
                       return 0;
                   });
        const std::int64_t now = nowMilliseconds();
        int ended = 0;
        for (const Candidate& candidate : candidates) {
            // Normalizing happens in C++, so the subjects are compared here and not in the SQL.
            if (SubjectNormalizer::normalize(candidate.title) != wanted) continue;
            QStringList keys;
            try {
                db_->query(
                    QStringLiteral("SELECT t.company_key FROM thread_items ti JOIN threads t ON t.id = "
                                   "ti.thread_id WHERE ti.email_reference_id = ?\n"
                                   "UNION SELECT a.company_key FROM thread_items ti JOIN thread_aliases a ON "
                                   "a.thread_id = ti.thread_id WHERE ti.email_reference_id = ?"),
                    {candidate.id, candidate.id}, [&](const SQLiteDatabase::Row& row) {
                        if (auto key = row.text(0)) keys << *key;
                        return 0;
                    });
            } catch (const SQLiteError&) {
                // Rows read before the error may already have added keys, so the list is emptied
                // to avoid judging by half of them. The subject alone then decides.
                keys.clear();  // unreadable keys count as none
            }
            // Without keys the subject is enough. With keys a and b, a mail from b ends the wait,
            // while one from c or from an unknown company does not.
            if (!keys.isEmpty() && (!fromCompanyKey || !keys.contains(*fromCompanyKey))) continue;
            // The due day belonged to the wait and goes with it, and the reminder is deleted next
            // so that it does not ask about an answered mail.
            db_->run(QStringLiteral("UPDATE email_status SET status = 'open', due_on = NULL, since = ?, "
                                    "updated_at = ? WHERE email_reference_id = ?"),
                     {now, now, candidate.id});
            db_->run(QStringLiteral("DELETE FROM email_reminders WHERE email_reference_id = ?"),
                     {candidate.id});
            ++ended;
        }
        return ended;
    });
}

}  // namespace vantel
