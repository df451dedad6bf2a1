// Sharing a tracker with a team, stopping it, and turning the outbox that the change
// capture triggers fill into batches of SyncOp, one per changed record.
#include "Notes/Organizer/OrganizerStore.h"

#include "Support/StrictJson.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QSet>

namespace vantel {

namespace {

// The statements that queue a whole tracker, parents before children.
const char* const queueWholeTracker[] = {
    "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)"
    " SELECT ?1, id, 'tracker', id, NULL, NULL, 0 FROM trackers WHERE id = ?2",
    "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)"
    " SELECT ?1, tracker_id, 'stage', id, tracker_id, NULL, 0 FROM custom_stages WHERE tracker_id = ?2"
    " ORDER BY sort_key, id",
    "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)"
    " SELECT ?1, tracker_id, 'field', id, tracker_id, NULL, 0 FROM tracker_fields WHERE tracker_id = ?2"
    " ORDER BY sort_key, id",
    "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)"
    " SELECT ?1, tracker_id, 'item', id, tracker_id, NULL, 0 FROM applications WHERE tracker_id = ?2"
    " ORDER BY created_at, id",
    "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)"
    " SELECT ?1, a.tracker_id, 'check', c.id, c.application_id, NULL, 0 FROM item_checklist c"
    " JOIN applications a ON a.id = c.application_id WHERE a.tracker_id = ?2"
    " ORDER BY c.application_id, c.sort_key, c.id",
    "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col, deleted)"
    " SELECT ?1, a.tracker_id, 'value', v.field_id, v.application_id, NULL, 0 FROM item_field_values v"
    " JOIN applications a ON a.id = v.application_id WHERE a.tracker_id = ?2"
    " ORDER BY v.application_id, v.field_id",
};

// What one record's outbox rows add up to. A row naming a column adds it to `columns`; a row
// without one sets `whole`, which then outweighs the column list.
struct OutboxGroup {
    QString tracker;
    QString kind;
    QString record;
    std::optional<QString> parent;
    bool whole = false;
    QSet<QString> columns;
};

}  // namespace

// Puts a custom tracker under a team and queues all of it. An unknown or non-custom id throws
// notFound before a row is queued. The sync_left row has to go, since applyRemote passes over
// changes to trackers listed there.
void OrganizerStore::shareTracker(const QUuid& tracker, const QString& team) {
    const QString id = uuidString(tracker);
    write([&] {
        if (db_->run(QStringLiteral("UPDATE trackers SET team_id = ? WHERE id = ? AND kind = 'custom'"),
                     {team, id}) != 1)
            throw OrganizerError(OrganizerError::Case::notFound);
        db_->run(QStringLiteral("DELETE FROM sync_left WHERE tracker_id = ?"), {id});
        // Outbox ids rise in the order of these inserts and pendingChanges reads by id, so a
        // receiver meets the tracker before its stages, and the stages before the items standing
        // at them.
        for (const char* statement : queueWholeTracker) db_->run(QString::fromLatin1(statement), {team, id});
    });
}

// Clears the team, then drops the tracker's queued rows, in that order so that a row the update
// itself may queue goes too. The sync_left row makes applyRemote pass over changes of this tracker
// that still arrive.
void OrganizerStore::unshareTracker(const QUuid& tracker) {
    const QString id = uuidString(tracker);
    write([&] {
        db_->run(QStringLiteral("UPDATE trackers SET team_id = NULL WHERE id = ?"), {id});
        db_->run(QStringLiteral("DELETE FROM sync_outbox WHERE tracker_id = ?"), {id});
        db_->run(QStringLiteral("INSERT OR IGNORE INTO sync_left (tracker_id) VALUES (?)"), {id});
    });
}

// Takes a left tracker back into a team. Unlike shareTracker it queues nothing itself and raises
// no error when nothing matches; the sync_left row goes only if the update took hold.
void OrganizerStore::rejoinTracker(const QUuid& tracker, const QString& team) {
    const QString id = uuidString(tracker);
    write([&] {
        // Only a tracker still left and unshared: one the person shared elsewhere since, or
        // deleted, stays as it is.
        if (db_->run(
                QStringLiteral("UPDATE trackers SET team_id = ? WHERE id = ? AND kind = 'custom' AND team_id "
                               "IS NULL AND EXISTS (SELECT 1 FROM sync_left WHERE tracker_id = ?)"),
                {team, id, id}) == 1)
            db_->run(QStringLiteral("DELETE FROM sync_left WHERE tracker_id = ?"), {id});
    });
}

// Tells whether a change is newer than the last one seen from the same author and device in this
// team, and if so takes its counter. After counter 8, both 8 and 7 are turned away while 10
// passes; a 9 arriving after that is too late. A change without a device or counter is not held to
// any order. The counter moves before the change is tried, so one refused later has still used its
// number.
bool OrganizerStore::inTurn(const AppliedChange& change, const QString& team, RemoteBatch& batch) {
    if (!change.device || !change.counter) return true;
    // A JSON array keeps the parts apart whatever characters they hold. These keys share the
    // team_id column of sync_state with the plain team ids.
    const QString key = QString::fromUtf8(compactJson(
        nlohmann::json::array({"counter", jsonText(team), jsonText(change.op.author.value_or(QString())),
                               jsonText(*change.device)})));
    // The first look at a sender reads the stored counter; later ones use the batch's copy, which
    // runs ahead of the table until applyRemote writes it back. A sender without a stored row is
    // kept as empty, and its first change passes whatever its counter.
    auto last = batch.counters.find(key);
    if (last == batch.counters.end())
        last = batch.counters.insert(
            key, db_->scalarInt(QStringLiteral("SELECT last_seq FROM sync_state WHERE team_id = ?"), {key}));
    if (*last && *change.counter <= **last) return false;
    *last = *change.counter;
    batch.changedCounters.insert(key);
    return true;
}

std::vector<SharedTracker> OrganizerStore::sharedTrackers() {
    return wrap([&] {
        std::vector<SharedTracker> shared;
        db_->query(QStringLiteral("SELECT id, team_id FROM trackers WHERE team_id IS NOT NULL ORDER BY "
                                  "sort_key, id"),
                   {}, [&](const SQLiteDatabase::Row& row) {
                       // A row whose id does not parse is left out instead of failing the whole
                       // list.
                       if (const auto id = parseUUID(row.text(0).value_or(QString())))
                           shared.push_back({*id, row.text(1).value_or(QString())});
                       return 0;
                   });
        return shared;
    });
}

// Reads up to `limit` outbox rows, folds them into one op per record and fills each op from the
// tables. Rows 11 and 12 for two columns of item A and row 13 for the whole of item B give two ops
// and an upTo of 13. Nothing is deleted here; that is left to markPushed, which takes upTo. A
// negative limit counts as 0, because SQLite would read it as no limit.
SyncBatch OrganizerStore::pendingChanges(const QString& team, int limit) {
    return wrap([&] {
        SyncBatch batch;
        std::vector<OutboxGroup> groups;
        QHash<QString, std::size_t> groupOf;
        db_->query(
            QStringLiteral("SELECT id, tracker_id, kind, record_id, parent_id, col FROM sync_outbox WHERE "
                           "team_id = ? ORDER BY id LIMIT ?"),
            {team, std::max(limit, 0)}, [&](const SQLiteDatabase::Row& row) {
                batch.upTo = row.int64(0);
                OutboxGroup first{row.text(1).value_or(QString()),
                                  row.text(2).value_or(QString()),
                                  row.text(3).value_or(QString()),
                                  row.text(4),
                                  false,
                                  {}};
                // The parent belongs in the key because a value's record id is its field's: the
                // same field filled in on items A and B must stay two groups.
                const QString key =
                    first.kind + u'|' + first.parent.value_or(QString()) + u'|' + first.record;
                auto found = groupOf.find(key);
                if (found == groupOf.end()) {
                    found = groupOf.insert(key, groups.size());
                    groups.push_back(std::move(first));
                }
                OutboxGroup& group = groups[*found];
                if (const auto column = row.text(5))
                    group.columns.insert(*column);
                else
                    group.whole = true;
                return 0;
            });
        for (const OutboxGroup& group : groups) {
            // An unknown kind yields no op, yet its rows are covered by upTo and go when the batch
            // is marked as pushed.
            const std::optional<SyncSchema::Table> table = SyncSchema::table(group.kind);
            if (!table) continue;
            QStringList columns;
            for (const QString& column : table->columns)
                if (group.whole || group.columns.contains(column)) columns.append(column);
            // The outbox says what changed, not to what. Values are read at this point, so several
            // queued edits of one column go out once, with the latest text. A record that is gone
            // reads as nullopt and becomes a deletion without values.
            const auto values = currentValues(*table, group.record, group.parent, columns);
            batch.ops.push_back({group.tracker, group.kind, group.record, group.parent,
                                 values.value_or(SyncOp::Values{}), !values.has_value(), std::nullopt});
        }
        return batch;
    });
}

// A row queued after the batch was read has an id above upTo and stays for the next one.
void OrganizerStore::markPushed(const QString& team, std::int64_t upTo) {
    write([&] {
        db_->run(QStringLiteral("DELETE FROM sync_outbox WHERE team_id = ? AND id <= ?"), {team, upTo});
    });
}

namespace {

// The outbox counts ids with AUTOINCREMENT, so the last id given out only grows while
// rows are queued, even after pushed rows are deleted.
std::int64_t lastOutboxID(SQLiteDatabase& db) {
    // SQLite adds this row with the table's first insert; until then the answer is 0.
    return db.scalarInt(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'sync_outbox'"))
        .value_or(0);
}

}  // namespace

// Takes the present end of the outbox as the starting point, so rows already queued do not set off
// the callback. An empty function switches the notice off.
void OrganizerStore::onOutboxQueued(std::function<void()> queued) {
    outboxQueued_ = std::move(queued);
    if (!outboxQueued_) return;
    try {
        outboxSeen_ = lastOutboxID(*db_);
    } catch (const SQLiteError&) {
        outboxSeen_ = 0;
    }
}

// Calls back once when the outbox has grown since the last look, however many rows came: going
// from 40 to 43 is one call. A failed read leaves the mark alone, so that growth is noticed next
// time.
void OrganizerStore::noticeOutbox() {
    if (!outboxQueued_) return;
    std::int64_t last = 0;
    try {
        last = lastOutboxID(*db_);
    } catch (const SQLiteError&) {
        // The write itself was stored; the next pass on the timer sends its rows.
        return;
    }
    const bool grew = last > outboxSeen_;
    // A restored database may count from lower down: follow it without a pass.
    outboxSeen_ = last;
    // The mark has already moved, so a callback that leads back here is not called again for the
    // same rows.
    if (grew) outboxQueued_();
}

std::int64_t OrganizerStore::lastSeq(const QString& team) {
    return wrap([&] {
        return db_->scalarInt(QStringLiteral("SELECT last_seq FROM sync_state WHERE team_id = ?"), {team})
            .value_or(0);
    });
}

// Reads the named columns of one record as text, the form ops carry; integers become decimal
// digits that decimalInteger can read back. The result is nullopt only when the record does not
// exist. With no columns asked for, SELECT 1 still tells whether it does.
std::optional<SyncOp::Values> OrganizerStore::currentValues(const SyncSchema::Table& table,
                                                            const QString& record,
                                                            const std::optional<QString>& parent,
                                                            const QStringList& columns) {
    const auto [where, values] = whereRecord(table, record, parent);
    QStringList selected;
    // Column names come from the table description only, never from a change.
    for (const QString& column : columns)
        selected.append(QStringLiteral("CAST(") + column + QStringLiteral(" AS TEXT)"));
    const QString sql = QStringLiteral("SELECT ") +
                        (selected.isEmpty() ? QStringLiteral("1") : selected.join(QStringLiteral(", "))) +
                        QStringLiteral(" FROM ") + table.table + QStringLiteral(" WHERE ") + where;
    std::optional<SyncOp::Values> result;
    db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
        if (result) return 0;
        SyncOp::Values current;
        for (int i = 0; i < columns.size(); ++i) current[columns[i]] = row.text(i);
        result = std::move(current);
        return 0;
    });
    return result;
}

// A value is found by the pair of its item, given as parent, and its field, given as record. The
// bind values follow the order of the placeholders, so a caller with earlier placeholders must
// bind its own first.
std::pair<QString, SQLValues> OrganizerStore::whereRecord(const SyncSchema::Table& table,
                                                          const QString& record,
                                                          const std::optional<QString>& parent) {
    if (table.kind == QLatin1String("value"))
        return {QStringLiteral("application_id = ? AND field_id = ?"), {parent.value_or(QString()), record}};
    return {QStringLiteral("id = ?"), {record}};
}

}  // namespace vantel
