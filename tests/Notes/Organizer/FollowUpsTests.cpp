/*
 * Drives the organizer store through statuses, reminders and pins on emails, and through waits
 * that end when a reply arrives. The tests write through the store, then check the result through
 * its readers or by reading the database directly. An email needs a stored reference before a
 * follow-up can be set on it, so tests first obtain an id and then use it for the writes. Store,
 * database and a clock moved by hand come from the base fixture. A second fixture builds on the
 * first and adds a tracked company, an untracked one and a fixed mail date.
 */
#include "OrganizerStoreFixture.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

class FollowUps : public OrganizerStoreTest {
protected:
    // The base fixture hands back the reference's id as text, while the store's follow-up methods
    // take it as a QUuid.
    QUuid email(const QString& messageID) { return *parseUUID(ensure(messageID)); }
    // Table and column names are spliced into the SQL because a bound parameter can't stand for an
    // identifier; only the id is bound. A NULL column reads as nullopt, which the checks for a
    // cleared delivered mark rely on.
    std::optional<std::int64_t> column(const QString& table, const QString& name, const QUuid& id) {
        return db().scalarInt(
            QStringLiteral("SELECT %1 FROM %2 WHERE email_reference_id = ?").arg(name, table),
            {uuidString(id)});
    }
    // Returns the first column of the first row, or nullopt when no row matches.
    std::optional<QString> text(const QString& sql, const SQLValues& values) {
        const auto rows = db().query(sql, values, [](const SQLiteDatabase::Row& row) { return row.text(0); });
        return rows.empty() ? std::nullopt : rows.front();
    }
    // Reminder columns hold whole seconds, while the status times since and updated_at hold
    // milliseconds. Comparing a column with the wrong one of nowSeconds and nowMs fails by a
    // factor of a thousand.
    std::int64_t nowSeconds() const { return nowMs() / 1000; }
    FollowUpTime at(std::int64_t seconds) const { return followUpTimeFromSeconds(seconds); }
    bool referenced(const QUuid& id) {
        return count(QStringLiteral("email_references WHERE id = ?"), {uuidString(id)}) == 1;
    }
    bool labelled(const QUuid& id) {
        return count(QStringLiteral("email_labels WHERE email_reference_id = ?"), {uuidString(id)}) == 1;
    }
};

TEST_F(FollowUps, StatusSinceStaysWhileTheStatusStays) {
    const QUuid id = email(QStringLiteral("a"));
    store->setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-03-01"), id);
    const auto since = column(QStringLiteral("email_status"), QStringLiteral("since"), id);
    // Without this step the old and the new time would be equal, and the test couldn't tell a kept
    // since from a rewritten one.
    advance(5s);
    store->setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-04-02"), id);
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("since"), id), since);
    EXPECT_EQ(store->emailDueDay(id), QStringLiteral("2026-04-02"));
    // Setting the same status again still counts as a change of the row, so updated_at moves while
    // since stays.
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("updated_at"), id), nowMs());
    advance(5s);
    store->setEmailStatus(TrackerStatus::open, std::nullopt, id);
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("since"), id), nowMs());
    EXPECT_EQ(store->emailDueDay(id), std::nullopt);  // a missing due day clears it
}

TEST_F(FollowUps, FollowedEmailsHoldOnceTheTextsTheyRepeat) {
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b")})
        store->setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-03-01"), email(id));
    const auto followed = store->followedEmails();
    ASSERT_EQ(followed.size(), 2u);
    ASSERT_TRUE(followed[0].dueOn && followed[1].dueOn);
    // Equal text wouldn't prove this: isSharedWith asks whether both strings use the same buffer.
    // The list reads one row per email, so repeated due days and accounts would otherwise each
    // take their own memory.
    EXPECT_TRUE(followed[0].dueOn->isSharedWith(*followed[1].dueOn));
    const auto first = followed[0].identity.account(), second = followed[1].identity.account();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isSharedWith(*second));
}

