// The change log as Home reads it: which tables and emails the writes after a point changed.
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantel {

std::optional<StoreChanges> OrganizerStore::changesAfter(std::optional<std::int64_t> after) {
    return wrap([&]() -> std::optional<StoreChanges> {
        StoreChanges changes;
        // The last entry ever made, pruned or not; none before the first write.
        changes.end =
            db_->scalarInt(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'change_log'"))
                .value_or(0);
        if (!after || *after > changes.end || changes.end - *after > changesRead) {
            changes.whole = true;
            return changes;
        }
        // Read without a transaction, the rows up to `end` are whole only if none is missing:
        // a rolled-back write takes its number back, so the numbers have no gaps.
        std::int64_t rows = 0;
        db_->query(QStringLiteral("SELECT source, ref, item FROM change_log WHERE seq > ? AND seq <= ?"),
                   {*after, changes.end}, [&](const SQLiteDatabase::Row& row) {
                       ++rows;
                       const auto source = row.int64(0).value_or(-1);
                       if (source < 0 || source >= StoreChanges::tableCount) {
                           changes.whole = true;
                           return 0;
                       }
                       changes.tables |= StoreChanges::Tables(1) << source;
                       if (const auto ref = row.text(1))
                           if (const auto email = parseUUID(*ref)) changes.emails.insert(*email);
                       const auto table = StoreChanges::Tables(1) << source;
                       if (table & StoreChanges::itemRows) {
                           const auto item = parseUUIDUtf8(row.bytes(2));
                           if (item)
                               changes.items.insert(*item);
                           else
                               changes.itemless |= table;
                       }
                       return 0;
                   });
        if (rows != changes.end - *after) changes.whole = true;
        return changes;
    });
}

QString OrganizerStore::idList(const std::vector<QUuid>& ids) {
    QJsonArray listed;
    for (const QUuid& id : ids) listed.append(uuidString(id));
    return QString::fromUtf8(QJsonDocument(listed).toJson(QJsonDocument::Compact));
}

std::vector<ThreadItem> OrganizerStore::rowsOfEmails(const std::vector<QUuid>& emails,
                                                     const QString& condition) {
    return emailRows(QStringLiteral("FROM email_references r"),
                     QStringLiteral("WHERE r.id IN (SELECT value FROM json_each(?))") + condition,
                     {idList(emails)});
}

std::optional<std::vector<ThreadItem>> OrganizerStore::emailRowsOf(const std::vector<QUuid>& emails) {
    return wrap([&]() -> std::optional<std::vector<ThreadItem>> { return rowsOfEmails(emails, QString()); });
}

std::optional<std::vector<ThreadItem>> OrganizerStore::followedRowsOf(const std::vector<QUuid>& emails) {
    return wrap([&]() -> std::optional<std::vector<ThreadItem>> {
        // As followedEmails() picks them.
        return rowsOfEmails(emails, QStringLiteral(" AND (EXISTS (SELECT 1 FROM email_status s WHERE "
                                                   "s.email_reference_id = r.id) OR EXISTS (SELECT 1 FROM "
                                                   "email_reminders m WHERE m.email_reference_id = r.id))"));
    });
}

}  // namespace vantel
