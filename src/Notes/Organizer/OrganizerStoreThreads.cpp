// Company threads: filing emails by parent Message-IDs, aliases and company keys; moving,
// splitting, merging, renaming and the sweep of empty threads.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/Uuid.h"

#include <QHash>

#include <algorithm>

namespace vantel {

namespace {

// Bounds the lookups parentThread makes for one message. Of 35 parent ids, the first 20 in the
// caller's order are considered and the other 15 ignored.
constexpr int threadParentLookLimit = 20;

}  // namespace

// The check runs before write opens and its result is not used, so it can stop the filing only by
// throwing.
std::optional<QUuid> OrganizerStore::record(const ResolvedIdentity& message, const MessageLabel& label,
                                            const std::optional<CompanyIdentity>& company,
                                            const QStringList& parentMessageIDs) {
    requireThreadable(message);
    return write([&] { return recordLocked(message, label, company, parentMessageIDs); });
}

// Looks for a thread in a fixed order: the one the email is already in, then that of a parent
// message, then that of the company. Returns nothing when none of these applies.
std::optional<QUuid> OrganizerStore::recordLocked(const ResolvedIdentity& message, const MessageLabel& label,
                                                  const std::optional<CompanyIdentity>& company,
                                                  const QStringList& parentMessageIDs) {
    const auto existing = findReference(message.primary);
    if (existing) {
        // An email that is already filed stays where it is, which also protects a manual move from
        // being undone when the same message is recorded again. Its label and the thread's
        // updated_at are left alone.
        if (auto filed =
                firstText(QStringLiteral("SELECT thread_id FROM thread_items WHERE email_reference_id = ?"),
                          {*existing}))
            return parseUUID(*filed);
    }
    const std::int64_t now = nowMilliseconds();
    auto thread = parentThread(parentMessageIDs);
    if (!thread) {
        // The company matters only when no parent is filed, so a reply from a sender without a
        // usable company still joins its parent's thread.
        const auto storable = storableCompany(company);
        // Leaves before any insert, so a message that cannot be filed adds neither a reference nor
        // a thread.
        if (!storable) return std::nullopt;
        thread = threadID(*storable, now);
    }
    // A message may have a reference without being filed; that one is reused rather than made
    // again.
    const QString reference = existing ? *existing : findOrCreateReference(message.primary, now);
    // The source 'auto' marks a filing made here; moveLocked changes it to 'manual'.
    db_->run(QStringLiteral(
                 "INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) VALUES (?, ?, "
                 "'auto', ?)"),
             {reference, *thread, now});
    insertLabelLocked(reference, label, now);
    // Besides being a date, updated_at ranks the thread in threads() while it has no dated mail.
    db_->run(QStringLiteral("UPDATE threads SET updated_at = ? WHERE id = ?"), {now, *thread});
    return parseUUID(*thread);
}

// The first id in list order with a filed email wins, so the caller's order decides between
// parents in different threads. Empty ids are skipped but still use up one of the places within
// the limit.
std::optional<QString> OrganizerStore::parentThread(const QStringList& messageIDs) {
    for (const QString& messageID : messageIDs.mid(0, threadParentLookLimit)) {
        if (messageID.isEmpty()) continue;
        // A reference identified by another method does not count as a parent, even if its
        // message_id text is equal.
        if (auto thread = firstText(
                QStringLiteral("SELECT ti.thread_id FROM thread_items ti JOIN email_references r ON "
                               "r.id = ti.email_reference_id WHERE r.message_id = ? AND "
                               "r.identity_method = 'rfc_message_id' LIMIT 1"),
                {messageID}))
            return thread;
    }
    return std::nullopt;
}

// Finds the company's thread or creates it, so it must run inside a write. The new row has
// name_is_custom 0, as its name came from the company and not from the user.
QString OrganizerStore::threadID(const CompanyIdentity& company, std::int64_t now) {
    // Aliases come first because merge leaves one for the source's company. After the thread with
    // key "acme" is merged into another, the next mail for "acme" finds the alias and goes to the
    // merged thread instead of starting a new one.
    if (auto aliased = firstText(QStringLiteral("SELECT thread_id FROM thread_aliases WHERE company_key = ?"),
                                 {company.key}))
        return *aliased;
    if (auto owned = firstText(QStringLiteral("SELECT id FROM threads WHERE company_key = ?"), {company.key}))
        return *owned;
    const QString id = newUUIDString();
    db_->run(
        QStringLiteral(
            "INSERT INTO threads (id, name, company_key, domain, name_is_custom, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, 0, ?, ?)"),
        {id, company.name, company.key, SQLValue(company.domain), now, now});
    return id;
}

std::vector<ThreadSummary> OrganizerStore::threads() {
    return wrap([&] {
        // A company with the bytes its order compares (SQL's binary order is that of the UTF-8):
        // every company's id and name bytes lie in one buffer, not in two allocations a company.
        struct Company {
            ThreadSummary summary;
            std::int64_t updatedAt = 0;
            std::optional<std::int64_t> last;
            // Offsets and not pointers, since the buffer may be reallocated while it grows. With
            // ids of 36 bytes and a first name of 4, the first company has idAt 0, nameAt 36 and
            // nameSize 4, and the next one starts at 40.
            qsizetype idAt = 0, nameAt = 0, nameSize = 0;
        };
        std::vector<Company> companies;
        QByteArray bytes;
        db_->query(
            QStringLiteral("SELECT id, name, domain, updated_at FROM threads"), {},
            [&](const SQLiteDatabase::Row& row) {
                const QByteArrayView id = row.bytes(0);
                const auto uuid = parseUUIDUtf8(id);
                // A thread with an unreadable id is not listed, and its row in thread_counts then
                // finds no match below.
                if (!uuid) return false;
                const QByteArrayView name = row.bytes(1);
                // The offsets are taken from the buffer's size before the append below, so the two
                // steps must keep this order.
                companies.push_back(Company{
                    ThreadSummary{*uuid, row.text(1).value_or(QString()), row.text(2), 0, std::nullopt},
                    row.integer(3), std::nullopt, bytes.size(), bytes.size() + id.size(), name.size()});
                bytes.append(id).append(name);
                return true;
            });
        // The id has no size of its own: it ends where the name begins, because the two are
        // appended together.
        const auto idOf = [&](const Company& c) {
            return QByteArrayView(bytes).sliced(c.idAt, c.nameAt - c.idAt);
        };
        const auto nameOf = [&](const Company& c) {
            return QByteArrayView(bytes).sliced(c.nameAt, c.nameSize);
        };
        // The keys are views into the buffer, which must not change while the hash is in use. That
        // is why the hash is filled after the query has ended and not row by row.
        QHash<QByteArrayView, std::size_t> byID;
        byID.reserve(qsizetype(companies.size()));
        for (std::size_t n = 0; n < companies.size(); ++n) byID.insert(idOf(companies[n]), n);
        // Each company's count and last date, kept as its emails are filed: a row a company, read
        // in one walk of the small table and matched here (a join looking up each company's row
        // costs five times as much over 100,000 companies).
        db_->query(QStringLiteral("SELECT thread_id, item_count, last_mail_date FROM thread_counts"), {},
                   [&](const SQLiteDatabase::Row& row) {
                       const auto found = byID.constFind(row.bytes(0));
                       // Counts for a thread that is not listed are passed over. A company without
                       // a count row keeps a count of 0 and no last date.
                       if (found == byID.cend()) return false;
                       Company& company = companies[*found];
                       company.summary.itemCount = int(row.integer(1));
                       company.last = row.int64(2);
                       return true;
                   });
        // Most recent mail first (a company without dated mail by its own change), then by name and
        // id; places are sorted, not the companies.
        struct Place {
            std::int64_t at;
            std::size_t company;
        };
        std::vector<Place> order;
        order.reserve(companies.size());
        for (std::size_t n = 0; n < companies.size(); ++n)
            order.push_back({companies[n].last.value_or(companies[n].updatedAt), n});
        // Names compare as bytes, so "Zeta" (first byte 0x5A) comes before "acme" (0x61). The id
        // settles equal names, so the result does not depend on the order in which the rows were
        // read.
        std::sort(order.begin(), order.end(), [&](const Place& a, const Place& b) {
            if (a.at != b.at) return a.at > b.at;
            const Company &left = companies[a.company], &right = companies[b.company];
            if (const int names = nameOf(left).compare(nameOf(right)); names != 0) return names < 0;
            return idOf(left).compare(idOf(right)) < 0;
        });
        std::vector<ThreadSummary> summaries;
        summaries.reserve(companies.size());
        // Each company has exactly one place, so its summary can be moved out without being read
        // again. The last date is converted only now because the sort needed the milliseconds.
        for (const Place& place : order) {
            Company& company = companies[place.company];
            if (company.last) company.summary.lastMailDate = wallTimeOfMilliseconds(*company.last);
            summaries.push_back(std::move(company.summary));
        }
        return summaries;
    });
}

// An undated email is placed by the time it was filed: one dated 500 but filed at 900 precedes an
// undated one filed at 700. The alias l is not in the text passed here, so emailRows has to supply
// that join.
std::vector<ThreadItem> OrganizerStore::threadItems(const QUuid& threadID) {
    return wrap([&] {
        return emailRows(
            QStringLiteral("FROM thread_items i\nJOIN email_references r ON r.id = i.email_reference_id"),
            QStringLiteral(
                "WHERE i.thread_id = ?\nORDER BY coalesce(l.mail_date, i.added_at), i.added_at, r.id"),
            {uuidString(threadID)});
    });
}

// Gives the thread's summary and the email's place in it, or nothing when the email is not filed.
// A fingerprint identity is turned away before the database is asked.
std::optional<ThreadPosition> OrganizerStore::thread(const MessageIdentity& identity) {
    if (identity.which() == MessageIdentity::Case::fingerprint) return std::nullopt;
    const auto reference = wrap([&] { return findReference(identity); });
    if (!reference) return std::nullopt;
    const auto threadText = wrap([&] {
        return firstText(QStringLiteral("SELECT thread_id FROM thread_items WHERE email_reference_id = ?"),
                         {*reference});
    });
    const auto threadUUID = threadText ? parseUUID(*threadText) : std::nullopt;
    if (!threadUUID) return std::nullopt;
    std::optional<ThreadSummary> summary;
    // The summary is picked from the full list, so its count and last date are those that
    // threads() shows.
    for (ThreadSummary& candidate : threads())
        if (candidate.id == *threadUUID) summary = std::move(candidate);
    if (!summary) return std::nullopt;
    const auto referenceUUID = parseUUID(*reference);
    const auto items = threadItems(*threadUUID);
    // Positions count from 1 in the order of threadItems: the item at index 2 is number 3.
    for (std::size_t index = 0; index < items.size(); ++index)
        if (referenceUUID && items[index].id == *referenceUUID)
            return ThreadPosition{*summary, int(index) + 1};
    return std::nullopt;
}

// A thread without emails is kept while a company note refers to it. Run this after filings have
// been changed, inside the same write; a thread still waiting for its emails would be deleted.
void OrganizerStore::sweepEmptyThreads() {
    db_->run(QStringLiteral(
        "DELETE FROM threads WHERE NOT EXISTS (SELECT 1 FROM thread_items i WHERE i.thread_id = "
        "threads.id) AND NOT EXISTS (SELECT 1 FROM company_notes c WHERE c.thread_id = threads.id)"));
}

// Only updates existing filings, so an email that is not in a thread is skipped without an error.
// The target is checked first, as a move to an unknown thread must fail even when the list of
// emails is empty.
void OrganizerStore::moveLocked(const std::vector<QUuid>& emails, const QString& threadID, std::int64_t now) {
    if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM threads WHERE id = ?"), {threadID}).value_or(0) !=
        1)
        throw error(OrganizerError::Case::notFound);
    for (const QUuid& email : emails)
        db_->run(QStringLiteral(
                     "UPDATE thread_items SET thread_id = ?, source = 'manual' WHERE email_reference_id = ?"),
                 {threadID, uuidString(email)});
    // Only the target gets a new date; the threads the emails came from keep theirs.
    db_->run(QStringLiteral("UPDATE threads SET updated_at = ? WHERE id = ?"), {now, threadID});
    // Removes the threads this move has emptied, and the target as well if it ended up with
    // neither emails nor company notes.
    sweepEmptyThreads();
}

