// Applying changes received from the team. The whole batch is one write holding the
// `sync_applying` row, so the change capture stays silent and nothing received is sent
// back. Each change runs under its own savepoint: one that breaks a rule is rolled back
// alone and skipped, so a single bad change can never stall the team's log. Table and
// column names reach SQL text only from the table descriptions; received texts are bound.
#include "Notes/Organizer/OrganizerStore.h"

#include "Notes/Organizer/ItemFieldKind.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/RemoteChangeRules.h"
#include "Notes/RecordLimits.h"
#include "Support/StrictJson.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace vantel {

namespace {

// Record ids are upper-case UUID texts, compared as text: any other spelling would name
// a different record (and slip past a tombstone).
bool isRecordID(const QString& text) {
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

// A failure that belongs to the one change, not to the database.
bool breaksARule(const SQLiteError& error) {
    // These refuse only the one change. Any other code, such as a full disk or a locked database,
    // is thrown on by applyRemote's attempt and ends the whole batch.
    return error.code() == SQLITE_CONSTRAINT || error.code() == SQLITE_MISMATCH ||
           error.code() == SQLITE_TOOBIG;
}

// Reads an optional sign and plain digits: "+7" gives 7, while "", "-", "1.5" and anything beyond
// 64 bits give nullopt.
std::optional<std::int64_t> decimalInteger(const QString& text) {
    qsizetype start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-')) start = 1;
    if (start == text.size()) return std::nullopt;
    // Checked by hand because toLongLong also takes blanks and a sign of its own: "+-5" would
    // otherwise read as -5.
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    const std::int64_t number = QStringView(text).mid(start).toLongLong(&ok);
    if (!ok) {
        // The one value whose magnitude does not fit a positive 64-bit integer.
        if (text == QStringLiteral("-9223372036854775808")) return std::numeric_limits<std::int64_t>::min();
        return std::nullopt;
    }
    return text.startsWith(u'-') ? -number : number;
}

// False both for a column the change does not carry and for one it clears.
bool holdsText(const SyncOp::Values& values, const QString& column) {
    const auto found = values.find(column);
    return found != values.end() && found->second.has_value();
}

}  // namespace

// Applies the batch and returns how many changes were refused. A change passes inTurn, then
// applyLocked under a savepoint; those waiting for a stage get a second try at the end. Counters
// and the team's sequence are stored in the same write as the records, so progress and data cannot
// drift apart. The sequence is taken from the last change, which relies on the batch being ordered
// by seq.
int OrganizerStore::applyRemote(const std::vector<AppliedChange>& changes, const QString& team,
                                const std::optional<TeamRoles>& roles) {
    if (changes.empty()) return 0;
    const std::int64_t sequence = changes.back().seq;
    return write([&] {
        int refused = 0;
        db_->run(QStringLiteral("INSERT OR IGNORE INTO sync_applying (flag) VALUES (1)"));
        // The batch's tombstones and left trackers, read for all its changes at once.
        RemoteBatch batch;
        nlohmann::json ids = nlohmann::json::array();
        nlohmann::json trackers = nlohmann::json::array();
        for (const AppliedChange& change : changes) {
            ids.push_back(jsonText(change.op.id));
            trackers.push_back(jsonText(change.op.tracker));
        }
        // Binding the ids as one JSON array keeps the statement the same for any batch size, where
        // one placeholder per id could pass SQLite's limit on bound values.
        const auto readInto = [&](QSet<QString>& into, const QString& sql, const nlohmann::json& keys) {
            db_->query(sql, {QString::fromUtf8(compactJson(keys))}, [&](const SQLiteDatabase::Row& row) {
                into.insert(row.text(0).value_or(QString()));
                return 0;
            });
        };
        readInto(batch.tombstoned,
                 QStringLiteral("SELECT record_id FROM sync_tombstones WHERE record_id IN (SELECT value FROM "
                                "json_each(?))"),
                 ids);
        readInto(batch.left,
                 QStringLiteral("SELECT tracker_id FROM sync_left WHERE tracker_id IN (SELECT value FROM "
                                "json_each(?))"),
                 trackers);
        // A record's changes travel together, so an item may come before the stage it moves
        // to: such a change waits for the rest of the batch, then is tried once more.
        std::vector<const SyncOp*> waiting;
        const auto attempt = [&](const SyncOp& op, bool lastTry) {
            db_->exec(QStringLiteral("SAVEPOINT remote_change"));
            // Starts as refused, so either error caught below counts as a refusal and is rolled
            // back.
            RemoteOutcome outcome = RemoteOutcome::refused;
            try {
                outcome = applyLocked(op, team, roles, batch);
            } catch (const SQLiteError& error) {
                if (!breaksARule(error)) throw;
            } catch (const JsonError&) {
                // A stored approvers value that does not read: this change cannot be judged.
            }
            // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE must follow
            // in either case.
            if (outcome != RemoteOutcome::applied) db_->exec(QStringLiteral("ROLLBACK TO remote_change"));
            db_->exec(QStringLiteral("RELEASE remote_change"));
            // A tracker or stage change can make the cached answers untrue, and so can its
            // rollback. Without this, a stage first looked up as missing would still count as
            // missing for the item retried after the stage arrived.
            if (op.kind == QLatin1String("tracker") || op.kind == QLatin1String("stage")) {
                batch.teamTrackers.clear();
                batch.stages.clear();
            }
            // The pointer holds until the retry because `changes` outlives this call. On the last
            // try a missing stage counts as refused.
            if (outcome == RemoteOutcome::waitsForStage && !lastTry)
                waiting.push_back(&op);
            else if (outcome != RemoteOutcome::applied)
                ++refused;
        };
        for (const AppliedChange& change : changes) {
            if (!inTurn(change, team, batch)) {
                ++refused;  // sent again, or out of its sender's order
                continue;
            }
            attempt(change.op, false);
        }
        const std::vector<const SyncOp*> retried = std::move(waiting);
        // The retry goes around inTurn: these changes already took their counters there, and a
        // second check would refuse them as repeats.
        for (const SyncOp* op : retried) attempt(*op, true);
        // inTurn sets a counter before it lists the key, so there is a value to read. Counters of
        // refused changes are stored too, which keeps a resend from being tried again.
        for (const QString& key : std::as_const(batch.changedCounters))
            db_->run(QStringLiteral(
                         "INSERT INTO sync_state (team_id, last_seq) VALUES (?, ?) ON CONFLICT(team_id) "
                         "DO UPDATE SET last_seq = excluded.last_seq"),
                     {key, *batch.counters.value(key)});
        // Done inside the same write, so the capture is on again for the next local edit.
        db_->run(QStringLiteral("DELETE FROM sync_applying"));
        // Moves past refused changes as well, since it takes the last change's number whatever
        // became of it.
        db_->run(
            QStringLiteral("INSERT INTO sync_state (team_id, last_seq) VALUES (?, ?) ON CONFLICT(team_id) DO "
                           "UPDATE SET last_seq = excluded.last_seq"),
            {team, sequence});
        return refused;
    });
}

// Judges and stores one change. `applied` means settled, not necessarily stored: it is also the
// answer for changes passed over on purpose, such as an unknown kind, a deleted record, a left
// tracker or a record outside this team, and those return before any write. `refused` and
// `waitsForStage` make the caller roll back. The order is ids, ownership, deletion, unsent local
// edits, cleaning, then the write.
OrganizerStore::RemoteOutcome OrganizerStore::applyLocked(const SyncOp& op, const QString& team,
                                                          const std::optional<TeamRoles>& roles,
                                                          RemoteBatch& batch) {
    using enum RemoteOutcome;
    const std::optional<SyncSchema::Table> described = SyncSchema::table(op.kind);
    if (!described) return applied;
    const SyncSchema::Table& table = *described;
    if (!isRecordID(op.id) || !isRecordID(op.tracker) || (op.parent && !isRecordID(*op.parent)))
        return refused;
    // For a value, op.id is its field's id, so values of a deleted field are dropped here too.
    if (batch.tombstoned.contains(op.id) || batch.left.contains(op.tracker)) return applied;
    const auto [where, whereValues] = whereRecord(table, op.id, op.parent);
    bool exists = false;
    // Also fills `exists`, which later chooses between update and insert.
    if (!belongsToTeam(table, op, team, where, whereValues, exists, batch)) return applied;

    // Deletion comes before the look at unsent edits, so it wins over them. The tombstone is
    // written even when the DELETE found no row, which keeps a creation that arrives later from
    // bringing the record back.
    if (op.deleted) {
        db_->run(QStringLiteral("DELETE FROM ") + table.table + QStringLiteral(" WHERE ") + where,
                 whereValues);
        // A value carries its field's id: a tombstone under it would shut out the field itself and
        // its values on all other items.
        if (table.kind != QLatin1String("value")) {
            db_->run(QStringLiteral("INSERT OR IGNORE INTO sync_tombstones (record_id) VALUES (?)"), {op.id});
            batch.tombstoned.insert(op.id);
        }
        return applied;
    }

    // This Mac's unsent changes of the record win.
    bool unsentWhole = false;
    QSet<QString> unsent;
    // IS also matches a NULL parent, which `=` never would; the rows queued for a tracker itself
    // have none.
    db_->query(
        QStringLiteral("SELECT col FROM sync_outbox WHERE team_id = ? AND kind = ? AND record_id = ? AND "
                       "parent_id IS ?"),
        {team, table.kind, op.id, SQLValue(op.parent)}, [&](const SQLiteDatabase::Row& row) {
            if (const auto column = row.text(0))
                unsent.insert(*column);
            else
                unsentWhole = true;
            return 0;
        });
    // A row without a column stands for the whole record, so nothing of the change is left to
    // take.
    if (unsentWhole) return applied;
    SyncOp::Values values;
    // With an unsent edit of role here, a change carrying role and deadline brings in only the
    // deadline. Columns the description does not list fall out too, so the names joined into the
    // UPDATE below are ones it knows.
    for (const auto& [column, value] : op.values)
        if (table.columns.contains(column) && !unsent.contains(column)) values[column] = value;

    // Received values pass the cleaning and checks local writers apply, and stay within
    // what a backup of this computer carries.
    for (auto& [column, value] : values) {
        if (!value) continue;
        // A name holding a control is refused below, as a name typed here is.
        if (column != QLatin1String("name") && column != QLatin1String("company_name"))
            value = Text::fromOutside(*value, Text::Outside::body);
        // Columns without a branch below keep this text. A branch that finds no acceptable form
        // leaves nullopt, and then the whole change is refused, not only the column.
        std::optional<QString> cleaned = value;
        if (column == QLatin1String("name")) {
            cleaned = OrganizerNaming::cleanName(*value);
        } else if (column == QLatin1String("company_name")) {
            cleaned = OrganizerNaming::cleanName(*value);
            if (cleaned && (!RecordLimits::isCompanyName(*cleaned) ||
                            !RecordLimits::isKey(RemoteChangeRules::companyKey(*cleaned))))
                return refused;
        } else if (column == QLatin1String("role")) {
            // Past the limit is refused, never cut: a cut role is one no teammate wrote.
            if (Text::characterCount(Text::collapseWhitespace(*value)) > RecordLimits::role.most)
                return refused;
            cleaned = RemoteChangeRules::cleanRole(value);
        } else if (column == QLatin1String("text")) {
            cleaned = RemoteChangeRules::cleanChecklistText(value);
        } else if (column == QLatin1String("value")) {
            // The field's kind decides which form the value must have; a field or kind not known
            // here refuses the change.
            const auto kind =
                firstText(QStringLiteral("SELECT kind FROM tracker_fields WHERE id = ?"), {op.id});
            const auto fieldKind = itemFieldKindFromRaw(kind.value_or(QString()));
            cleaned = fieldKind ? normalized(*fieldKind, *value) : std::nullopt;
        } else if (column == QLatin1String("sort_key")) {
            // Only a readable number is held to the range; other text goes on to sql(), which
            // turns it into NULL for an integer column.
            const auto key = decimalInteger(*value);
            if (key && !RecordLimits::isSortKey(*key, RecordLimits::trackerSortKeys)) return refused;
        } else if (column == QLatin1String("deadline") || column == QLatin1String("archived_at")) {
            const auto at = decimalInteger(*value);
            if (at && !RecordLimits::isTime(*at)) return refused;
        } else if (column == QLatin1String("stage") || column == QLatin1String("pending_stage") ||
                   column == QLatin1String("decision_stage")) {
            // Each of these columns must read as a stage, but only the item's present stage must
            // also exist here. A missing one may come later in the batch, so the change waits; one
            // that is not this tracker's own is refused at once.
            const std::optional<StageRef> stage = StageRef::fromRaw(*value);
            if (!stage) return refused;
            if (column == QLatin1String("stage")) {
                const StagePlace place = stagePlace(*stage, op.tracker, batch);
                if (place == StagePlace::unknown) return waitsForStage;
                if (place == StagePlace::elsewhere) return refused;
            }
            cleaned = stage->raw();
        }
        if (!cleaned) return refused;
        value = cleaned;
    }

    checkApprovals(table, op, values, roles, exists);
    // The clash below is settled over the cleaned text, before a free variant replaces it.
    const QString clashColumn =
        table.kind == QLatin1String("item") ? QStringLiteral("role") : QStringLiteral("name");
    // Null when the change does not carry the column or clears it. The text is copied out, since
    // the map entry may be overwritten below.
    const auto clashing = values.find(clashColumn);
    const std::optional<QString> clashText = clashing == values.end() ? std::nullopt : clashing->second;

    const QString parent = op.parent.value_or(QString());
    // A tracker's name is made free for new and stored records alike. Fields and items are handled
    // here only when stored, because insertLocked does the same for new ones.
    if (table.kind == QLatin1String("tracker") && holdsText(values, QStringLiteral("name"))) {
        values[QStringLiteral("name")] = freeTrackerName(*values[QStringLiteral("name")], op.id);
    } else if (exists && table.kind == QLatin1String("field") && holdsText(values, QStringLiteral("name"))) {
        values[QStringLiteral("name")] = freeFieldName(*values[QStringLiteral("name")], parent, op.id);
    } else if (exists && table.kind == QLatin1String("item") && holdsText(values, QStringLiteral("role"))) {
        const QString companyKey =
            firstText(QStringLiteral("SELECT company_key FROM applications WHERE id = ?"), {op.id})
                .value_or(QString());
        values[QStringLiteral("role")] = freeRole(*values[QStringLiteral("role")], parent, companyKey, op.id);
    }

    // A stored record whose received columns were all filtered out is not written.
    if (exists && !values.empty()) {
        QStringList assignments;
        SQLValues binds;
        for (const auto& [column, value] : values) {
            assignments.append(column + QStringLiteral(" = ?"));
            binds.push_back(sql(table, column, value));
        }
        // role_key is worked out from the role, so it has to change in the same statement or the
        // two would disagree.
        if (table.kind == QLatin1String("item") && holdsText(values, QStringLiteral("role"))) {
            assignments.append(QStringLiteral("role_key = ?"));
            binds.push_back(RemoteChangeRules::roleKey(*values[QStringLiteral("role")]));
        }
        // The WHERE placeholders come after those of SET, so their values go last.
        binds.insert(binds.end(), whereValues.begin(), whereValues.end());
        db_->run(QStringLiteral("UPDATE ") + table.table + QStringLiteral(" SET ") +
                     assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where,
                 binds);
    } else if (!exists) {
        // A record is created only from a change that carries each column not listed as optional;
        // a change lacking one inserts nothing.
        bool complete = true;
        for (const QString& column : table.columns)
            if (!SyncSchema::optional().contains(column) && !values.contains(column)) complete = false;
        // Stored as received, the text is no other record's: there is no clash to settle.
        if (complete && insertLocked(table, op, values, team)) return applied;
    }

    // Runs after the write and gets the cleaned text from before it was made free, as that is the
    // text two records may both have claimed.
    if ((table.kind == QLatin1String("item") && values.contains(QStringLiteral("role"))) ||
        (table.kind == QLatin1String("field") && values.contains(QStringLiteral("name"))))
        settleClash(table, op, team, clashText);
    return applied;
}

// A shared tracker's items stand at its own stages only, and only at one this computer holds:
// an item at any other stage could be shown nowhere and backed up never.
OrganizerStore::StagePlace OrganizerStore::stagePlace(const StageRef& stage, const QString& tracker,
                                                      RemoteBatch& batch) {
    // A stage without a custom id cannot be a shared tracker's own. For the others the stored row
    // decides: `unknown` without a row, `own` only if the row is in this tracker and its builtin
    // column is NULL, otherwise `elsewhere`. Missing rows are cached as well, until applyRemote
    // clears the cache after a tracker or stage change.
    const QUuid* id = stage.customID();
    if (!id) return StagePlace::elsewhere;
    const QString key = uuidString(*id);
    auto found = batch.stages.find(key);
    if (found == batch.stages.end()) {
        std::optional<RemoteBatch::StageRow> stored;
        db_->query(QStringLiteral("SELECT tracker_id, builtin IS NULL FROM custom_stages WHERE id = ?"),
                   {key}, [&](const SQLiteDatabase::Row& row) {
                       if (!stored) stored = RemoteBatch::StageRow{row.text(0), row.int64(1) == 1};
                       return 0;
                   });
        found = batch.stages.insert(key, stored);
    }
    if (!*found) return StagePlace::unknown;
    return (*found)->tracker == tracker && (*found)->own ? StagePlace::own : StagePlace::elsewhere;
}

bool OrganizerStore::belongsToTeam(const SyncSchema::Table& table, const SyncOp& op, const QString& team,
                                   const QString& where, const SQLValues& whereValues, bool& exists,
                                   RemoteBatch& batch) {
    // Finds the tracker the record lies in, or would lie in, then requires it to be the one the
    // change names and to be shared with this team. For a stored record the table answers, so a
    // change cannot reach it by naming another tracker.
    const auto local =
        db_->query(QStringLiteral("SELECT ") + table.tracker(QStringLiteral("r")) + QStringLiteral(" FROM ") +
                       table.table + QStringLiteral(" r WHERE ") + where,
                   whereValues, [](const SQLiteDatabase::Row& row) { return row.text(0); });
    std::optional<QString> tracker;
    exists = !local.empty();
    if (exists) {
        tracker = local.front();
    } else if (table.kind == QLatin1String("tracker")) {
        // A tracker new to this Mac, named by its own change.
        return op.id == op.tracker;
    } else if (table.parent == QStringLiteral("tracker_id")) {
        tracker = op.parent;
    } else {
        // A check or value names its item as parent, so the tracker is the item's. With no such
        // item it stays empty and the change is turned down below.
        tracker = firstText(QStringLiteral("SELECT tracker_id FROM applications WHERE id = ?"),
                            {op.parent.value_or(QString())});
        // The field must lie in the same tracker as the item, or a value could tie two trackers
        // together.
        if (table.kind == QLatin1String("value") &&
            db_->scalarInt(
                   QStringLiteral("SELECT COUNT(*) FROM tracker_fields WHERE id = ? AND tracker_id IS ?"),
                   {op.id, SQLValue(tracker)})
                    .value_or(0) != 1)
            return false;
    }
    if (!tracker || *tracker != op.tracker) return false;
    // Only a tracker already shared with this team; a private tracker is never claimed.
    auto shared = batch.teamTrackers.find(*tracker);
    if (shared == batch.teamTrackers.end())
        shared = batch.teamTrackers.insert(
            *tracker,
            db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM trackers WHERE id = ? AND team_id = ?"),
                           {*tracker, team})
                    .value_or(0) == 1);
    return *shared;
}

