// Sender cards, company notes, the view history and the lists over stored emails that
// people and recents read.
#include "Markdown/Checklist.h"
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

// Accepts exactly 64 lower-case hexadecimal digits. Upper-case digits are refused and not
// converted, so that one key can't be stored in two spellings.
bool isSenderKey(const QString& key) {
    if (key.size() != 64) return false;
    return std::all_of(key.begin(), key.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Raises the limit to at least 1. SQLite reads a negative LIMIT as no limit, so a -1 passed on as
// it is would fetch the whole table; here it becomes 1, and so does 0.
SQLValue boundLimit(int limit) {
    return SQLValue(std::max(limit, 1));
}

// An email of the smart lists: filed, noted, statused or tagged (of `r`).
QString organisedEmail() {
    return QStringLiteral(
        "r.identity_method = 'rfc_message_id' AND ("
        "EXISTS (SELECT 1 FROM thread_items t WHERE t.email_reference_id = r.id) "
        "OR EXISTS (SELECT 1 FROM notes t WHERE t.email_reference_id = r.id) "
        "OR EXISTS (SELECT 1 FROM email_status t WHERE t.email_reference_id = r.id) "
        "OR EXISTS (SELECT 1 FROM email_tags t WHERE t.email_reference_id = r.id))");
}

// "WITH chosen (id, k)": the newest `?2` emails of the sender `?1` (by mail date, else by
// creation; ties by id) whose note passes `noteCondition` when one is given. The dated ones
// are walked down the sender's date index and stopped at the limit, so a sender of many
// emails costs what the page shows; the undated ones, few, are read beside them.
QString senderNewest(const QString& noteCondition) {
    // The same condition goes into both halves below, so both must call the labels `d`. The
    // caller's part refers to the note as `n`.
    const QString noted = noteCondition.isEmpty()
                              ? QString()
                              : QStringLiteral(
                                    " AND EXISTS (SELECT 1 FROM notes n WHERE n.email_reference_id = "
                                    "d.email_reference_id AND ") +
                                    noteCondition + QStringLiteral(")");
    // With a limit of 2, mail dates 100, 90 and 80 and an undated email created at 95, the inner
    // select yields 100 and 90, the union adds 95, and the outer limit leaves 100 and 95. The
    // inner SELECT * is needed because SQLite allows no ORDER BY or LIMIT directly before UNION
    // ALL. The numbered parameters occur several times but are bound once. INDEXED BY makes the
    // statement fail if the index does not exist.
    return QStringLiteral(
               "WITH chosen AS (SELECT id, k FROM (SELECT * FROM (SELECT d.email_reference_id AS id, "
               "d.mail_date AS k FROM email_labels d INDEXED BY ix_email_labels_sender_date WHERE "
               "d.sender_key = ?1 AND d.mail_date IS NOT NULL") +
           noted +
           QStringLiteral(
               " ORDER BY d.mail_date DESC, d.email_reference_id LIMIT ?2)\n"
               "UNION ALL SELECT d.email_reference_id, u.created_at FROM email_labels d INDEXED BY "
               "ix_email_labels_sender_date JOIN email_references u ON u.id = d.email_reference_id "
               "WHERE d.sender_key = ?1 AND d.mail_date IS NULL") +
           noted + QStringLiteral(") ORDER BY k DESC, id LIMIT ?2)\n");
}

}  // namespace

void OrganizerStore::setPersonCard(const QString& senderKey, const QString& text) {
    if (!isSenderKey(senderKey)) throw error(OrganizerError::Case::notFound);
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    // The length is checked on the trimmed text, the one that gets stored, so surrounding blanks
    // don't count against the limit. An empty text skips the check because it means deletion.
    if (!trimmed.isEmpty() && !RecordLimits::fits(RecordLimits::personCard, trimmed))
        throw error(OrganizerError::Case::invalidValue);
    write([&] {
        // Clearing the text removes the row, so no empty card is stored. Deleting a card that
        // isn't there is no error.
        if (trimmed.isEmpty()) {
            db_->run(QStringLiteral("DELETE FROM person_cards WHERE sender_key = ?"), {senderKey});
            return;
        }
        // The sender key is the conflict target, so a second card replaces the first one's text
        // and time and adds no row.
        db_->run(
            QStringLiteral("INSERT INTO person_cards (sender_key, content, updated_at) VALUES (?, ?, ?) "
                           "ON CONFLICT(sender_key) DO UPDATE SET content = excluded.content, updated_at = "
                           "excluded.updated_at"),
            {senderKey, trimmed, nowMilliseconds()});
    });
}

// The key is not checked as in setPersonCard; one in another form is simply looked up as it is.
std::optional<QString> OrganizerStore::personCard(const QString& senderKey) {
    return wrap([&] {
        return firstText(QStringLiteral("SELECT content FROM person_cards WHERE sender_key = ?"),
                         {senderKey});
    });
}

void OrganizerStore::setCompanyNote(const QUuid& threadID, const QString& text) {
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (!trimmed.isEmpty() && !RecordLimits::fits(RecordLimits::companySummary, trimmed))
        throw error(OrganizerError::Case::invalidValue);
    write([&] {
        const QString thread = uuidString(threadID);
        // Checked before the branch on the empty text, so clearing the note of an unknown thread
        // throws notFound too. The check runs in the same write as the change that relies on it.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM threads WHERE id = ?"), {thread})
                .value_or(0) != 1)
            throw error(OrganizerError::Case::notFound);
        if (trimmed.isEmpty()) {
            db_->run(QStringLiteral("DELETE FROM company_notes WHERE thread_id = ?"), {thread});
            return;
        }
        db_->run(
            QStringLiteral("INSERT INTO company_notes (thread_id, content, updated_at) VALUES (?, ?, ?) "
                           "ON CONFLICT(thread_id) DO UPDATE SET content = excluded.content, updated_at = "
                           "excluded.updated_at"),
            {thread, trimmed, nowMilliseconds()});
    });
}