void OrganizerStore::move(const std::vector<QUuid>& emails, const QUuid& threadID) {
    write([&] { moveLocked(emails, uuidString(threadID), nowMilliseconds()); });
}

QUuid OrganizerStore::newThread(const QString& name, const std::vector<QUuid>& emails) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned || !RecordLimits::isCompanyName(*cleaned)) throw error(OrganizerError::Case::invalidName);
    return write([&] {
        const std::int64_t now = nowMilliseconds();
        const QUuid id = QUuid::createUuid();
        const QString idText = uuidString(id);
        // The row has to exist before moveLocked, which throws notFound for an unknown thread.
        // With a NULL company_key it is not found by key in threadID, so it does not attract a
        // company's new mail.
        db_->run(
            QStringLiteral("INSERT INTO threads (id, name, company_key, domain, name_is_custom, created_at, "
                           "updated_at) VALUES (?, ?, NULL, NULL, 1, ?, ?)"),
            {idText, *cleaned, now, now});
        moveLocked(emails, idText, now);
        // None of the emails was filed, so the sweep took the new thread: undo it all.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM threads WHERE id = ?"), {idText})
                .value_or(0) != 1)
            throw error(OrganizerError::Case::notFound);
        return id;
    });
}

// Everything that points at the source is redirected first and the sweep comes last; the source
// row goes only if no company note holds it.
void OrganizerStore::merge(const QUuid& source, const QUuid& target) {
    write([&] {
        const QString from = uuidString(source);
        const QString into = uuidString(target);
        // The count of 2 also refuses merging a thread into itself, as both ids then match the
        // same single row.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM threads WHERE id IN (?, ?)"), {from, into})
                .value_or(0) != 2)
            throw error(OrganizerError::Case::notFound);
        const std::int64_t now = nowMilliseconds();
        if (auto key = firstText(QStringLiteral("SELECT company_key FROM threads WHERE id = ?"), {from})) {
            // The key leaves the source before it becomes an alias, so a source that survives the
            // sweep no longer owns it.
            db_->run(QStringLiteral("UPDATE threads SET company_key = NULL WHERE id = ?"), {from});
            db_->run(QStringLiteral(
                         "INSERT OR REPLACE INTO thread_aliases (company_key, thread_id) VALUES (?, ?)"),
                     {*key, into});
        }
        // Aliases from earlier merges have to follow. If A was merged into B and B now goes into
        // C, A's key would otherwise still lead to B.
        db_->run(QStringLiteral("UPDATE thread_aliases SET thread_id = ? WHERE thread_id = ?"), {into, from});
        db_->run(QStringLiteral("UPDATE thread_items SET thread_id = ? WHERE thread_id = ?"), {into, from});
        db_->run(QStringLiteral("UPDATE applications SET thread_id = ? WHERE thread_id = ?"), {into, from});
        db_->run(QStringLiteral("UPDATE threads SET updated_at = ? WHERE id = ?"), {now, into});
        sweepEmptyThreads();
    });
}

