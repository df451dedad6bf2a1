// Lists (chains) and their emails.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QVarLengthArray>

namespace vantel {

namespace {

// The text stops after the FROM clause with a trailing space, so chainRows can append a WHERE
// clause and its ORDER BY. The count is a subquery and not a join, so a chain without items still
// gives a row, with a count of 0. chainRecord reads these columns by position: a column added or
// moved here has to be added or moved there too.
const QString chainSelect = QStringLiteral(
    "SELECT c.id, c.name, c.color, c.created_at, c.updated_at, "
    "(SELECT COUNT(*) FROM chain_items ci WHERE ci.chain_id = c.id) FROM chains c ");

// Reads the six columns of chainSelect by index. A missing or unreadable id gives a null QUuid and
// the row is kept, a missing name gives an empty text and a missing time counts as 0 milliseconds;
// the colour alone stays unset when it is null.
ChainRecord chainRecord(const SQLiteDatabase::Row& row) {
    ChainRecord record;
    record.id = parseUUID(row.text(0).value_or(QString())).value_or(QUuid());
    record.name = row.text(1).value_or(QString());
    record.color = row.text(2);
    record.createdAt = wallTimeFromMilliseconds(row.int64(3).value_or(0));
    record.updatedAt = wallTimeFromMilliseconds(row.int64(4).value_or(0));
    record.itemCount = int(row.int64(5).value_or(0));
    return record;
}

// An id as the store writes it, in upper case: two such texts are equal exactly when their
// UUIDs are, so a hash of UUIDs joins what a statement joins by text.
std::optional<QUuid> writtenID(QByteArrayView text) {
    // A lower-case letter is refused before parsing, because a parsed UUID no longer shows its
    // case: "AB…" and "ab…" would meet in a hash of UUIDs, while a statement comparing their texts
    // keeps them apart.
    for (const char c : text)
        if (c >= 'a' && c <= 'z') return std::nullopt;
    return parseUUIDUtf8(text);
}

// An email's identity from its reference row, sharing the account the row before named: a
// store has a few accounts for all its listed emails.
class IdentityReader {
public:
    // Compares the raw bytes of the account with those of the row before and decodes the text when
    // they differ: rows of accounts A, A, B decode twice. A null account gives an unscoped
    // identity and clears the kept one, so the next row that has an account decodes it again, even
    // if it is the same as before the gap.
    MessageIdentity read(const SQLiteDatabase::Row& row, int accountColumn, int messageIDColumn) {
        if (row.isNull(accountColumn)) {
            account_.reset();
        } else if (!account_ || row.bytes(accountColumn) != accountBytes_) {
            accountBytes_ = row.bytes(accountColumn).toByteArray();
            account_ = row.text(accountColumn);
        }
        QString messageID = row.text(messageIDColumn).value_or(QString());
        return account_ ? MessageIdentity::rfc(*account_, std::move(messageID))
                        : MessageIdentity::unscopedRFC(std::move(messageID));
    }

private:
    // Unset before the first row and after a row without an account. The bytes below may then be
    // left over from an earlier row, which is why read tests this field before it compares them.
    std::optional<QString> account_;
    QByteArray accountBytes_;
};

using ListedEmails = std::vector<OrganizerServing::ListedEmail>;

// Each item's email looked up by its id: two B-tree descents an item, however many emails
// the store holds.
ListedEmails listedByLookups(SQLiteDatabase& db) {
    ListedEmails emails;
    // Maps an identity to its index in `emails`. An index stays right when push_back moves the
    // vector's elements to new storage; a pointer or reference would not.
    QHash<MessageIdentity, std::size_t> at;
    IdentityReader identities;
    db.query(QStringLiteral("SELECT i.chain_id, r.account_key, r.message_id FROM chain_items i "
                            "JOIN email_references r ON r.id = i.email_reference_id"),
             {}, [&](const SQLiteDatabase::Row& row) {
                 const auto chain = parseUUIDUtf8(row.bytes(0));
                 // An item whose chain id can't be read is skipped before its email is looked at,
                 // so an email that has no other item does not appear with an empty list.
                 if (!chain) return 0;
                 MessageIdentity identity = identities.read(row, 1, 2);
                 auto found = at.constFind(identity);
                 if (found == at.cend()) {
                     // The order matters: the hash takes its copy of the identity, and the
                     // vector's present size as index, before the next line moves the identity
                     // away and grows the vector. The first email gets index 0, the second 1.
                     found = at.insert(identity, emails.size());
                     emails.push_back({std::move(identity), {}});
                 }
                 emails[*found].chainIDs.append(*chain);
                 return 0;
             });
    return emails;
}

// One walk of the items into a hash by email, then one of the emails. Nothing when an item
// names its email other than as the store writes ids, which only the statement's join by
// text matches exactly.
std::optional<ListedEmails> listedByWalks(SQLiteDatabase& db, std::int64_t items) {
    // Up to two chains of an email are held inside the array itself; a third makes it allocate.
    QHash<QUuid, QVarLengthArray<QUuid, 2>> lists;
    // The item count is an upper bound on the distinct emails, so the hash need not grow during
    // the walk.
    lists.reserve(qsizetype(items));
    bool written = true;
    db.query(QStringLiteral("SELECT email_reference_id, chain_id FROM chain_items"), {},
             [&](const SQLiteDatabase::Row& row) {
                 const auto email = writtenID(row.bytes(0));
                 // One email id in another form spoils the whole result, not just its item: the
                 // hash could miss or wrongly join it. The flag is tested after the walk, and
                 // listedEmails then falls back to listedByLookups. An unreadable chain id merely
                 // drops its item, as it does in the look-ups.
                 if (!email) written = false;
                 const auto chain = parseUUIDUtf8(row.bytes(1));
                 if (email && chain) lists[*email].append(*chain);
                 return 0;
             });
    if (!written) return std::nullopt;
    ListedEmails emails;
    emails.reserve(std::size_t(lists.size()));
    IdentityReader identities;
    db.query(QStringLiteral("SELECT id, account_key, message_id FROM email_references"), {},
             [&](const SQLiteDatabase::Row& row) {
                 const auto email = writtenID(row.bytes(0));
                 // Every key in the hash came from an upper-case text, so a reference id with a
                 // lower-case letter could not equal one as text either and is passed over.
                 // References that no item names find nothing and are left out.
                 const auto found = email ? lists.constFind(*email) : lists.cend();
                 if (found != lists.cend()) emails.push_back({identities.read(row, 1, 2), *found});
                 return 0;
             });
    return emails;
}

}  // namespace

// `where` is spliced into the statement as SQL, so callers pass fixed clauses that use the alias
// `c` and hand their data over in `values`. An empty clause selects all chains. The latest updated
// come first, and chains updated in the same millisecond are ordered by name key.
std::vector<ChainRecord> OrganizerStore::chainRows(const QString& where, const SQLValues& values) {
    return db_->query(chainSelect + where + QStringLiteral(" ORDER BY c.updated_at DESC, c.name_key ASC"),
                      values, chainRecord);
}

std::vector<ChainRecord> OrganizerStore::chains() {
    return wrap([&] { return chainRows(QString(), {}); });
}

std::vector<ChainRecord> OrganizerStore::chains(const QString& senderKey) {
    return wrap([&] {
        // EXISTS keeps a chain to one row: with three emails of the sender in it, a join would
        // list the chain three times. The count in chainSelect is not narrowed by this clause and
        // still covers the chain's other senders.
        return chainRows(
            QStringLiteral("WHERE EXISTS (SELECT 1 FROM chain_items s JOIN email_labels sl ON "
                           "sl.email_reference_id = s.email_reference_id WHERE s.chain_id = c.id AND "
                           "sl.sender_key = ?)"),
            {senderKey});
    });
}

// Takes the id as text and does not wrap its own errors, for use inside the write blocks of
// createChain and renameChain. They return the row as stored, with its count, and not one put
// together from their arguments.
ChainRecord OrganizerStore::requireChain(const QString& id) {
    auto rows = chainRows(QStringLiteral("WHERE c.id = ?"), {id});
    if (rows.empty()) throw error(OrganizerError::Case::notFound);
    return rows.front();
}

ChainRecord OrganizerStore::createChain(const QString& name, const std::optional<QString>& color) {
    // Name and colour are checked before the write starts, so a refused call leaves the store
    // untouched.
    const QString cleaned = cleanedOrThrow(name);
    if (!OrganizerNaming::isValidColor(color)) throw error(OrganizerError::Case::invalidColor);
    return write([&] {
        // One reading of the clock serves both columns, so a new chain has equal creation and
        // update times.
        const std::int64_t now = nowMilliseconds();
        const QString id = newUUIDString();
        db_->run(QStringLiteral(
                     "INSERT INTO chains (id, name, name_key, color, created_at, updated_at) VALUES (?, ?, "
                     "?, ?, ?, ?)"),
                 {id, cleaned, OrganizerNaming::nameKey(cleaned), SQLValue(color), now, now});
        return requireChain(id);
    });
}

ChainRecord OrganizerStore::renameChain(const QUuid& id, const QString& name) {
    const QString cleaned = cleanedOrThrow(name);
    return write([&] {
        const QString idText = uuidString(id);
        // A count of 0 from the update means that no chain has this id, which saves a query
        // beforehand. Name and name key are set together, since the key is derived from the
        // cleaned name and the lists sort by it.
        if (db_->run(QStringLiteral("UPDATE chains SET name = ?, name_key = ?, updated_at = ? WHERE id = ?"),
                     {cleaned, OrganizerNaming::nameKey(cleaned), nowMilliseconds(), idText}) == 0)
            throw error(OrganizerError::Case::notFound);
        return requireChain(idText);
    });
}

bool OrganizerStore::deleteChain(const QUuid& id) {
    return write([&] {
        const QString idText = uuidString(id);
        // The emails are gathered while the chain's items can still be read. They are released
        // after the delete, when this chain no longer counts as a holder of them.
        const auto references = db_->query(
            QStringLiteral("SELECT email_reference_id FROM chain_items WHERE chain_id = ?"), {idText},
            [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        const bool deleted = db_->run(QStringLiteral("DELETE FROM chains WHERE id = ?"), {idText}) > 0;
        for (const QString& reference : references) releaseReference(reference);
        return deleted;
    });
}

ChainItemRecord OrganizerStore::addItem(const QUuid& chainID, const ResolvedIdentity& message,
                                        const MessageLabel& label) {
    requireUsable(message);
    return write([&] {
        const std::int64_t now = nowMilliseconds();
        const QString chain = uuidString(chainID);
        // The chain is checked before findOrCreateReference, so a call with an unknown chain does
        // not get as far as creating a reference for the email.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM chains WHERE id = ?"), {chain}).value_or(0) !=
            1)
            throw error(OrganizerError::Case::notFound);
        const QString reference = findOrCreateReference(message.primary, now);
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM chain_items WHERE chain_id = ? AND "
                                          "email_reference_id = ?"),
                           {chain, reference})
                .value_or(0) > 0)
            throw error(OrganizerError::Case::alreadyInChain);
        // The new item goes to the end: keys 0, 1 and 4 give 5, and gaps are not filled. In an
        // empty chain MAX is NULL, NULL + 1 is NULL too, and the fallback makes the first key 0.
        const std::int64_t sortKey =
            db_->scalarInt(QStringLiteral("SELECT MAX(sort_key) + 1 FROM chain_items WHERE chain_id = ?"),
                           {chain})
                .value_or(0);
        db_->run(QStringLiteral(
                     "INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES "
                     "(?, ?, ?, ?)"),
                 {chain, reference, now, sortKey});
        insertLabelLocked(reference, label, now);
        db_->run(QStringLiteral("UPDATE chains SET updated_at = ? WHERE id = ?"), {now, chain});
        // Read back through the loader that items uses, narrowed to this email, so the caller gets
        // the item with the tags, status and note the email already had.
        auto items = loadItems(chain, reference);
        if (items.empty()) throw error(OrganizerError::Case::notFound);
        return items.front();
    });
}