TEST_F(FollowUps, ClearingTheStatusTakesTheDueDayAndRejectsABadDay) {
    const QUuid id = email(QStringLiteral("a"));
    store->setEmailStatus(TrackerStatus::open, QStringLiteral("2026-03-01"), id);
    // The due day is checked even though a cleared status has no use for it, and before anything
    // is deleted: the check below still finds the old day.
    EXPECT_ORGANIZER_ERROR(store->setEmailStatus(std::nullopt, QStringLiteral("2026-02-30"), id),
                           invalidDueDate);
    EXPECT_EQ(store->emailDueDay(id), QStringLiteral("2026-03-01"));
    store->setEmailStatus(std::nullopt, std::nullopt, id);
    EXPECT_EQ(count(QStringLiteral("email_status")), 0);
    EXPECT_EQ(store->emailDueDay(id), std::nullopt);
}

TEST_F(FollowUps, FailuresOfTheWrites) {
    const QUuid unknown = QUuid::createUuid();
    EXPECT_ORGANIZER_ERROR(store->setEmailStatus(TrackerStatus::open, std::nullopt, unknown), notFound);
    EXPECT_ORGANIZER_ERROR(store->setEmailReminder(at(100), unknown), notFound);
    EXPECT_ORGANIZER_ERROR(store->setPinned(true, unknown), notFound);
    const QUuid id = email(QStringLiteral("a"));
    // The email exists here but has no reminder yet, and a snooze doesn't create one.
    EXPECT_ORGANIZER_ERROR(store->snoozeEmailReminder(id, at(100)), notFound);
    // One millisecond before zero rounds down to second -1, so it is refused instead of becoming
    // 0.
    EXPECT_ORGANIZER_ERROR(store->setEmailReminder(followUpTimeFromMilliseconds(-1), id),
                           invalidReminderTime);
    EXPECT_ORGANIZER_ERROR(store->setEmailReminder(at(253402300800), id), invalidReminderTime);
    // The last second in range is accepted. The snooze after it is later than this reminder, so
    // only the range can be the reason for its refusal.
    store->setEmailReminder(at(253402300799), id);
    EXPECT_ORGANIZER_ERROR(store->snoozeEmailReminder(id, at(253402300800)), invalidReminderTime);

    // An email known only by its fingerprint does have a reference, yet it can't take a status, a
    // reminder or a pin. The error differs from the one for an unknown id.
    const QUuid fingerprint = *parseUUID(fingerprintReference());
    EXPECT_ORGANIZER_ERROR(store->setEmailStatus(TrackerStatus::open, std::nullopt, fingerprint),
                           requiresMessageID);
    EXPECT_ORGANIZER_ERROR(store->setEmailReminder(at(100), fingerprint), requiresMessageID);
    EXPECT_ORGANIZER_ERROR(store->setPinned(true, fingerprint), requiresMessageID);
    EXPECT_ORGANIZER_ERROR(store->findEmailReference(MessageIdentity::fingerprint(QStringLiteral("acct"),
                                                                                  QStringLiteral("digest"))),
                           requiresMessageID);
}