std::optional<QString> OrganizerStore::companyNote(const QUuid& threadID) {
    return wrap([&] {
        return firstText(QStringLiteral("SELECT content FROM company_notes WHERE thread_id = ?"),
                         {uuidString(threadID)});
    });
}

std::vector<ThreadItem> OrganizerStore::emails(const QString& senderKey, int limit) {
    return wrap([&] {
        // In SQLite a CROSS JOIN keeps the tables in the order written, so the few chosen ids
        // drive the look-ups into email_references. The order is stated again at the end because
        // the order inside the WITH part does not bind the outer statement.
        return emailRows(senderNewest(QString()) + QStringLiteral("SELECT r.id, ") + emailColumns() +
                             QStringLiteral("FROM chosen c CROSS JOIN email_references r ON r.id = c.id") +
                             emailJoins() + QStringLiteral("ORDER BY c.k DESC, c.id"),
                         {senderKey, boundLimit(limit)});
    });
}

// Expects the email id, title and note text in columns 0 to 2, and the message id in column 3 when
// `withMessageID` is set. openTasks selects three columns and passes false, so the fourth is not
// read there. A note can give several tasks or none, and they come out in the order of the rows
// and, within a note, in that of Checklist::openItems.
std::vector<SenderTask> OrganizerStore::taskRows(const QString& sql, const SQLValues& values,
                                                 bool withMessageID) {
    std::vector<SenderTask> tasks;
    wrap([&] {
        db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
            const auto email = parseUUID(row.text(0).value_or(QString()));
            if (!email) return 0;
            const auto title = row.text(1);
            const auto messageID = withMessageID ? row.text(3) : std::nullopt;
            // The statements merely test whether "[ ]" occurs somewhere in the note; what counts
            // as an open item is decided here. A note with the characters in plain text can pass
            // the statement and still add no task.
            for (const Checklist::OpenItem& item : Checklist::openItems(row.text(2).value_or(QString())))
                tasks.push_back(SenderTask{*email, title, item.text, messageID, item.occurrence});
            return 0;
        });
    });
    return tasks;
}

// The note condition is applied while the emails are chosen, so emails without a possible task
// don't use up the limit. The limit counts emails and not tasks: 5 emails with three open items
// each give 15.
std::vector<SenderTask> OrganizerStore::openTasks(const QString& senderKey, int limit) {
    return taskRows(
        senderNewest(QStringLiteral("instr(n.content, '[ ]') > 0")) +
            QStringLiteral("SELECT r.id, l.title, n.content FROM chosen c CROSS JOIN email_references "
                           "r ON r.id = c.id JOIN email_labels l ON l.email_reference_id = r.id JOIN "
                           "notes n ON n.email_reference_id = r.id ORDER BY c.k DESC, c.id"),
        {senderKey, boundLimit(limit)}, false);
}

// Starts from the notes of all senders, the latest changed first, and again limits the notes and
// not the tasks. The label is a left join, so an email without one still shows its tasks, without
// a title.
std::vector<SenderTask> OrganizerStore::allOpenTasks(int limit) {
    return taskRows(QStringLiteral("SELECT r.id, l.title, n.content, r.message_id FROM notes n "
                                   "JOIN email_references r ON r.id = n.email_reference_id "
                                   "LEFT JOIN email_labels l ON l.email_reference_id = r.id "
                                   "WHERE instr(n.content, '[ ]') > 0 "
                                   "ORDER BY n.updated_at DESC, r.id LIMIT ?"),
                    {boundLimit(limit)}, true);
}