// The company_key is untouched, so the company's new mail still arrives under the new name.
void OrganizerStore::rename(const QUuid& threadID, const QString& name) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned || !RecordLimits::isCompanyName(*cleaned)) throw error(OrganizerError::Case::invalidName);
    write([&] {
        if (db_->run(QStringLiteral(
                         "UPDATE threads SET name = ?, name_is_custom = 1, updated_at = ? WHERE id = ?"),
                     {*cleaned, nowMilliseconds(), uuidString(threadID)}) != 1)
            throw error(OrganizerError::Case::notFound);
    });
}

void OrganizerStore::remove(const QUuid& email) {
    write([&] {
        const QString reference = uuidString(email);
        // The filing goes before releaseReference is called, so that the reference is no longer in
        // use by a thread at that point. An email that is not filed deletes nothing here and
        // raises no error.
        db_->run(QStringLiteral("DELETE FROM thread_items WHERE email_reference_id = ?"), {reference});
        releaseReference(reference);
        sweepEmptyThreads();
    });
}

void OrganizerStore::forgetItemsWithoutNotes() {
    write([&] {
        // The ids are collected before anything is deleted, so the table is not changed while it
        // is being read. Only notes on the email itself count here, not company notes.
        const auto references = db_->query(
            QStringLiteral(
                "SELECT i.email_reference_id FROM thread_items i WHERE NOT EXISTS (SELECT 1 FROM notes n "
                "WHERE n.email_reference_id = i.email_reference_id)"),
            {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        for (const QString& reference : references) {
            db_->run(QStringLiteral("DELETE FROM thread_items WHERE email_reference_id = ?"), {reference});
            releaseReference(reference);
        }
        // One sweep after the loop covers all the threads it emptied.
        sweepEmptyThreads();
    });
}

}  // namespace vantel