TEST_F(FollowUps, SnoozeAndNewTimesMoveTheEffectiveTimeAndClearTheMark) {
    const QUuid id = email(QStringLiteral("a"));
    const std::int64_t remind = nowSeconds() - 100;
    store->setEmailReminder(at(remind), id);
    // A mark is keyed by the email and the effective time that was shown. The return value counts
    // the reminders marked.
    EXPECT_EQ(store->markEmailRemindersDelivered({{id, at(remind)}}), 1);
    // A snooze must lie strictly after the effective time, so the same second is refused. The
    // refused call leaves the delivered mark in place, as the next line checks.
    EXPECT_ORGANIZER_ERROR(store->snoozeEmailReminder(id, at(remind)), invalidReminderTime);
    EXPECT_EQ(column(QStringLiteral("email_reminders"), QStringLiteral("delivered_at"), id), nowSeconds());
    // One second later is enough, even though that is still in the past. The reminder has a new
    // effective time, so the old mark no longer applies and is cleared.
    store->snoozeEmailReminder(id, at(remind + 1));
    EXPECT_EQ(column(QStringLiteral("email_reminders"), QStringLiteral("snoozed_until"), id), remind + 1);
    EXPECT_EQ(column(QStringLiteral("email_reminders"), QStringLiteral("delivered_at"), id), std::nullopt);
    // The limit has moved along: it is now measured against the snooze, not the original remindAt.
    EXPECT_ORGANIZER_ERROR(store->snoozeEmailReminder(id, at(remind + 1)), invalidReminderTime);

    EXPECT_EQ(store->markEmailRemindersDelivered({{id, at(remind + 1)}}), 1);
    // A new reminder time drops both the snooze and the mark. Were the snooze kept, it would go on
    // overriding the new time.
    store->setEmailReminder(at(remind + 50), id);
    const auto records = store->emailReminders();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].schedule.remindAt, at(remind + 50));
    EXPECT_EQ(records[0].schedule.snoozedUntil, std::nullopt);
    EXPECT_EQ(records[0].schedule.deliveredAt, std::nullopt);
}

TEST_F(FollowUps, TheDeliveredMarkFollowsTheEffectiveTime) {
    const QUuid id = email(QStringLiteral("a"));
    // Ten minutes ahead of the clock, so that the effective time and the current time can be told
    // apart in the mark.
    const std::int64_t later = nowSeconds() + 600;
    store->setEmailReminder(at(later), id);
    // A key for another time changes nothing.
    EXPECT_EQ(store->markEmailRemindersDelivered({{id, at(later - 1)}, {QUuid::createUuid(), at(later)}}), 0);
    EXPECT_EQ(column(QStringLiteral("email_reminders"), QStringLiteral("delivered_at"), id), std::nullopt);
    // The clock lags behind the reminder: the mark is the effective time itself.
    EXPECT_EQ(store->markEmailRemindersDelivered({{id, followUpTimeFromMilliseconds(later * 1000 + 700)}}),
              1);
    // The extra 700 milliseconds of the key were rounded down before matching. The mark is the
    // later of now and the effective time: had it been now, 600 seconds too early, the reminder
    // would still count as undelivered.
    EXPECT_EQ(column(QStringLiteral("email_reminders"), QStringLiteral("delivered_at"), id), later);
    // A key before zero matches nothing and returns 0, where setting a reminder to such a time
    // would throw.
    EXPECT_EQ(store->markEmailRemindersDelivered({{id, followUpTimeFromMilliseconds(-5000)}}), 0);
}

TEST_F(FollowUps, RemindersReadInScheduleOrderWithTheirStatus) {
    const QUuid a = email(QStringLiteral("a"));
    const QUuid b = email(QStringLiteral("b"));
    const QUuid c = email(QStringLiteral("c"));
    store->setEmailReminder(at(500), a);
    store->setEmailReminder(at(100), b);
    // Moves b from first to last: the order goes by the effective time, 900, and not by remindAt,
    // 100.
    store->snoozeEmailReminder(b, at(900));
    store->setEmailReminder(at(500), c);
    store->setEmailStatus(TrackerStatus::done, QStringLiteral("2026-01-02"), c);
    const auto records = store->emailReminders();
    ASSERT_EQ(records.size(), 3u);
    // Both a and c are at 500, so their id texts decide. The test works out which comes first
    // instead of assuming it.
    const bool aFirst = uuidString(a) < uuidString(c);
    EXPECT_EQ(records[0].emailID, aFirst ? a : c);
    EXPECT_EQ(records[1].emailID, aFirst ? c : a);
    EXPECT_EQ(records[2].emailID, b);
    for (const auto& record : records) {
        EXPECT_EQ(record.schedule.noteID, record.emailID);
        // A reminder on an email without a status row reads as open, not as having no status.
        EXPECT_EQ(record.schedule.status, record.emailID == c ? TrackerStatus::done : TrackerStatus::open);
    }
    // Picks c's record wherever the tie put it, and a's below.
    const auto& withStatus = records[aFirst ? 1 : 0].schedule;
    EXPECT_EQ(withStatus.dueOn, QStringLiteral("2026-01-02"));
    const auto& withoutStatus = records[aFirst ? 0 : 1].schedule;
    EXPECT_EQ(withoutStatus.dueOn, std::nullopt);
    // With no status involved, updatedAt is the moment the reminder was written, to the
    // millisecond.
    EXPECT_EQ(withoutStatus.updatedAt, followUpTimeFromMilliseconds(nowMs()));
}