// Goes from the sender's labels to the emails filed with an application. Several emails of one
// application give its id once, and an id that can't be read is left out.
QSet<QUuid> OrganizerStore::applicationIDs(const QString& senderKey) {
    QSet<QUuid> ids;
    wrap([&] {
        db_->query(QStringLiteral(
                       "SELECT DISTINCT a.application_id FROM application_emails a JOIN email_labels l ON "
                       "l.email_reference_id = a.email_reference_id WHERE l.sender_key = ?"),
                   {senderKey}, [&](const SQLiteDatabase::Row& row) {
                       if (auto id = parseUUID(row.text(0).value_or(QString()))) ids.insert(*id);
                       return 0;
                   });
    });
    return ids;
}

void OrganizerStore::recordView(const MessageIdentity& identity) {
    // An email known by fingerprint alone is not recorded, and the call returns before a write is
    // started.
    if (identity.which() == MessageIdentity::Case::fingerprint) return;
    write([&] {
        const auto reference = findReference(identity);
        // Viewing does not create a reference: an email the store doesn't know leaves no trace in
        // the history.
        if (!reference) return;
        // One row per email, so viewing it again moves it to the front of recentlyViewed and does
        // not list it twice.
        db_->run(
            QStringLiteral("INSERT INTO email_views (email_reference_id, viewed_at) VALUES (?, ?) "
                           "ON CONFLICT(email_reference_id) DO UPDATE SET viewed_at = excluded.viewed_at"),
            {*reference, nowMilliseconds()});
    });
}

int OrganizerStore::clearViews() {
    return write([&] {
        // Counted before the delete and within the same write, so the number returned is that of
        // the rows removed.
        const auto count = db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM email_views")).value_or(0);
        db_->run(QStringLiteral("DELETE FROM email_views"));
        return int(count);
    });
}

std::vector<ThreadItem> OrganizerStore::recentlyViewed(int limit) {
    return wrap([&] {
        return emailRows(
            QStringLiteral("FROM email_views v\nJOIN email_references r ON r.id = v.email_reference_id"),
            QStringLiteral("ORDER BY v.viewed_at DESC, r.id\nLIMIT ?"), {boundLimit(limit)});
    });
}

std::vector<ThreadItem> OrganizerStore::recentlyNoted(int limit) {
    return wrap([&] {
        // Walked from the newest note down (ix_notes_updated), stopping at the limit: one
        // note per email, so `n` of the joins is the note walked.
        return emailRows(QStringLiteral("FROM notes noted\nCROSS JOIN email_references r ON r.id = "
                                        "noted.email_reference_id"),
                         QStringLiteral("WHERE r.identity_method = 'rfc_message_id'\n"
                                        "ORDER BY noted.updated_at DESC, r.id\nLIMIT ?"),
                         {boundLimit(limit)});
    });
}

std::vector<ThreadedEmail> OrganizerStore::threadedEmails(int limit) {
    std::vector<ThreadedEmail> emails;
    wrap([&] {
        const QString organised = organisedEmail();
        // The quick way through newestEmails comes first; when it gives nothing, the statement
        // below does the same selection without the indexes.
        if (auto newest = newestEmails(organised, limit, false)) {
            emails = std::move(*newest);
            return;
        }
        // Without the date indexes the newest ids are chosen first, from the keys and dates
        // alone, and only the chosen rows get their columns.
        const QString newest = QStringLiteral("ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id");
        // Chooses by mail date, or by creation where there is none, with the id settling ties. The
        // same ORDER BY text is used inside, to pick the rows for the limit, and outside, because
        // IN does not pass the inner order on.
        const QString chosen = QStringLiteral("SELECT r.id FROM email_references r LEFT JOIN ") +
                               datedLabels() + QStringLiteral(" ON l.email_reference_id = r.id\nWHERE ") +
                               organised + QStringLiteral("\n") + newest + QStringLiteral(" LIMIT ?1");
        const QString sql = QStringLiteral("SELECT r.id, ") + emailColumns() +
                            QStringLiteral(", ti.thread_id FROM email_references r") + emailJoins() +
                            QStringLiteral("WHERE r.id IN (") + chosen + QStringLiteral(")\n") + newest;
        db_->query(sql, {boundLimit(limit)}, [&](const SQLiteDatabase::Row& row) {
            auto item = threadItem(row);
            if (!item) return 0;
            // The thread id was appended behind the id and the columns of emailColumns, which puts
            // it at 13. A column added there shifts this index.
            const auto thread = row.text(13);
            emails.push_back(ThreadedEmail{thread ? parseUUID(*thread) : std::nullopt, std::move(*item)});
            return 0;
        });
    });
    return emails;
}