// Inserts a new record and returns true only if a field's name or an item's role was stored
// exactly as received. False does not mean failure, which comes as a thrown SQLiteError: it lets
// applyLocked go on to its clash check, which concerns only items and fields.
bool OrganizerStore::insertLocked(const SyncSchema::Table& table, const SyncOp& op,
                                  const SyncOp::Values& values, const QString& team) {
    // Creation and update times are this computer's, not the sender's.
    const std::int64_t now = nowMilliseconds();
    const QString parent = op.parent.value_or(QString());
    const auto value = [&](const char* column) {
        const auto found = values.find(QString::fromLatin1(column));
        return sql(table, QString::fromLatin1(column), found == values.end() ? std::nullopt : found->second);
    };
    const auto text = [&](const char* column) {
        const auto found = values.find(QString::fromLatin1(column));
        return found == values.end() ? QString() : found->second.value_or(QString());
    };
    // The parent is there: belongsToTeam found the stage's, field's or item's tracker shared
    // with the team, and the check's or value's item in it (and the value's field).
    const QString& kind = table.kind;
    if (kind == QLatin1String("tracker")) {
        // A new tracker goes last in this computer's own order: with a highest key of 5 it gets 6,
        // in an empty table 1.
        const std::int64_t sortKey =
            db_->scalarInt(QStringLiteral("SELECT MAX(sort_key) FROM trackers")).value_or(0) + 1;
        db_->run(QStringLiteral(
                     "INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) VALUES (?, ?, "
                     "'custom', ?, ?, ?)"),
                 {op.id, value("name"), sortKey, now, team});
    } else if (kind == QLatin1String("stage")) {
        // builtin is NULL, which is what stagePlace asks of a tracker's own stage.
        db_->run(QStringLiteral(
                     "INSERT INTO custom_stages (id, tracker_id, name, builtin, sort_key, ends, approvers, "
                     "created_at) VALUES (?, ?, ?, NULL, ?, ?, ?, ?)"),
                 {op.id, parent, value("name"), value("sort_key"), value("ends"), value("approvers"), now});
    } else if (kind == QLatin1String("field")) {
        const QString name = freeFieldName(text("name"), parent, op.id);
        db_->run(QStringLiteral(
                     "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES "
                     "(?, ?, ?, ?, ?, ?)"),
                 {op.id, parent, name, value("kind"), value("sort_key"), now});
        return holdsText(values, QStringLiteral("name")) && name == text("name");
    } else if (kind == QLatin1String("item")) {
        // The company key is worked out here from the received name. The role is made free before
        // its key is taken, so role_key matches the role that is stored.
        const QString companyName = text("company_name");
        const QString companyKey = RemoteChangeRules::companyKey(companyName);
        const QString role = freeRole(text("role"), parent, companyKey, op.id);
        db_->run(QStringLiteral(
                     "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
                     "stage, deadline, asks, created_at, updated_at, archived_at, pending_stage, "
                     "pending_by, decision, decided_by, decided_at, decision_note, decision_stage) VALUES "
                     "(?, ?, ?, ?, ?, ?, ?, ?, '[]', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {op.id, parent, companyKey, companyName, role, RemoteChangeRules::roleKey(role),
                  value("stage"), value("deadline"), now, now, value("archived_at"), value("pending_stage"),
                  value("pending_by"), value("decision"), value("decided_by"), value("decided_at"),
                  value("decision_note"), value("decision_stage")});
        return holdsText(values, QStringLiteral("role")) && role == text("role");
    } else if (kind == QLatin1String("check")) {
        db_->run(QStringLiteral(
                     "INSERT INTO item_checklist (id, application_id, text, done, sort_key, created_at, "
                     "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {op.id, parent, value("text"), value("done"), value("sort_key"), now, now});
    } else if (kind == QLatin1String("value")) {
        // The parent is the item and op.id the field, the same pairing whereRecord uses.
        db_->run(QStringLiteral(
                     "INSERT INTO item_field_values (application_id, field_id, value, updated_at) VALUES "
                     "(?, ?, ?, ?)"),
                 {parent, op.id, value("value"), now});
    }
    return false;
}

// Gives received text the type its column has. In an integer column, text that is no 64-bit
// integer becomes NULL; if the table does not allow NULL there, the constraint error refuses the
// change.
SQLValue OrganizerStore::sql(const SyncSchema::Table& table, const QString& column,
                             const std::optional<QString>& text) {
    if (!text) return SQLValue::null();
    if (!table.ints.contains(column)) return SQLValue(*text);
    if (const auto number = decimalInteger(*text)) return SQLValue::int64(*number);
    return SQLValue::null();
}

}  // namespace vantel