TEST_F(FollowUps, AMarkOlderThanTheEffectiveTimeLeavesTheReminderUnshown) {
    const QUuid id = email(QStringLiteral("a"));
    const FollowUpTime now = followUpTimeFromMilliseconds(nowMs());
    store->setEmailReminder(at(nowSeconds() - 50), id);
    // As a restored or shared row may hold it: shown once, for an earlier time.
    db().run(QStringLiteral("UPDATE email_reminders SET delivered_at = ? WHERE email_reference_id = ?"),
             {nowSeconds() - 60, uuidString(id)});
    // The mark at 60 seconds ago is older than the effective time of 50 seconds ago, so having a
    // mark at all isn't enough to count as shown.
    ASSERT_EQ(store->unshownEmailReminders(now, 0).size(), 1u);
    EXPECT_EQ(store->markEmailRemindersDelivered({{id, at(nowSeconds() - 50)}}), 1);
    EXPECT_TRUE(store->unshownEmailReminders(now, 5).empty());
    // Marking a reminder keeps its row; it only drops out of the unshown list.
    EXPECT_EQ(count(QStringLiteral("email_reminders")), 1);
}

TEST_F(FollowUps, PinsAndTheFollowedList) {
    const QUuid pinnedOnly = email(QStringLiteral("p"));
    const QUuid done = email(QStringLiteral("d"));
    // Gives the third reference a later creation time than the first two, which fixes the order of
    // the followed list below.
    advance(1s);
    const QUuid reminded = email(QStringLiteral("r"));
    store->setPinned(true, pinnedOnly);
    const auto firstPin = column(QStringLiteral("email_pins"), QStringLiteral("pinned_at"), pinnedOnly);
    advance(1s);
    store->setPinned(true, done);
    advance(1s);
    store->setPinned(true, pinnedOnly);
    // Pinning again keeps the first time. Otherwise this email would move ahead of the one pinned
    // in between.
    EXPECT_EQ(column(QStringLiteral("email_pins"), QStringLiteral("pinned_at"), pinnedOnly), firstPin);
    const auto pinned = store->pinnedEmails();
    ASSERT_EQ(pinned.size(), 2u);
    // The latest pin comes first.
    EXPECT_EQ(pinned[0].id, done);
    EXPECT_TRUE(pinned[0].pinned);

    store->setEmailStatus(TrackerStatus::done, std::nullopt, done);
    store->setEmailReminder(at(1000), reminded);
    const auto followed = store->followedEmails();
    // A pin alone doesn't make an email followed, so only the ones with a status or a reminder are
    // listed. A done status still counts.
    ASSERT_EQ(followed.size(), 2u);
    EXPECT_EQ(followed[0].id, done);  // created first
    EXPECT_EQ(followed[0].status, TrackerStatus::done);
    EXPECT_EQ(followed[1].id, reminded);
    EXPECT_EQ(followed[1].remindAt, wallTimeFromSeconds(1000));
}