// Hands the newest organised emails with a mail date to `take`, newest first, until it returns
// false or the limit is reached. The result tells whether those keys can stand as they are: false
// when an index is missing, before anything was handed over, or when undated emails would push
// some of them past the limit. Undated emails themselves are not handed over, just counted. After
// a false, the keys taken so far should not be relied on as the newest.
bool OrganizerStore::walkThreadedKeys(int limit, const std::function<bool(const ThreadedKey&)>& take) {
    return wrap([&] {
        // Must come first: the statements below name two of these indexes with INDEXED BY, and
        // SQLite refuses to prepare them when such an index does not exist.
        if (!hasIndexes({QStringLiteral("ix_email_labels_newest"), QStringLiteral("ix_email_undated_created"),
                         QStringLiteral("ix_thread_items_email_thread")}))
            return false;
        // Down the date index with each email's company, status, and whether it is tagged and
        // noted, nothing else of its row: filed and statused emails have an rfc identity
        // (their triggers refuse any other), so only the rest are looked up to be told
        // organised, and no other row is read.
        const QString walk =
            QStringLiteral(
                "SELECT nl.email_reference_id, nl.mail_date, ti.thread_id, es.status, EXISTS "
                "(SELECT 1 FROM email_tags t WHERE t.email_reference_id = nl.email_reference_id), "
                "EXISTS (SELECT 1 FROM notes n WHERE n.email_reference_id = nl.email_reference_id) "
                "FROM email_labels nl INDEXED BY ix_email_labels_newest LEFT JOIN thread_items "
                "ti ON ti.email_reference_id = nl.email_reference_id LEFT JOIN email_status es "
                "ON es.email_reference_id = nl.email_reference_id WHERE nl.mail_date IS NOT "
                "NULL AND (ti.thread_id IS NOT NULL OR es.status IS NOT NULL OR EXISTS (SELECT "
                "1 FROM email_references r WHERE r.id = nl.email_reference_id AND ") +
            organisedEmail() + QStringLiteral(")) ORDER BY nl.mail_date DESC, nl.email_reference_id LIMIT ?");
        // Thrown out of the row callback to end the walk early. The type is local to this
        // function, so the catch below can't swallow an error of the database or of `take`.
        struct Ended {};
        int handed = 0;
        std::optional<std::int64_t> last;
        try {
            db_->query(walk, {boundLimit(limit)}, [&](const SQLiteDatabase::Row& row) {
                const auto id = parseUUIDUtf8(row.bytes(0));
                // A row with an unreadable id is neither handed over nor counted.
                if (!id) return 0;
                ThreadedKey key{*id,          std::nullopt,        wallTimeOfMilliseconds(row.integer(1)),
                                std::nullopt, row.integer(4) != 0, row.integer(5) != 0};
                if (!row.isNull(2)) key.thread = parseUUIDUtf8(row.bytes(2));
                if (const auto status = row.text(3)) key.status = trackerStatusFromRaw(*status);
                // Counted, and its date kept, before `take` is asked, so the key at which `take`
                // stops belongs to the reckoning below as well.
                ++handed;
                last = row.integer(1);
                if (!take(key)) throw Ended{};
                return 0;
            });
        } catch (const Ended&) {
        }
        // Not one dated key was handed over, so there is none that an undated email could
        // displace.
        if (!last) return true;
        // An undated email sorts by its creation among the dated ones.
        const std::int64_t undated =
            db_->scalarInt(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM email_undated u INDEXED BY "
                                          "ix_email_undated_created CROSS JOIN email_references r ON r.id = "
                                          "u.email_reference_id WHERE u.created_at >= ?1 AND ") +
                               organisedEmail() + QStringLiteral(" LIMIT ?2)"),
                           {*last, boundLimit(limit)})
                .value_or(limit);
        // With a limit of 10, ten keys and one undated email make 11, so the tenth key does not
        // belong to the newest ten and the result is false. Had `take` stopped after seven, 7 + 1
        // is within the limit and the result is true.
        return handed + undated <= std::max(limit, 1);
    });
}

std::optional<QString> OrganizerStore::senderKey(const QUuid& email) {
    return wrap([&] {
        // The sender is kept with the email's label and not its reference, so an email without a
        // label has none to give.
        return firstText(QStringLiteral("SELECT sender_key FROM email_labels WHERE email_reference_id = ?"),
                         {uuidString(email)});
    });
}

std::optional<QString> OrganizerStore::messageID(const QUuid& email) {
    return wrap([&] {
        return firstText(QStringLiteral("SELECT message_id FROM email_references WHERE id = ?"),
                         {uuidString(email)});
    });
}

}  // namespace vantel