// Runs inside the caller's write; both removeItem overloads end here. Without a matching item it
// returns false and leaves the chain's update time alone. The release comes after the delete, so
// that the removed item no longer holds the email.
bool OrganizerStore::removeItemLocked(const QString& chainID, const QString& referenceID) {
    if (db_->run(QStringLiteral("DELETE FROM chain_items WHERE chain_id = ? AND email_reference_id = ?"),
                 {chainID, referenceID}) == 0)
        return false;
    db_->run(QStringLiteral("UPDATE chains SET updated_at = ? WHERE id = ?"), {nowMilliseconds(), chainID});
    releaseReference(referenceID);
    return true;
}

bool OrganizerStore::removeItem(const QUuid& chainID, const QUuid& referenceID) {
    return write([&] { return removeItemLocked(uuidString(chainID), uuidString(referenceID)); });
}

bool OrganizerStore::removeItem(const QUuid& chainID, const ResolvedIdentity& message) {
    requireUsable(message);
    return write([&] {
        // Looks the email up without creating a reference, since an email the store doesn't know
        // can't be in a chain. That case returns false and is not an error.
        const auto reference = findReference(message.primary);
        if (!reference || !parseUUID(*reference)) return false;
        return removeItemLocked(uuidString(chainID), *reference);
    });
}