TEST_F(FollowUps, RemovingTheLastFollowUpReleasesTheEmail) {
    const QUuid id = email(QStringLiteral("a"));
    store->setEmailStatus(TrackerStatus::open, std::nullopt, id);
    store->setEmailReminder(at(100), id);
    store->setPinned(true, id);
    store->setEmailStatus(std::nullopt, std::nullopt, id);
    store->setEmailReminder(std::nullopt, id);
    // The pin still holds the reference after status and reminder are gone. Only removing the last
    // of the three deletes the reference together with its label.
    EXPECT_TRUE(referenced(id));
    EXPECT_TRUE(labelled(id));
    store->setPinned(false, id);
    EXPECT_FALSE(referenced(id));
    EXPECT_FALSE(labelled(id));

    const QUuid noted = email(QStringLiteral("n"));
    // A note holds the reference as well, so removing the only follow-up leaves this email
    // findable.
    noteFor(uuidString(noted), QStringLiteral("kept"));
    store->setEmailReminder(at(100), noted);
    store->setEmailReminder(std::nullopt, noted);
    EXPECT_TRUE(referenced(noted));
    EXPECT_EQ(store->findEmailReference(rfc(QStringLiteral("n")).primary), noted);
    // An identity that was never stored gives nullopt, unlike a fingerprint identity, for which
    // the lookup throws.
    EXPECT_EQ(store->findEmailReference(rfc(QStringLiteral("missing")).primary), std::nullopt);
}

// MARK: Waiting for replies

class ReplyWatch : public FollowUps {
protected:
    // The tracked company: the constructor files an email under it.
    const CompanyIdentity acme{QStringLiteral("acme.com"), QStringLiteral("Acme"),
                               QStringLiteral("acme.com")};
    // No test files an email under this one, so it stands for a company the store doesn't track.
    const CompanyIdentity globex{QStringLiteral("globex.com"), QStringLiteral("Globex"), std::nullopt};
    // A fixed mail date in milliseconds, distinct from the test clock, so that a since taken from
    // the mail can be told from one taken from now.
    static constexpr std::int64_t mailed = 1'600'000'000'000;

    // Makes acme known to the store before each test. Without a filed email, watchSent would turn
    // its mail down as it does for globex.
    ReplyWatch() { store->record(rfc(QStringLiteral("seed")), label(QStringLiteral("Hello")), acme, {}); }
    // Dereferences the lookup, so use it only for a message that already has a reference.
    QUuid referenceOf(const QString& messageID) { return *store->findEmailReference(rfc(messageID).primary); }
    std::optional<QString> statusOf(const QUuid& id) {
        return text(QStringLiteral("SELECT status FROM email_status WHERE email_reference_id = ?"),
                    {uuidString(id)});
    }
    // A wait set from the note window: status waiting since now, with a reminder.
    QUuid waitFromNote(const QString& messageID, const QString& subject,
                       const std::optional<CompanyIdentity>& company) {
        QUuid id;
        if (company) {
            store->record(rfc(messageID), label(subject, mailed), *company, {});
            id = referenceOf(messageID);
        } else {
            id = email(messageID);
            // The label has to go first, because rememberSubject leaves an existing one alone and
            // the wait would keep the wrong subject.
            db().run(QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = ?"),
                     {uuidString(id)});
            store->rememberSubject(subject, id);
        }
        store->setEmailStatus(TrackerStatus::waiting, QStringLiteral("2026-01-05"), id);
        // The reminder is what lets endWaitOnReply find this wait; one without a reminder is
        // passed over.
        store->setEmailReminder(at(nowSeconds() + 3 * 86400), id);
        return id;
    }
};

