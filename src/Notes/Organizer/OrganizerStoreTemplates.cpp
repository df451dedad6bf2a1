// Note templates and reply snippets: two tables of the same rows, in creation order.
#include "Notes/Organizer/NoteTemplateRules.h"
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

namespace vantel {

namespace {

// The column order is a contract with templateRecord, which reads these six columns by position, 0
// to 5, so a change here must be made there too. The text ends in "FROM " so that templates and
// requireTemplate can append a table name directly.
const QString templateColumns =
    QStringLiteral("SELECT id, name, body, sort_key, created_at, updated_at FROM ");

}  // namespace

// A table name cannot be bound as an SQL parameter, so the statements below concatenate it. That
// works without quoting because the result is one of these literals and holds no caller text.
QString OrganizerStore::tableName(OrderedTable table) {
    switch (table) {
        case OrderedTable::savedViews:
            return QStringLiteral("saved_views");
        case OrderedTable::noteTemplates:
            return QStringLiteral("note_templates");
        case OrderedTable::replySnippets:
            return QStringLiteral("reply_snippets");
    }
    // Taken by a value that matches no case above; the switch has no default.
    return QStringLiteral("note_templates");
}

// The condition is the constant 1, true for each row, so the key is worked out over the whole
// table and not within a group.
std::int64_t OrganizerStore::nextSortKey(OrderedTable table) {
    return nextSortKey(tableName(table), QStringLiteral("1"), {});
}

// Only the id is essential: if it does not parse, the whole row is refused. A null in another
// column becomes an empty text or 0, so the record is still usable.
std::optional<NoteTemplateRecord> OrganizerStore::templateRecord(const SQLiteDatabase::Row& row) {
    const auto id = parseUUID(row.text(0).value_or(QString()));
    if (!id) return std::nullopt;
    NoteTemplateRecord record;
    record.id = *id;
    record.name = row.text(1).value_or(QString());
    record.body = row.text(2).value_or(QString());
    record.sortKey = row.int64(3).value_or(0);
    record.createdAt = wallTimeFromMilliseconds(row.int64(4).value_or(0));
    record.updatedAt = wallTimeFromMilliseconds(row.int64(5).value_or(0));
    return record;
}

std::vector<NoteTemplateRecord> OrganizerStore::templates(OrderedTable table) {
    return wrap([&] {
        std::vector<NoteTemplateRecord> records;
        // Rows that share a sort_key fall back to name_key and then id, which keeps the order the
        // same from one read to the next. The name_key is not among the selected columns; it
        // serves only the ordering.
        db_->query(templateColumns + tableName(table) + QStringLiteral(" ORDER BY sort_key, name_key, id"),
                   {}, [&](const SQLiteDatabase::Row& row) {
                       // A row with an unreadable id is left out, so it does not cost the caller
                       // the rest of the list.
                       if (auto record = templateRecord(row)) records.push_back(std::move(*record));
                       // The query collects what its callback returns, as requireTemplate uses it;
                       // here the records leave through the captured vector and the 0 is thrown
                       // away.
                       return 0;
                   });
        return records;
    });
}

// Has no wrap of its own, as the Locked methods call it inside the write their callers opened.
// They use it to hand back the row as the table now holds it.
NoteTemplateRecord OrganizerStore::requireTemplate(const QString& id, OrderedTable table) {
    auto rows = db_->query(templateColumns + tableName(table) + QStringLiteral(" WHERE id = ?"), {id},
                           templateRecord);
    // Each element is itself optional, so a row that was found but has an unreadable id also ends
    // as notFound.
    if (rows.empty() || !rows.front()) throw error(OrganizerError::Case::notFound);
    return *rows.front();
}

// Must run inside a write, which createIn provides. The name and its key have to arrive already
// cleaned, since nothing is checked here.
NoteTemplateRecord OrganizerStore::createTemplateLocked(const QString& name, const QString& nameKey,
                                                        const QString& body, OrderedTable table) {
    const QString id = newUUIDString();
    // One reading of the clock fills both dates, so a new row has equal created_at and updated_at.
    const std::int64_t now = nowMilliseconds();
    const std::int64_t sortKey = nextSortKey(table);
    db_->run(QStringLiteral("INSERT INTO ") + tableName(table) +
                 QStringLiteral(" (id, name, name_key, body, sort_key, created_at, updated_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, name, nameKey, body, sortKey, now, now});
    return requireTemplate(id, table);
}

// The name and name_key change in one statement so that the ordering key cannot lag behind the
// name. The sort_key stays, so a rename moves a row only among rows with an equal sort_key.
NoteTemplateRecord OrganizerStore::renameTemplateLocked(const QString& id, const QString& name,
                                                        const QString& nameKey, OrderedTable table) {
    // SQLite counts matched rows even when the values stay the same, so 0 means there is no such
    // id, not that the name was unchanged.
    if (db_->run(QStringLiteral("UPDATE ") + tableName(table) +
                     QStringLiteral(" SET name = ?, name_key = ?, updated_at = ? WHERE id = ?"),
                 {name, nameKey, nowMilliseconds(), id}) == 0)
        throw error(OrganizerError::Case::notFound);
    return requireTemplate(id, table);
}

// Changes the body and updated_at only; the name and the place in the list stay.
NoteTemplateRecord OrganizerStore::updateTemplateLocked(const QString& id, const QString& body,
                                                        OrderedTable table) {
    if (db_->run(QStringLiteral("UPDATE ") + tableName(table) +
                     QStringLiteral(" SET body = ?, updated_at = ? WHERE id = ?"),
                 {body, nowMilliseconds(), id}) == 0)
        throw error(OrganizerError::Case::notFound);
    return requireTemplate(id, table);
}

// A missing id gives false, whereas rename and update throw notFound for it.
bool OrganizerStore::deleteTemplateLocked(const QString& id, OrderedTable table) {
    return db_->run(QStringLiteral("DELETE FROM ") + tableName(table) + QStringLiteral(" WHERE id = ?"),
                    {id}) > 0;
}

// All checks come before write, so bad input never opens one. The name is checked first: if both
// name and body are bad, the caller gets invalidName.
NoteTemplateRecord OrganizerStore::createIn(OrderedTable table, const QString& name, const QString& body) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw error(OrganizerError::Case::invalidName);
    // The key is made from the cleaned name, the same text that is stored, and not from what the
    // caller typed.
    const QString key = OrganizerNaming::nameKey(*cleaned);
    if (!NoteTemplateRules::isValidBody(body)) throw error(OrganizerError::Case::invalidTemplate);
    return write([&] { return createTemplateLocked(*cleaned, key, body, table); });
}

NoteTemplateRecord OrganizerStore::renameIn(OrderedTable table, const QUuid& id, const QString& name) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw error(OrganizerError::Case::invalidName);
    const QString key = OrganizerNaming::nameKey(*cleaned);
    return write([&] { return renameTemplateLocked(uuidString(id), *cleaned, key, table); });
}

// There is no name to clean here, so the body rule is the only check before the write.
NoteTemplateRecord OrganizerStore::updateIn(OrderedTable table, const QUuid& id, const QString& body) {
    if (!NoteTemplateRules::isValidBody(body)) throw error(OrganizerError::Case::invalidTemplate);
    return write([&] { return updateTemplateLocked(uuidString(id), body, table); });
}

bool OrganizerStore::deleteIn(OrderedTable table, const QUuid& id) {
    return write([&] { return deleteTemplateLocked(uuidString(id), table); });
}

// The public methods only fix the table; the rules are in createIn, renameIn, updateIn and
// deleteIn, so a change there affects templates and snippets alike.
NoteTemplateRecord OrganizerStore::createTemplate(const QString& name, const QString& body) {
    return createIn(OrderedTable::noteTemplates, name, body);
}
NoteTemplateRecord OrganizerStore::renameTemplate(const QUuid& id, const QString& name) {
    return renameIn(OrderedTable::noteTemplates, id, name);
}
NoteTemplateRecord OrganizerStore::updateTemplate(const QUuid& id, const QString& body) {
    return updateIn(OrderedTable::noteTemplates, id, body);
}
bool OrganizerStore::deleteTemplate(const QUuid& id) {
    return deleteIn(OrderedTable::noteTemplates, id);
}

// An id is looked up only in the snippets table here, so the id of a note template gives notFound,
// or false on delete.
NoteTemplateRecord OrganizerStore::createSnippet(const QString& name, const QString& body) {
    return createIn(OrderedTable::replySnippets, name, body);
}
NoteTemplateRecord OrganizerStore::renameSnippet(const QUuid& id, const QString& name) {
    return renameIn(OrderedTable::replySnippets, id, name);
}
NoteTemplateRecord OrganizerStore::updateSnippet(const QUuid& id, const QString& body) {
    return updateIn(OrderedTable::replySnippets, id, body);
}
bool OrganizerStore::deleteSnippet(const QUuid& id) {
    return deleteIn(OrderedTable::replySnippets, id);
}

}  // namespace vantel