std::vector<ChainItemRecord> OrganizerStore::items(const QUuid& chainID) {
    return wrap([&] { return loadItems(uuidString(chainID), std::nullopt); });
}

std::vector<OrganizerServing::ListedEmail> OrganizerStore::listedEmails() {
    // Where the listed emails are most of the store's emails, two walks cost less than a look-up
    // an item; the bound on the emails is their largest row id, which costs one descent. The
    // walks read one snapshot, so another connection's commit between them changes nothing.
    return wrap([&] {
        // BEGIN does not nest in SQLite, so this connection must have no transaction open here.
        // The snapshot is taken by the first read after it, which is the count of items.
        db_->exec(QStringLiteral("BEGIN"));
        try {
            const std::int64_t items =
                db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM chain_items")).value_or(0);
            const std::int64_t references =
                db_->scalarInt(QStringLiteral("SELECT MAX(rowid) FROM email_references")).value_or(0);
            std::optional<ListedEmails> emails;
            // With 100 items the walks are used up to a largest row id of 200, and look-ups from
            // 201 on. An empty store compares 0 with 0, walks nothing and gives an empty list.
            if (references <= 2 * items) emails = listedByWalks(*db_, items);
            // Reached both when the look-ups are the cheaper way and when the walks gave up on an
            // id in another form.
            if (!emails) emails = listedByLookups(*db_);
            db_->exec(QStringLiteral("COMMIT"));
            return std::move(*emails);
        } catch (...) {
            // A failing ROLLBACK is swallowed here so that the `throw` below passes on the first
            // error, the one that tells what went wrong.
            try {
                db_->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    });
}

std::vector<ChainItemRecord> OrganizerStore::loadItems(const QString& chainID,
                                                       const std::optional<QString>& referenceID) {
    // Each item's tags are looked up through the email's key, so a list costs its own items
    // however many emails the store has tagged.
    std::vector<ChainItemRecord> items;
    // The reference id is bound twice, once for the NULL test and once for the comparison: unset
    // it lets the whole chain through, set it leaves one email. Label, note and status are left
    // joins, so an item lacking them is still listed. The callback reads the columns by position,
    // with the tags last at 12.
    db_->query(
        QStringLiteral(
            "SELECT r.id, r.account_key, r.message_id, l.title, l.sender_key, l.mail_date, i.added_at, "
            "i.sort_key, n.id, s.status, s.due_on, n.content, (SELECT group_concat(tag_id) FROM (SELECT "
            "et.tag_id FROM email_tags et WHERE et.email_reference_id = r.id ORDER BY et.tag_id)) "
            "FROM chain_items i "
            "JOIN email_references r ON r.id = i.email_reference_id "
            "LEFT JOIN email_labels l ON l.email_reference_id = r.id "
            "LEFT JOIN notes n ON n.email_reference_id = r.id "
            "LEFT JOIN email_status s ON s.email_reference_id = r.id "
            "WHERE i.chain_id = ? AND (? IS NULL OR i.email_reference_id = ?) "
            "ORDER BY i.sort_key, i.added_at, r.id"),
        {chainID, SQLValue(referenceID), SQLValue(referenceID)}, [&](const SQLiteDatabase::Row& row) {
            const auto id = parseUUID(row.text(0).value_or(QString()));
            if (!id) return 0;
            ChainItemRecord item;
            item.id = *id;
            item.chainID = parseUUID(chainID).value_or(QUuid());
            const auto account = row.text(1);
            const QString messageID = row.text(2).value_or(QString());
            item.identity =
                account ? MessageIdentity::rfc(*account, messageID) : MessageIdentity::unscopedRFC(messageID);
            item.title = row.text(3);
            item.senderKey = row.text(4);
            // A missing mail date stays unset and does not turn into the time of 0 milliseconds,
            // unlike the missing adding time below.
            if (auto date = row.int64(5)) item.mailDate = wallTimeOfMilliseconds(*date);
            item.addedAt = wallTimeFromMilliseconds(row.int64(6).value_or(0));
            item.sortKey = row.int64(7).value_or(0);
            // Tags and status belong to the email, noted or not.
            item.tagIDs = joinedTags(row.text(12));
            if (const auto status = row.text(9)) item.status = trackerStatusFromRaw(*status);
            // The due date is taken over only beside a status that was recognised, so an item
            // never shows a date without a status.
            if (item.status) item.dueOn = row.text(10);
            if (const auto note = row.text(8)) {
                item.noteID = parseUUID(*note);
                item.notePreview = firstLine(row.text(11));
            }
            items.push_back(std::move(item));
            return 0;
        });
    return items;
}

}  // namespace vantel
