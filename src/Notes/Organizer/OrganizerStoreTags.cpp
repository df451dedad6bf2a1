// Tags, the tags and status of a noted email, the organisation of one email and the status board.
// An email has one set of tags (email_tags) and one status (email_status), whether it is reached
// through its note, Home, a rule or the command line; note_tags and note_status are no longer
// written (the schema's migration moved their rows to the email).
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <QHash>

namespace vantel {

namespace {

// The first count takes only the tagged emails that have a note, the second takes all of them: a
// tag on five emails, two of them with one note each, gives 2 and 5. tagRecord reads the columns
// by position, so a change of order here must be made there too. The trailing space lets callers
// append their WHERE or ORDER BY.
const QString tagSelect = QStringLiteral(
    "SELECT t.id, t.name, t.color, t.created_at, t.updated_at, "
    "(SELECT COUNT(*) FROM email_tags nt JOIN notes n ON n.email_reference_id = nt.email_reference_id "
    "WHERE nt.tag_id = t.id), "
    "(SELECT COUNT(*) FROM email_tags et WHERE et.tag_id = t.id) FROM tags t ");

// An id that is not a UUID gets a fresh random one, so the row is still listed, whereas idMap
// leaves such values out.
TagRecord tagRecord(const SQLiteDatabase::Row& row) {
    TagRecord record;
    const auto id = parseUUID(row.text(0).value_or(QString()));
    record.id = id ? *id : QUuid::createUuid();
    record.name = row.text(1).value_or(QString());
    record.color = row.text(2);
    record.createdAt = wallTimeFromMilliseconds(row.int64(3).value_or(0));
    record.updatedAt = wallTimeFromMilliseconds(row.int64(4).value_or(0));
    record.noteCount = int(row.int64(5).value_or(0));
    record.emailCount = int(row.int64(6).value_or(0));
    return record;
}

// Id text to the ids it maps to, in the statement's order; non-UUIDs skipped.
QHash<QString, QList<QUuid>> idMap(SQLiteDatabase& db, const QString& sql) {
    QHash<QString, QList<QUuid>> map;
    db.query(sql, {}, [&](const SQLiteDatabase::Row& row) {
        if (auto value = parseUUID(row.text(1).value_or(QString())))
            map[row.text(0).value_or(QString())].push_back(*value);
        // The rows are collected in the map, so the callback's result is only a placeholder that
        // query gathers and nobody reads.
        return 0;
    });
    return map;
}

}  // namespace

std::vector<TagRecord> OrganizerStore::tags() {
    // Sorting goes by the stored key and not by the name as displayed.
    return wrap([&] { return db_->query(tagSelect + QStringLiteral("ORDER BY t.name_key"), {}, tagRecord); });
}

TagRecord OrganizerStore::requireTag(const QString& id) {
    // Create and rename end with this read inside their own write, so what they return carries the
    // stored values and both counts.
    auto rows = db_->query(tagSelect + QStringLiteral("WHERE t.id = ?"), {id}, tagRecord);
    if (rows.empty()) throw error(OrganizerError::Case::notFound);
    return rows.front();
}

// The caller must already hold the write and must have cleaned the name and checked the colour, as
// nothing is checked here. Both timestamps take the same `now`, so a new tag starts with equal
// created and updated times.
TagRecord OrganizerStore::createTagLocked(const QString& cleanedName, const std::optional<QString>& color) {
    const std::int64_t now = nowMilliseconds();
    const QString id = newUUIDString();
    db_->run(
        QStringLiteral(
            "INSERT INTO tags (id, name, name_key, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, cleanedName, OrganizerNaming::nameKey(cleanedName), SQLValue(color), now, now});
    return requireTag(id);
}

TagRecord OrganizerStore::createTag(const QString& name, const std::optional<QString>& color) {
    // Name and colour are checked before the write begins, so bad input fails without touching the
    // database.
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw error(OrganizerError::Case::invalidName);
    if (!OrganizerNaming::isValidColor(color)) throw error(OrganizerError::Case::invalidColor);
    return write([&] { return createTagLocked(*cleaned, color); });
}

TagRecord OrganizerStore::renameTag(const QUuid& id, const QString& name) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw error(OrganizerError::Case::invalidName);
    return write([&] {
        const QString idText = uuidString(id);
        // The name and its key change in one statement, which keeps the sort order of tags() in
        // step with the name. An update that matches no row means that the id is unknown.
        if (db_->run(QStringLiteral("UPDATE tags SET name = ?, name_key = ?, updated_at = ? WHERE id = ?"),
                     {*cleaned, OrganizerNaming::nameKey(*cleaned), nowMilliseconds(), idText}) == 0)
            throw error(OrganizerError::Case::notFound);
        return requireTag(idText);
    });
}

void OrganizerStore::setTagColor(const QUuid& id, const std::optional<QString>& color) {
    if (!OrganizerNaming::isValidColor(color)) throw error(OrganizerError::Case::invalidColor);
    write([&] {
        if (db_->run(QStringLiteral("UPDATE tags SET color = ?, updated_at = ? WHERE id = ?"),
                     {SQLValue(color), nowMilliseconds(), uuidString(id)}) == 0)
            throw error(OrganizerError::Case::notFound);
    });
}

bool OrganizerStore::deleteTag(const QUuid& id) {
    // An unknown id gives false here, while rename and recolour throw notFound for it.
    return write(
        [&] { return db_->run(QStringLiteral("DELETE FROM tags WHERE id = ?"), {uuidString(id)}) > 0; });
}

void OrganizerStore::attachTag(const QUuid& tagID, const QUuid& noteID) {
    write([&] {
        const QString tag = uuidString(tagID);
        const QString note = uuidString(noteID);
        // Both ids are checked first because the insert below selects from notes: for a missing
        // note it would add no row and report nothing.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = ?"), {tag}).value_or(0) !=
                1 ||
            db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes WHERE id = ?"), {note}).value_or(0) !=
                1)
            throw error(OrganizerError::Case::notFound);
        // The note serves only to find its email, and the tag is stored on that email. If the
        // email already has the tag, the insert is ignored and the first added_at stays.
        db_->run(QStringLiteral("INSERT OR IGNORE INTO email_tags (email_reference_id, tag_id, added_at) "
                                "SELECT email_reference_id, ?, ? FROM notes WHERE id = ?"),
                 {tag, nowMilliseconds(), note});
    });
}

bool OrganizerStore::detachTag(const QUuid& tagID, const QUuid& noteID) {
    return write([&] {
        // For an unknown note the subquery gives NULL, which equals nothing, so no row is deleted
        // and the result is false, not an error.
        return db_->run(QStringLiteral("DELETE FROM email_tags WHERE tag_id = ? AND email_reference_id = "
                                       "(SELECT email_reference_id FROM notes WHERE id = ?)"),
                        {uuidString(tagID), uuidString(noteID)}) > 0;
    });
}

NoteStatusRecord OrganizerStore::setStatus(TrackerStatus status, const std::optional<QString>& dueOn,
                                           const QUuid& noteID) {
    // The due day is checked before the write, and a missing one is allowed.
    if (dueOn && !OrganizerNaming::isValidDay(*dueOn)) throw error(OrganizerError::Case::invalidDueDate);
    return write([&] {
        const QString note = uuidString(noteID);
        // The upsert below selects from notes and would silently do nothing for an unknown note,
        // so the note is checked first.
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes WHERE id = ?"), {note}).value_or(0) !=
            1)
            throw error(OrganizerError::Case::notFound);
        // One `now` serves both since and updated_at. Setting the same status at 1000 and again at
        // 5000 with another due day leaves since at 1000 and moves updated_at to 5000; a different
        // status at 5000 moves both. The CASE can compare with the old status because SQLite
        // evaluates every SET expression against the row as it was. The WHERE of the SELECT must
        // stay, as without one SQLite would read ON CONFLICT as the start of a join condition.
        const std::int64_t now = nowMilliseconds();
        // The same upsert as an email's status set from Home: `since` moves only with the status.
        db_->run(
            QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                           "SELECT email_reference_id, ?, ?, ?, ? FROM notes WHERE id = ? "
                           "ON CONFLICT (email_reference_id) DO UPDATE SET "
                           "since = CASE WHEN email_status.status = excluded.status THEN email_status.since "
                           "ELSE excluded.since END, status = excluded.status, due_on = excluded.due_on, "
                           "updated_at = excluded.updated_at"),
            {rawValue(status), SQLValue(dueOn), now, now, note});
        // The record is built from the arguments and not read back. Its time is that of this
        // update, not the since value, which matches what organization() reads from updated_at.
        return NoteStatusRecord{noteID, status, dueOn, wallTimeFromMilliseconds(now)};
    });
}