TEST_F(ReplyWatch, SentMailToATrackedCompanyWaitsFromItsMailDate) {
    // Mail without a date is turned down because the wait would have no start. This and the
    // untracked company return false and leave no reference behind.
    EXPECT_FALSE(store->watchSent(rfc(QStringLiteral("nodate")), label(QStringLiteral("Hi")), acme));
    EXPECT_FALSE(
        store->watchSent(rfc(QStringLiteral("untracked")), label(QStringLiteral("Hi"), mailed), globex));
    EXPECT_EQ(store->findEmailReference(rfc(QStringLiteral("nodate")).primary), std::nullopt);
    EXPECT_EQ(store->findEmailReference(rfc(QStringLiteral("untracked")).primary), std::nullopt);
    // An empty message ID is an error, not a plain refusal.
    EXPECT_ORGANIZER_ERROR(store->watchSent(rfc(QString()), label(QStringLiteral("Hi"), mailed), acme),
                           requiresMessageID);

    EXPECT_TRUE(store->watchSent(rfc(QStringLiteral("sent")), label(QStringLiteral("Hi"), mailed), acme));
    const QUuid sent = referenceOf(QStringLiteral("sent"));
    EXPECT_EQ(statusOf(sent), QStringLiteral("waiting"));
    // The wait starts when the mail was sent, not when the store learned of it.
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("since"), sent), mailed);
    EXPECT_TRUE(store->thread(rfc(QStringLiteral("sent")).primary));
    // The first call already set a status, so the second reports false and doesn't move the start.
    EXPECT_FALSE(
        store->watchSent(rfc(QStringLiteral("sent")), label(QStringLiteral("Hi"), mailed + 5), acme));

    // A stored label's date rules over the one passed in.
    store->record(rfc(QStringLiteral("labelled")), label(QStringLiteral("Hi"), mailed - 777), acme, {});
    EXPECT_TRUE(store->watchSent(rfc(QStringLiteral("labelled")), label(QStringLiteral("Hi"), mailed), acme));
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("since"),
                     referenceOf(QStringLiteral("labelled"))),
              mailed - 777);
}

TEST_F(ReplyWatch, AnyExistingStatusIsKept) {
    for (const TrackerStatus status : allTrackerStatuses) {
        // The raw value serves both as a distinct message ID for each round and as the text
        // expected in the database.
        const QString messageID = rawValue(status);
        const QUuid id = email(messageID);
        store->setEmailStatus(status, std::nullopt, id);
        // Even a done email isn't turned back into a waiting one by its own sent mail.
        EXPECT_FALSE(store->watchSent(rfc(messageID), label(QStringLiteral("Hi"), mailed), acme))
            << messageID.toStdString();
        EXPECT_EQ(statusOf(id), rawValue(status));
    }
}

TEST_F(ReplyWatch, NewerMailEndsOnlyWaitsFoundInSentMail) {
    store->watchSent(rfc(QStringLiteral("sent")), label(QStringLiteral("Hi"), mailed), acme);
    const QUuid fromNote = waitFromNote(QStringLiteral("note"), QStringLiteral("Offer"), acme);
    const QUuid sent = referenceOf(QStringLiteral("sent"));
    // The wait began exactly at mailed, so mail of that same millisecond doesn't end it, while one
    // millisecond later does.
    EXPECT_EQ(store->clearWaiting(acme.key, wallTimeFromMilliseconds(mailed)), 0);  // not strictly after
    EXPECT_EQ(store->clearWaiting(globex.key, wallTimeFromMilliseconds(mailed + 1)), 0);
    EXPECT_EQ(store->clearWaiting(acme.key, wallTimeFromMilliseconds(mailed + 1)), 1);
    EXPECT_EQ(statusOf(sent), QStringLiteral("open"));
    // The status now starts at the moment of the change, not at the date of the mail that caused
    // it.
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("since"), sent), nowMs());
    EXPECT_EQ(statusOf(fromNote), QStringLiteral("waiting"));
}

