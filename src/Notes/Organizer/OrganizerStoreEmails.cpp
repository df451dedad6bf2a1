// Emails as such: email tags, tagged emails, search, all emails, note texts, premade tags.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace vantel {

namespace {

// One word matches as a literal substring of the folded title, note text, thread name
// or email tag name; instr() has no wildcards, so "%", "_", "\" and quotes are literal.
const QString wordCondition = QStringLiteral(
    "(instr(vantel_fold(coalesce(l.title, '')), ?) > 0"
    " OR instr(vantel_fold(coalesce(n.content, '')), ?) > 0"
    " OR EXISTS (SELECT 1 FROM threads th WHERE th.id = ti.thread_id AND instr(vantel_fold(th.name), ?) > 0)"
    " OR EXISTS (SELECT 1 FROM email_tags et3 JOIN tags tg ON tg.id = et3.tag_id"
    " WHERE et3.email_reference_id = r.id AND instr(vantel_fold(tg.name), ?) > 0))");

// The same test with each text looked up only when the ones before it lack the word: for a
// few chosen emails, one whose title holds the word costs its title's look-up alone.
const QString wordLookups = QStringLiteral(
    "(instr(vantel_fold(coalesce((SELECT wl.title FROM email_labels wl WHERE wl.email_reference_id = r.id),"
    " '')), ?) > 0"
    " OR instr(vantel_fold(coalesce((SELECT wn.content FROM notes wn WHERE wn.email_reference_id = r.id),"
    " '')), ?) > 0"
    " OR EXISTS (SELECT 1 FROM thread_items wt JOIN threads th ON th.id = wt.thread_id"
    " WHERE wt.email_reference_id = r.id AND instr(vantel_fold(th.name), ?) > 0)"
    " OR EXISTS (SELECT 1 FROM email_tags et3 JOIN tags tg ON tg.id = et3.tag_id"
    " WHERE et3.email_reference_id = r.id AND instr(vantel_fold(tg.name), ?) > 0))");

// An email without a mail date takes its place by the time its reference was created. The id
// settles equal times, so the order is total and a LIMIT cuts at the same email each time. The
// text needs the aliases l and r, so it fits only queries that join the labels.
const QString newestOrder = QStringLiteral("ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC");

// The newest `limit` Message-ID emails that pass `conditions`: the ids are chosen first,
// so the sort carries only keys, and only the chosen rows get their columns.
QString newestEmailsWhere(const QString& conditions) {
    // The joins are repeated inside the subquery because the conditions may name the joined
    // aliases, such as l or es. The order is needed twice as well: inside, it decides which emails
    // LIMIT keeps; outside, it sorts the chosen rows, since IN passes no order on. The limit is
    // the last question mark, so it must be the last bound value, after those of the conditions.
    return QStringLiteral("WHERE r.id IN (SELECT r.id FROM email_references r") +
           OrganizerStore::emailJoins() + QStringLiteral("WHERE r.identity_method = 'rfc_message_id'") +
           conditions + QStringLiteral("\n") + newestOrder + QStringLiteral(" LIMIT ?)\n") + newestOrder;
}

}  // namespace

// The name is checked before the write opens, so an invalid one throws with nothing stored. A tag
// whose name key equals the wanted one is reused under its stored spelling; a new tag is made only
// when none matches. The stored or new tag is returned.
TagRecord OrganizerStore::tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                                   const QString& tagName, std::optional<Clock::WallTime> mailDate,
                                   const std::optional<QString>& sender) {
    requireThreadable(message);
    const auto cleaned = OrganizerNaming::cleanName(tagName);
    if (!cleaned) throw error(OrganizerError::Case::invalidName);
    const QString key = OrganizerNaming::nameKey(*cleaned);
    // One write, so a failed tagging leaves no new tag behind.
    return write([&] {
        std::optional<TagRecord> tag;
        // The tags are read inside the write, so the search for the name and the creation that may
        // follow see the same state.
        for (TagRecord& candidate : tags())
            if (OrganizerNaming::nameKey(candidate.name) == key) {
                tag = std::move(candidate);
                break;
            }
        if (!tag) tag = createTagLocked(*cleaned, std::nullopt);
        const std::int64_t now = nowMilliseconds();
        const QString reference = findOrCreateReference(message.primary, now);
        insertLabelLocked(reference, MessageLabel{title, sender, mailDate}, now);
        // OR IGNORE skips a row that clashes with a unique key, so tagging an email again is no
        // error and leaves the earlier added_at alone.
        db_->run(
            QStringLiteral(
                "INSERT OR IGNORE INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, ?)"),
            {reference, uuidString(tag->id), now});
        return *tag;
    });
}

