/*
 * Turns a list of table descriptions into the SQL text of the capture triggers; it builds strings
 * and runs none of them. `triggers` walks the descriptions, and each trigger joins a head, which
 * decides whether a row is captured, with inserts into `sync_outbox` filled by `valueList`. The
 * expressions for a row's tracker and team climb from the row through its parent, so one
 * description serves both the triggers and other callers. The current list is the version 12 list
 * with columns added, each built once on first use.
 */
#include "Notes/Database/SyncSchema.h"

namespace vantel::SyncSchema {

namespace {

const QString guard = QStringLiteral("NOT EXISTS (SELECT 1 FROM sync_applying)");
// The column order here must match the order in which `valueList` puts its values.
const QString outboxHead =
    QStringLiteral("INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)");

// Names are pasted in without escaping, so descriptions may hold only plain identifiers. An absent
// `column` gives NULL in `col`, which marks a change of the whole row.
QString valueList(const Table& table, const QString& row, const std::optional<QString>& column, int deleted) {
    const QStringList values{
        table.team(row),
        table.tracker(row),
        QStringLiteral("'") + table.kind + QStringLiteral("'"),
        row + QStringLiteral(".") + table.id,
        table.parent ? row + QStringLiteral(".") + *table.parent : QStringLiteral("NULL"),
        column ? QStringLiteral("'") + *column + QStringLiteral("'") : QStringLiteral("NULL"),
        QString::number(deleted),
    };
    return values.join(QStringLiteral(", "));
}

// For `trackers` and UPDATE the name is sync_trackers_update. The team is looked up when the
// trigger fires, after the change: a row deleted once its parent is already gone finds no team and
// queues nothing.
QString triggerHead(const Table& table, const QString& event, const QString& row) {
    return QStringLiteral("CREATE TRIGGER sync_") + table.table + QStringLiteral("_") + event.toLower() +
           QStringLiteral(" AFTER ") + event + QStringLiteral(" ON ") + table.table +
           QStringLiteral(" WHEN ") + guard + QStringLiteral(" AND ") + table.team(row) +
           QStringLiteral(" IS NOT NULL\n");
}

// Queues one entry for the new row, naming no column and holding none of its values.
QString insertTrigger(const Table& table) {
    return triggerHead(table, QStringLiteral("INSERT"), QStringLiteral("NEW")) + QStringLiteral("BEGIN ") +
           outboxHead + QStringLiteral(" VALUES (") +
           valueList(table, QStringLiteral("NEW"), std::nullopt, 0) + QStringLiteral("); END");
}

// Has one statement per synchronised column, so an update that changes an item's role and deadline
// queues two entries. A change to a column outside the list queues nothing.
QString updateTrigger(const Table& table) {
    QStringList body;
    for (const QString& column : table.columns) {
        // IS NOT also compares NULL: a deadline going from NULL to a date is queued, NULL to NULL
        // is not. With <> the first would be missed.
        body.append(outboxHead + QStringLiteral(" SELECT ") +
                    valueList(table, QStringLiteral("NEW"), column, 0) + QStringLiteral(" WHERE OLD.") +
                    column + QStringLiteral(" IS NOT NEW.") + column + QStringLiteral(";"));
    }
    return triggerHead(table, QStringLiteral("UPDATE"), QStringLiteral("NEW")) +
           QStringLiteral("BEGIN\n    ") + body.join(QStringLiteral("\n    ")) + QStringLiteral("\nEND");
}

// Reads from OLD, since a delete trigger has no NEW row, and sets `deleted` to 1.
QString deleteTrigger(const Table& table) {
    return triggerHead(table, QStringLiteral("DELETE"), QStringLiteral("OLD")) + QStringLiteral("BEGIN ") +
           outboxHead + QStringLiteral(" VALUES (") +
           valueList(table, QStringLiteral("OLD"), std::nullopt, 1) + QStringLiteral("); END");
}

// `buildTables` starts from this list, so an edit here changes the current descriptions as well as
// those of version 12. A value's id column is `field_id`, which names it only within its item.
std::vector<Table> buildV12Tables() {
    const auto set = [](std::initializer_list<QString> names) { return QSet<QString>(names); };
    return {
        {"tracker", "trackers", "id", std::nullopt, {"name"}, {}},
        {"stage",
         "custom_stages",
         "id",
         QString("tracker_id"),
         {"name", "sort_key", "ends"},
         set({"sort_key", "ends"})},
        {"field",
         "tracker_fields",
         "id",
         QString("tracker_id"),
         {"name", "kind", "sort_key"},
         set({"sort_key"})},
        {"item",
         "applications",
         "id",
         QString("tracker_id"),
         {"company_name", "role", "stage", "deadline", "archived_at"},
         set({"deadline", "archived_at"})},
        {"check",
         "item_checklist",
         "id",
         QString("application_id"),
         {"text", "done", "sort_key"},
         set({"done", "sort_key"})},
        {"value", "item_field_values", "field_id", QString("application_id"), {"value"}, {}},
    };
}

// Works on a copy, so the version 12 list keeps its columns. A new integer column must also go
// into `ints`, as `decided_at` does.
std::vector<Table> buildTables() {
    std::vector<Table> tables = v12Tables();
    for (Table& table : tables) {
        if (table.kind == QLatin1String("stage")) {
            table.columns.append(QStringLiteral("approvers"));
        } else if (table.kind == QLatin1String("item")) {
            table.columns.append({"pending_stage", "pending_by", "decision", "decided_by", "decided_at",
                                  "decision_note", "decision_stage"});
            table.ints.insert(QStringLiteral("decided_at"));
        }
    }
    return tables;
}

}  // namespace

// A tracker is its own tracker, stages, fields and items carry `tracker_id`, and checks and values
// reach it through their item.
QString Table::tracker(const QString& row) const {
    if (!parent) return row + QStringLiteral(".id");
    if (*parent == QLatin1String("tracker_id")) return row + QStringLiteral(".tracker_id");
    return QStringLiteral("(SELECT tracker_id FROM applications WHERE id = ") + row +
           QStringLiteral(".application_id)");
}

// Yields NULL for a tracker without a team and also when a parent row is missing; the trigger head
// takes both as not shared.
QString Table::team(const QString& row) const {
    if (!parent) return row + QStringLiteral(".team_id");
    if (*parent == QLatin1String("tracker_id"))
        return QStringLiteral("(SELECT team_id FROM trackers WHERE id = ") + row +
               QStringLiteral(".tracker_id)");
    // The parenthesis opened here stays open so that the condition for values can still join the
    // WHERE; the return closes it.
    QString expression =
        QStringLiteral(
            "(SELECT t.team_id FROM applications a JOIN trackers t ON t.id = a.tracker_id WHERE a.id = ") +
        row + QStringLiteral(".application_id");
    // A field value counts as shared only while its field still exists.
    if (kind == QLatin1String("value"))
        expression += QStringLiteral(" AND EXISTS (SELECT 1 FROM tracker_fields f WHERE f.id = ") + row +
                      QStringLiteral(".field_id)");
    return expression + QStringLiteral(")");
}

const std::vector<Table>& v12Tables() {
    static const std::vector<Table> tables = buildV12Tables();
    return tables;
}

const std::vector<Table>& tables() {
    static const std::vector<Table> tables = buildTables();
    return tables;
}

// Holds bare column names without their table, so a name counts for every kind that has such a
// column.
const QSet<QString>& optional() {
    static const QSet<QString> columns{"deadline",      "archived_at",   "approvers",  "pending_stage",
                                       "pending_by",    "decision",      "decided_by", "decided_at",
                                       "decision_note", "decision_stage"};
    return columns;
}

// Returns a copy, so a caller can change it without touching the shared list.
std::optional<Table> table(const QString& kind) {
    for (const Table& table : tables()) {
        if (table.kind == kind) return table;
    }
    return std::nullopt;
}

QStringList triggers(const std::vector<Table>& tables) {
    QStringList statements;
    for (const Table& table : tables) {
        // The tracker is the one description without a parent, so creating one queues nothing. Its
        // `team_id` is not a synchronised column either, so giving a tracker a team is not
        // captured by these triggers.
        if (table.parent) statements.append(insertTrigger(table));
        statements.append(updateTrigger(table));
        statements.append(deleteTrigger(table));
    }
    return statements;
}

}  // namespace vantel::SyncSchema