TEST_F(ReplyWatch, ASameSubjectReplyEndsWaitsWithAReminder) {
    store->watchSent(rfc(QStringLiteral("sent")), label(QStringLiteral("Offer"), mailed), acme);
    const QUuid fromNote = waitFromNote(QStringLiteral("note"), QStringLiteral("Offer"), acme);
    const QUuid sent = referenceOf(QStringLiteral("sent"));
    // Taken before the clock moves, so it equals the start of the note's wait.
    const auto since = wallTimeFromMilliseconds(nowMs());
    advance(1h);
    // The subject would match here, so the time alone decides: a reply must come strictly after
    // the wait began.
    EXPECT_EQ(store->endWaitOnReply(QStringLiteral("RE: offer"), acme.key, since), 0);  // not after since
    // Each of these four calls has a late enough time and fails on one point: no subject, another
    // subject, another company, or no company for a wait that has one.
    EXPECT_EQ(store->endWaitOnReply(std::nullopt, acme.key, clock.now()), 0);
    EXPECT_EQ(store->endWaitOnReply(QStringLiteral("Re: Other"), acme.key, clock.now()), 0);
    EXPECT_EQ(store->endWaitOnReply(QStringLiteral("Re: Offer"), globex.key, clock.now()), 0);
    EXPECT_EQ(store->endWaitOnReply(QStringLiteral("Re: Offer"), std::nullopt, clock.now()), 0);
    // Reply and forward prefixes are stripped, even when stacked, and case is ignored: "re: FWD:
    // OFFER" comes down to the stored "Offer".
    EXPECT_EQ(store->endWaitOnReply(QStringLiteral("re: FWD: OFFER"), acme.key, clock.now()), 1);
    EXPECT_EQ(statusOf(fromNote), QStringLiteral("open"));
    // Ending the wait clears the due day and removes the reminder along with the change to open.
    EXPECT_EQ(store->emailDueDay(fromNote), std::nullopt);
    EXPECT_EQ(column(QStringLiteral("email_status"), QStringLiteral("since"), fromNote), nowMs());
    EXPECT_EQ(count(QStringLiteral("email_reminders")), 0);
    EXPECT_EQ(statusOf(sent), QStringLiteral("waiting"));  // no reminder: not this kind of wait
}

TEST_F(ReplyWatch, AWaitOutsideAnyCompanyEndsOnAReplyFromAnyone) {
    const QUuid id = waitFromNote(QStringLiteral("loose"), QStringLiteral("Question"), std::nullopt);
    // The wait starts at the current time and a reply must be later, so without this step the call
    // below would end nothing.
    advance(1s);
    // With no company on the wait, the sender doesn't need one either, and the subject alone makes
    // the match.
    EXPECT_EQ(store->endWaitOnReply(QStringLiteral("Re: Question"), std::nullopt, clock.now()), 1);
    EXPECT_EQ(statusOf(id), QStringLiteral("open"));
}

TEST_F(ReplyWatch, RememberedSubjectsNeverReplaceALabel) {
    const QUuid id = email(QStringLiteral("a"));  // labelled "Subject"
    store->rememberSubject(QStringLiteral("Another"), id);
    EXPECT_EQ(
        text(QStringLiteral("SELECT title FROM email_labels WHERE email_reference_id = ?"), {uuidString(id)}),
        QStringLiteral("Subject"));
    // Clears the way for the cases below, since with a label in place no remembered subject would
    // be written.
    db().run(QStringLiteral("DELETE FROM email_labels"));
    // A blank or missing subject writes no label, instead of an empty title.
    store->rememberSubject(QStringLiteral("  "), id);
    store->rememberSubject(std::nullopt, id);
    EXPECT_EQ(count(QStringLiteral("email_labels")), 0);
    // Spaces are trimmed at the ends and runs inside are reduced to one before the title is
    // stored.
    store->rememberSubject(QStringLiteral(" Next  step "), id);
    EXPECT_EQ(
        text(QStringLiteral("SELECT title FROM email_labels WHERE email_reference_id = ?"), {uuidString(id)}),
        QStringLiteral("Next step"));
}

}  // namespace
}  // namespace vantel::test