void OrganizerStore::setEmailTag(const QUuid& tagID, const QUuid& email, bool attached) {
    write([&] { setEmailTagLocked(uuidString(tagID), uuidString(email), attached); });
}

// For use inside a write: the caller opens it, as setEmailTag and onEnsuredEmail do. Both ids must
// name existing rows, for a removal too; otherwise it throws notFound and changes nothing.
void OrganizerStore::setEmailTagLocked(const QString& tag, const QString& reference, bool attached) {
    if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM email_references WHERE id = ?"), {reference})
                .value_or(0) != 1 ||
        db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = ?"), {tag}).value_or(0) != 1)
        throw error(OrganizerError::Case::notFound);
    if (attached) {
        db_->run(QStringLiteral(
                     "INSERT OR IGNORE INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, "
                     "?, ?)"),
                 {reference, tag, nowMilliseconds()});
    } else {
        db_->run(QStringLiteral("DELETE FROM email_tags WHERE email_reference_id = ? AND tag_id = ?"),
                 {reference, tag});
        // Called after the delete, so the reference is looked at without this tag. It runs even
        // when the email did not carry the tag.
        releaseReference(reference);
    }
}

// Oldest first, by mail date, or by the time of tagging where there is no mail date. The tagging
// time and then the id settle ties.
std::vector<ThreadItem> OrganizerStore::taggedEmails(const QUuid& tagID) {
    return wrap([&] {
        return emailRows(
            QStringLiteral(
                "FROM email_tags tagged\nJOIN email_references r ON r.id = tagged.email_reference_id"),
            QStringLiteral("WHERE tagged.tag_id = ?\nORDER BY coalesce(l.mail_date, tagged.added_at), "
                           "tagged.added_at, r.id"),
            {uuidString(tagID)});
    });
}