bool OrganizerStore::clearStatus(const QUuid& noteID) {
    return write([&] {
        const QString note = uuidString(noteID);
        // Reminders hang on the note and the status on its email, so they need separate deletes.
        // The reminders go even when there is no status, and the result tells only whether a
        // status was removed.
        db_->run(QStringLiteral("DELETE FROM follow_up_reminders WHERE note_id = ?"), {note});
        return db_->run(QStringLiteral("DELETE FROM email_status WHERE email_reference_id = "
                                       "(SELECT email_reference_id FROM notes WHERE id = ?)"),
                        {note}) > 0;
    });
}

MessageOrganization OrganizerStore::organization(const ResolvedIdentity& message) {
    requireUsable(message);
    return wrap([&] {
        MessageOrganization organization;
        const auto reference = findReference(message.primary);
        // An email without a stored reference has nothing attached to it, so the empty
        // organisation is the answer and not an error.
        if (!reference) return organization;
        // The most recently updated chain comes first, and the name key settles equal times.
        db_->query(QStringLiteral("SELECT c.id FROM chain_items i JOIN chains c ON c.id = i.chain_id WHERE "
                                  "i.email_reference_id = ? ORDER BY c.updated_at DESC, c.name_key"),
                   {*reference}, [&](const SQLiteDatabase::Row& row) {
                       if (auto id = parseUUID(row.text(0).value_or(QString())))
                           organization.chainIDs.push_back(*id);
                       return 0;
                   });
        const auto notes =
            db_->query(QStringLiteral("SELECT id FROM notes WHERE email_reference_id = ?"), {*reference},
                       [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        // The note id has to be set before the status is read, because the status callback copies
        // it into its record.
        if (!notes.empty()) organization.noteID = parseUUID(notes.front());
        // The email's own tags and status, with or without a note.
        db_->query(
            QStringLiteral("SELECT tag_id FROM email_tags WHERE email_reference_id = ? ORDER BY tag_id"),
            {*reference}, [&](const SQLiteDatabase::Row& row) {
                if (auto id = parseUUID(row.text(0).value_or(QString()))) organization.tagIDs.push_back(*id);
                return 0;
            });
        // A status without a note carries a null UUID as its note id. A status text that is not
        // recognised gives an empty optional, so the email then counts as having no status.
        const auto statuses = db_->query(
            QStringLiteral(
                "SELECT status, due_on, updated_at FROM email_status WHERE email_reference_id = ?"),
            {*reference}, [&](const SQLiteDatabase::Row& row) -> std::optional<NoteStatusRecord> {
                const auto status = trackerStatusFromRaw(row.text(0).value_or(QString()));
                if (!status) return std::nullopt;
                return NoteStatusRecord{organization.noteID.value_or(QUuid()), *status, row.text(1),
                                        wallTimeFromMilliseconds(row.int64(2).value_or(0))};
            });
        if (!statuses.empty()) organization.status = statuses.front();
        const auto titles =
            db_->query(QStringLiteral("SELECT title FROM email_labels WHERE email_reference_id = ?"),
                       {*reference}, [](const SQLiteDatabase::Row& row) { return row.text(0); });
        // A label row whose title is NULL leaves the title empty, just as a missing row does.
        if (!titles.empty()) organization.title = titles.front();
        return organization;
    });
}

std::vector<TrackerGroup> OrganizerStore::tracker(const TrackerFilter& filter) {
    return wrap([&] {
        std::vector<TrackerGroup> groups;
        // Every status gets its group up front, so empty columns still appear on the board.
        // Entries are placed below by the status's numeric value, so allTrackerStatuses must list
        // the statuses in the order of their values, starting from zero.
        for (TrackerStatus status : allTrackerStatuses) groups.push_back(TrackerGroup{status, {}});
        // An unset filter is bound as NULL, which makes its "? IS NULL" test true and lets every
        // row through. Each value is bound twice, once for that test and once for the comparison,
        // so the order of the parameters matters.
        const SQLValue tag = filter.tagID ? SQLValue(uuidString(*filter.tagID)) : SQLValue();
        const SQLValue chain = filter.chainID ? SQLValue(uuidString(*filter.chainID)) : SQLValue();
        // Tags and chains are loaded once into maps by email reference, which saves two further
        // queries for each entry on the board.
        const auto emailTags =
            idMap(*db_, QStringLiteral("SELECT email_reference_id, tag_id FROM email_tags ORDER BY tag_id"));
        const auto chainsByReference = idMap(
            *db_, QStringLiteral("SELECT email_reference_id, chain_id FROM chain_items ORDER BY chain_id"));
        // The inner join on notes keeps emails that have a status but no note off the board, while
        // the left join keeps those without a title. "due_on IS NULL" is 0 for a dated row and 1
        // for an undated one, so dated entries come first, the earliest at the top. Equal days go
        // by the latest status update, and then by note id so that the order is fixed.
        db_->query(QStringLiteral("SELECT n.id, s.status, s.due_on, s.updated_at, n.updated_at, r.id, "
                                  "r.account_key, r.message_id, "
                                  "l.title FROM email_status s JOIN notes n ON n.email_reference_id = "
                                  "s.email_reference_id "
                                  "JOIN email_references r ON r.id = s.email_reference_id "
                                  "LEFT JOIN email_labels l ON l.email_reference_id = r.id "
                                  "WHERE (? IS NULL OR EXISTS (SELECT 1 FROM email_tags ft WHERE "
                                  "ft.email_reference_id = r.id AND ft.tag_id = ?)) "
                                  "AND (? IS NULL OR EXISTS (SELECT 1 FROM chain_items fc WHERE "
                                  "fc.email_reference_id = r.id AND "
                                  "fc.chain_id = ?)) "
                                  "ORDER BY s.due_on IS NULL, s.due_on ASC, s.updated_at DESC, n.id ASC"),
                   {tag, tag, chain, chain}, [&](const SQLiteDatabase::Row& row) {
                       const auto status = trackerStatusFromRaw(row.text(1).value_or(QString()));
                       // The status filter works here and not in the SQL. An empty set of statuses
                       // matches nothing, so it gives groups without entries, not the whole board.
                       if (!status || !filter.statuses.contains(*status)) return 0;
                       const QString noteText = row.text(0).value_or(QString());
                       const QString referenceText = row.text(5).value_or(QString());
                       const auto note = parseUUID(noteText);
                       const auto reference = parseUUID(referenceText);
                       // An entry needs both ids, so a row where either does not parse is left
                       // out.
                       if (!note || !reference) return 0;
                       TrackerEntry entry;
                       entry.noteID = *note;
                       entry.referenceID = *reference;
                       const auto account = row.text(6);
                       const QString messageID = row.text(7).value_or(QString());
                       // A reference stored without an account key becomes an unscoped identity,
                       // which rests on the message id alone.
                       entry.identity = account ? MessageIdentity::rfc(*account, messageID)
                                                : MessageIdentity::unscopedRFC(messageID);
                       entry.status = *status;
                       entry.dueOn = row.text(2);
                       entry.statusUpdatedAt = wallTimeFromMilliseconds(row.int64(3).value_or(0));
                       entry.noteUpdatedAt = wallTimeFromMilliseconds(row.int64(4).value_or(0));
                       entry.title = row.text(8);
                       // The lookup uses the id text just as the database returned it, the same
                       // form the maps are keyed by. A reference without tags or chains yields an
                       // empty list.
                       entry.tagIDs = emailTags.value(referenceText);
                       entry.chainIDs = chainsByReference.value(referenceText);
                       // Rows arrive already sorted, so appending them keeps the due-day order
                       // within each group.
                       groups[std::size_t(*status)].entries.push_back(std::move(entry));
                       return 0;
                   });
        return groups;
    });
}

}  // namespace vantel