// The ids are read in page order first and their rows are fetched in a second query, which
// promises no order, so the order is put back by a sort. The limit goes to SQLite as given, where
// 0 yields no rows and a negative number means no limit.
std::vector<ThreadItem> OrganizerStore::taggedEmails(const QUuid& tagID, int limit) {
    return wrap([&] {
        // The page's emails are the front of the tag's page-order index: a page of a tag with
        // 100,000 emails reads its 500 keys, not a date for each of the 100,000.
        const std::vector<QString> ids =
            db_->query(QStringLiteral("SELECT email_reference_id FROM email_tag_order WHERE tag_id = ? "
                                      "ORDER BY page_date, added_at, email_reference_id LIMIT ?"),
                       {uuidString(tagID), std::int64_t(limit)},
                       [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        QHash<QUuid, int> place;
        std::vector<QUuid> chosen;
        for (const QString& id : ids)
            if (const auto uuid = parseUUID(id)) {
                // The size is taken before the insert, so the first readable id gets place 0, the
                // next 1, and so on. An id that does not parse takes no place and leaves no gap.
                place.insert(*uuid, int(place.size()));
                chosen.push_back(*uuid);
            }
        std::vector<ThreadItem> rows = rowsOfEmails(chosen, QString());
        std::sort(rows.begin(), rows.end(), [&](const ThreadItem& a, const ThreadItem& b) {
            // The rows were asked for by the ids in chosen, each of which has a place. An id
            // without one would read as 0 and sort to the front.
            return place.value(a.id) < place.value(b.id);
        });
        return rows;
    });
}

// Stores the email if it is not known yet and returns its id either way. The id is parsed inside
// the write, so an unreadable one throws there and the new rows do not stay.
QUuid OrganizerStore::ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                                  std::optional<Clock::WallTime> mailDate,
                                  const std::optional<QString>& sender) {
    requireThreadable(message);
    return write([&] {
        const auto id = parseUUID(ensureEmailLocked(message, MessageLabel{title, sender, mailDate}));
        if (!id) throw error(OrganizerError::Case::notFound);
        return *id;
    });
}

// For use inside a write. The reference comes first because the label row hangs on its id, and
// both get the same time.
QString OrganizerStore::ensureEmailLocked(const ResolvedIdentity& message, const MessageLabel& label) {
    const std::int64_t now = nowMilliseconds();
    const QString reference = findOrCreateReference(message.primary, now);
    insertLabelLocked(reference, label, now);
    return reference;
}

// Stores the email and then runs the step on it, in one write but with separate fates. If the step
// throws, only its own changes are undone: the email and its label stay, and the step's exception
// still reaches the caller once the write has ended.
void OrganizerStore::onEnsuredEmail(const ResolvedIdentity& message, const MessageLabel& label,
                                    const std::function<void(const QString&)>& step) {
    requireThreadable(message);
    std::exception_ptr failed;
    write([&] {
        const QString reference = ensureEmailLocked(message, label);
        if (!parseUUID(reference)) throw error(OrganizerError::Case::notFound);
        // The savepoint opens after the email is stored, so rolling back to it cannot take the
        // email away.
        db_->exec(QStringLiteral("SAVEPOINT email_step"));
        try {
            step(reference);
            db_->exec(QStringLiteral("RELEASE email_step"));
        } catch (...) {
            // The exception is kept rather than thrown on, because one that left this function
            // would fail the whole write and the email with it.
            failed = std::current_exception();
            try {
                db_->exec(QStringLiteral("ROLLBACK TO email_step"));
                // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must still
                // be released.
                db_->exec(QStringLiteral("RELEASE email_step"));
            } catch (...) {
                // The library ended the transaction itself: nothing of it stays.
                std::rethrow_exception(failed);
            }
        }
    });
    if (failed) wrap([&] { std::rethrow_exception(failed); });
}

// A missing tag makes the step throw notFound: the caller gets the error, yet the email remains
// stored. The same holds when the tag was to be removed.
void OrganizerStore::ensureEmailAndSetTag(const QUuid& tagID, const ResolvedIdentity& message,
                                          const std::optional<QString>& title,
                                          std::optional<Clock::WallTime> mailDate, bool attached,
                                          const std::optional<QString>& sender) {
    const QString tag = uuidString(tagID);
    onEnsuredEmail(message, MessageLabel{title, sender, mailDate},
                   [&](const QString& reference) { setEmailTagLocked(tag, reference, attached); });
}

// Each condition begins with AND, so the text must follow an existing WHERE clause; a query
// without filters gives an empty text. Values are appended in the order of their question marks,
// so the caller must bind whatever stands earlier in the statement first. The query's words are
// not looked at here.
QString OrganizerStore::filterConditions(const SearchQuery& query, SQLValues& values, bool viaIndexes) {
    // A unary plus keeps SQLite from walking a filter's index when the rows come from elsewhere.
    const QString column = viaIndexes ? QStringLiteral(" AND ") : QStringLiteral(" AND +");
    QString conditions;
    if (query.senderKey) {
        conditions += column + QStringLiteral("l.sender_key = ?");
        values.push_back(*query.senderKey);
    }
    if (query.status) {
        conditions += column + QStringLiteral("es.status = ?");
        values.push_back(rawValue(*query.status));
    }
    if (query.hasReminder) conditions += column + QStringLiteral("er.remind_at IS NOT NULL");
    // The range includes its start and excludes its end, so two ranges that meet at one instant
    // never share an email. An email without a mail date fails either test, since a comparison
    // with NULL is not true, even though the sort order would place it by its creation time.
    if (query.after) {
        conditions += column + QStringLiteral("l.mail_date >= ?");
        values.push_back(millisecondsSince1970(*query.after));
    }
    if (query.before) {
        conditions += column + QStringLiteral("l.mail_date < ?");
        values.push_back(millisecondsSince1970(*query.before));
    }
    return conditions;
}

// Every word must match, but each may match in a different text: one in the title, another in a
// tag name. Both forms of the test take the same values, so lookups changes the cost and not the
// binding.
QString OrganizerStore::wordConditions(const SearchQuery& query, SQLValues& values, bool lookups) {
    QString conditions;
    for (const QString& word : query.words) {
        conditions += QStringLiteral(" AND ") + (lookups ? wordLookups : wordCondition);
        // instr() compares exactly, so the word has to be folded as the stored texts are.
        const QString folded = searchFold(word);
        // One value for each question mark of the test: title, note, thread name and tag name. Two
        // words therefore add eight values.
        for (int i = 0; i < 4; ++i) values.push_back(folded);
    }
    return conditions;
}

// The values must follow the question marks in the text: words, then filters, then the limit. A
// query with neither words nor filters is valid and selects the newest of all Message-ID emails,
// which allEmails relies on.
QString OrganizerStore::searchSQL(const SearchQuery& query, SQLValues& values, int limit) {
    values.clear();
    QString conditions = wordConditions(query, values);
    conditions += filterConditions(query, values);
    // SQLite reads a negative LIMIT as no limit, so 0 and below are raised to 1.
    values.push_back(std::max(limit, 1));
    return QStringLiteral("SELECT r.id, ") + emailColumns() + QStringLiteral("FROM email_references r") +
           emailJoins() + newestEmailsWhere(conditions);
}

// Keeps those of the given ids that pass the filters, so fewer rows than ids may come back. Words
// in the query are not tested. The first value is only a slot: the caller puts the JSON array
// there before running the statement, and the filters' values follow it.
QString OrganizerStore::chosenEmailsSQL(const SearchQuery& filters, SQLValues& values, bool inOrder) {
    values.clear();
    values.push_back(QString());  // the ids, as a JSON array
    // The ids lead; the filters are checked on their rows only.
    const QString conditions = filterConditions(filters, values, false);
    // The extra last column is the time the order sorts by. It is NULL when the stored value is
    // not an integer, so a reader does not take other content for a time.
    return QStringLiteral("SELECT r.id, ") + emailColumns() +
           QStringLiteral(
               ", iif(typeof(coalesce(l.mail_date, r.created_at)) = 'integer', coalesce(l.mail_date, "
               "r.created_at), NULL) FROM email_references r") +
           emailJoins() +
           QStringLiteral(
               "WHERE r.identity_method = 'rfc_message_id' AND r.id IN (SELECT value FROM json_each(?))") +
           conditions + (inOrder ? QStringLiteral("\n") + newestOrder : QString());
}

// The limit keeps the newest matches, but the list is returned oldest first. A query with words
// goes to the index, or to the newest-first search while the cache is being built; filters alone,
// or a newest-first search that gives no answer, fall through to the plain SQL.
std::vector<ThreadItem> OrganizerStore::searchEmails(const SearchQuery& query, int limit) {
    // Without this an empty query would select every Message-ID email, as it adds no condition.
    if (query.isEmpty()) return {};
    // While a large store's search cache is being built, the store answers by itself:
    // slower than the cache, but the same list, at once.
    if (!query.words.isEmpty() && !buildingSearchCache()) return searchThroughIndex(query, limit);
    if (!query.words.isEmpty())
        if (auto newest = searchNewestFirst(query, limit)) return std::move(*newest);
    SQLValues values;
    const QString sql = searchSQL(query, values, limit);
    auto items = wrap([&] { return emailRows(sql, values); });
    // The SQL yields newest first so that LIMIT drops the old ones. With a limit of 2 and emails
    // of days 1, 2 and 3 it gives 3, 2, and the caller gets 2, 3.
    std::reverse(items.begin(), items.end());
    return items;
}

// Both ways of reading give the newest emails first, so one reversal at the end serves both.
std::vector<ThreadItem> OrganizerStore::allEmails(int limit) {
    auto items = wrap([&] {
        std::vector<ThreadItem> rows;
        if (auto newest = newestEmails(QStringLiteral("r.identity_method = 'rfc_message_id'"), limit, true)) {
            rows.reserve(newest->size());
            for (ThreadedEmail& email : *newest) rows.push_back(std::move(email.item));
            return rows;
        }
        SQLValues values;
        const QString sql = searchSQL(SearchQuery{}, values, limit);
        return emailRows(sql, values);
    });
    std::reverse(items.begin(), items.end());
    return items;
}

// Fills just the id, the title and the note's first line; the other members of each item keep
// their defaults, so these are not full rows. The left joins keep an email that has no label or no
// note. The order is not fixed.
std::optional<std::vector<ThreadItem>> OrganizerStore::emailWordsOf(const std::vector<QUuid>& emails) {
    return wrap([&]() -> std::optional<std::vector<ThreadItem>> {
        std::vector<ThreadItem> items;
        db_->query(
            QStringLiteral("SELECT r.id, l.title, n.content FROM email_references r LEFT JOIN "
                           "email_labels l ON l.email_reference_id = r.id LEFT JOIN notes n ON "
                           "n.email_reference_id = r.id WHERE r.id IN (SELECT value FROM json_each(?))"),
            {idList(emails)}, [&](const SQLiteDatabase::Row& row) {
                const auto id = parseUUIDUtf8(row.bytes(0));
                if (!id) return 0;
                ThreadItem item;
                item.id = *id;
                item.title = row.text(1);
                item.notePreview = firstLine(row.text(2));
                items.push_back(std::move(item));
                return 0;
            });
        return items;
    });
}

// An email without a note has no entry in the result, while a note with NULL content has an empty
// text.
QHash<QUuid, QString> OrganizerStore::noteTexts(const std::vector<QUuid>& emails) {
    QHash<QUuid, QString> texts;
    if (emails.empty()) return texts;
    // One bound JSON array rather than a placeholder per id: thousands of ids stay one
    // short statement, under any limit on bound values.
    QByteArray ids = "[";
    for (const QUuid& email : emails) {
        if (ids.size() > 1) ids += ',';
        // The ids are UUID text, which holds nothing that JSON would need escaped, so plain quotes
        // are enough.
        ids += '"' + uuidString(email).toLatin1() + '"';
    }
    ids += ']';
    wrap([&] {
        db_->query(QStringLiteral("SELECT email_reference_id, content FROM notes WHERE email_reference_id IN "
                                  "(SELECT value FROM json_each(?))"),
                   {QString::fromLatin1(ids)}, [&](const SQLiteDatabase::Row& row) {
                       if (auto id = parseUUID(row.text(0).value_or(QString())))
                           texts.insert(*id, row.text(1).value_or(QString()));
                       return 0;
                   });
    });
    return texts;
}

// Names that match a stored tag by name key are skipped, and the count covers new tags only. Each
// tag is written separately, so when a later name is invalid and throws, the tags made before it
// stay.
int OrganizerStore::addPremadeTags(const QStringList& names) {
    QSet<QString> existing;
    for (const TagRecord& tag : tags()) existing.insert(OrganizerNaming::nameKey(tag.name));
    int created = 0;
    for (const QString& name : names) {
        if (existing.contains(OrganizerNaming::nameKey(name))) continue;
        const auto cleaned = OrganizerNaming::cleanName(name);
        if (!cleaned) throw error(OrganizerError::Case::invalidName);
        write([&] { return createTagLocked(*cleaned, std::nullopt); });
        ++created;
    }
    return created;
}

}  // namespace vantel
