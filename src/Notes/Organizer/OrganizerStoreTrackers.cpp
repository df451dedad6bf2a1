// Trackers and their stages: listing, naming, deleting; adding, renaming, moving, flagging
// and deleting stages; putting an item at a stage by hand.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

// Keeps trackers, their stages and the order of both in the database. Edits clean the name or turn
// down a built-in stage before write() begins, then look inside it for the rows they need and
// throw notFound when those are missing. Built-in stages show up in the internships tracker alone;
// they come from allApplicationStages, with custom_stages rows giving only changed names, while
// custom stages are rows of their own. Order lives in sort_key, handed out by nextSortKey and
// rewritten by swapAndRenumber. Items carry a stage's raw value, so deleting a stage has to move
// its items first.
QString cleanedOrRefused(const QString& name) {
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw failure(OrganizerError::Case::invalidName);
    return *cleaned;
}

// For edits that make sense only for a stage with its own row; a built-in one has no custom id and
// ends in notFound. The reference points at what customID() gave, so callers turn it into text at
// once.
const QUuid& requireCustom(const StageRef& stage) {
    const QUuid* id = stage.customID();
    if (!id) throw failure(OrganizerError::Case::notFound);
    return *id;
}

}  // namespace

// MARK: Shared helpers

std::int64_t OrganizerStore::sortKeyBound(const QString& table) {
    // A table not named here gets the tracker bound, so a new table that follows the list limit
    // has to be added to this test.
    if (table == QLatin1String("saved_views") || table == QLatin1String("note_templates") ||
        table == QLatin1String("chain_items"))
        return RecordLimits::listSortKeys;
    return RecordLimits::trackerSortKeys;
}

// Gives an id or throws, so callers can compare with the result without a check for "none".
QString OrganizerStore::internshipsLocked() {
    if (auto id = firstText(QStringLiteral("SELECT id FROM trackers WHERE kind = 'internships'"), {}))
        return *id;
    throw failure(OrganizerError::Case::notFound);
}

// The time comes from the caller, so that the event carries the same time as the change to the
// item it records.
void OrganizerStore::insertItemEvent(const QString& itemID, const QString& kind,
                                     const std::optional<QString>& oldValue,
                                     const std::optional<QString>& newValue, std::int64_t now) {
    db_->run(
        QStringLiteral(
            "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, ?, ?, ?, ?)"),
        {newUUIDString(), itemID, kind, SQLValue(oldValue), SQLValue(newValue), now});
}

// Table and condition are pasted into the SQL text, so they must be fixed strings from the code;
// anything variable goes through `values`.
std::int64_t OrganizerStore::nextSortKey(const QString& table, const QString& where, const SQLValues& values,
                                         std::int64_t first) {
    const auto highest = db_->scalarInt(
        QStringLiteral("SELECT MAX(sort_key) FROM ") + table + QStringLiteral(" WHERE ") + where, values);
    // MAX over no rows is NULL: the list is empty and starts at `first`.
    if (!highest) return first;
    // The key returned is at most the bound itself: with a highest key of 4 the next is 5, and
    // with the highest at the bound the rows are renumbered below.
    if (*highest < sortKeyBound(table)) return *highest + 1;
    // Only a received change or an old store can bring a key this high: close the gaps
    // instead of going past what a backup carries.
    const auto ids = db_->query(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE ") +
                                    where + QStringLiteral(" ORDER BY sort_key, created_at, id"),
                                values, [](const SQLiteDatabase::Row& row) { return row.text(0); });
    // Rows get 0, 1, 2 and so on in their present order, ties settled by created_at and id. Three
    // rows with the keys 3, 7 and the bound become 0, 1 and 2, and the new row gets 3.
    std::int64_t key = 0;
    for (const auto& id : ids)
        db_->run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET sort_key = ? WHERE id = ?"),
                 {key++, SQLValue(id)});
    return key;
}

// `ordered` must hold the whole list in its present order, because each row's key is rewritten
// from its position. That also clears up gaps and equal keys, which exchanging two stored keys
// would not.
void OrganizerStore::swapAndRenumber(const QString& table, std::vector<QString> ordered, const QString& id,
                                     int offset) {
    const auto found = std::find(ordered.begin(), ordered.end(), id);
    if (found == ordered.end()) throw failure(OrganizerError::Case::notFound);
    const qint64 from = found - ordered.begin();
    const qint64 to = from + offset;
    // A move past either end changes nothing and is no error.
    if (to < 0 || to >= qint64(ordered.size())) return;
    // The two rows trade places, the ones between stay: in a, b, c, moving a by 2 gives c, b, a,
    // written as 0, 1, 2.
    std::swap(ordered[from], ordered[to]);
    for (qint64 key = 0; key < qint64(ordered.size()); ++key)
        db_->run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET sort_key = ? WHERE id = ?"),
                 {key, ordered[key]});
}

// MARK: Trackers

std::vector<TrackerInfo> OrganizerStore::trackers() {
    return wrap([&] {
        std::vector<TrackerInfo> result;
        // `kind = 'custom'` is 0 or 1 in SQLite, so the internships tracker comes ahead of the
        // custom ones whatever its sort_key.
        db_->query(
            QStringLiteral("SELECT id, name, kind, team_id FROM trackers ORDER BY kind = 'custom', sort_key, "
                           "created_at"),
            {}, [&](const SQLiteDatabase::Row& row) {
                const auto id = parseUUID(row.text(0).value_or(QString()));
                // A row whose id cannot be read is left out of the list. The rows are collected
                // through `result`; the 0 returned here is not used.
                if (!id) return 0;
                result.push_back(TrackerInfo{*id, row.text(1).value_or(QString()),
                                             row.text(2) == QStringLiteral("internships"), row.text(3)});
                return 0;
            });
        return result;
    });
}

// Names are compared by nameKey, which is worked out in code, so the rows are read and compared
// here and not in the SQL. `except` is the tracker being renamed: without it, a new name with the
// same key as its old one would be refused.
void OrganizerStore::requireFreeTrackerName(const QString& cleanedName,
                                            const std::optional<QString>& except) {
    const QString wanted = OrganizerNaming::nameKey(cleanedName);
    const auto rows =
        db_->query(QStringLiteral("SELECT id, name FROM trackers"), {}, [](const SQLiteDatabase::Row& row) {
            return std::make_pair(row.text(0), row.text(1).value_or(QString()));
        });
    for (const auto& [id, name] : rows) {
        if (except && id == *except) continue;
        if (OrganizerNaming::nameKey(name) == wanted) throw failure(OrganizerError::Case::nameTaken);
    }
}

QUuid OrganizerStore::addTracker(const QString& name) {
    const QString cleaned = cleanedOrRefused(name);
    // Made outside the write so that it can be returned once the row is stored.
    const QUuid id = QUuid::createUuid();
    write([&] {
        requireFreeTrackerName(cleaned, std::nullopt);
        const std::int64_t key = nextSortKey(QStringLiteral("trackers"), QStringLiteral("1"), {}, 1);
        db_->run(QStringLiteral("INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES (?, ?, "
                                "'custom', ?, ?)"),
                 {uuidString(id), cleaned, key, nowMilliseconds()});
    });
    return id;
}

void OrganizerStore::renameTracker(const QUuid& tracker, const QString& name) {
    const QString cleaned = cleanedOrRefused(name);
    write([&] {
        const QString id = uuidString(tracker);
        requireFreeTrackerName(cleaned, id);
        // There is no test on kind, so the internships tracker can be renamed, though
        // deleteTracker will not delete it.
        if (db_->run(QStringLiteral("UPDATE trackers SET name = ? WHERE id = ?"), {cleaned, id}) == 0)
            throw failure(OrganizerError::Case::notFound);
    });
}

void OrganizerStore::deleteTracker(const QUuid& tracker) {
    write([&] {
        const QString id = uuidString(tracker);
        // Collected before the tracker goes, as the join needs its items and their links. They are
        // released only after the DELETE.
        const auto references = db_->query(
            QStringLiteral(
                "SELECT e.email_reference_id FROM application_emails e JOIN applications a ON a.id = "
                "e.application_id WHERE a.tracker_id = ?"),
            {id}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        // The internships tracker fails the test on kind and is answered like an unknown id, with
        // notFound, before any reference is released.
        if (db_->run(QStringLiteral("DELETE FROM trackers WHERE id = ? AND kind = 'custom'"), {id}) == 0)
            throw failure(OrganizerError::Case::notFound);
        for (const QString& reference : references) releaseReference(reference);
    });
}

// MARK: Stage lists

std::vector<StageInfo> OrganizerStore::stagesLocked(const QString& trackerID) {
    struct Row {
        std::optional<QString> id, name, builtin;
        bool ends;
    };
    const auto rows = db_->query(
        QStringLiteral(
            "SELECT id, name, builtin, ends FROM custom_stages WHERE tracker_id = ? ORDER BY sort_key, "
            "created_at"),
        {trackerID}, [](const SQLiteDatabase::Row& row) {
            return Row{row.text(0), row.text(1), row.text(2), row.int64(3).value_or(0) != 0};
        });
    QHash<QString, QString> overrides;
    std::vector<StageInfo> own;
    for (const Row& row : rows) {
        // A row with `builtin` set is no stage of its own, only another name for a built-in one.
        if (row.builtin) {
            overrides.insert(*row.builtin, row.name.value_or(QString()));
        } else if (auto id = parseUUID(row.id.value_or(QString()))) {
            own.push_back(StageInfo{StageRef::custom(*id), row.name.value_or(QString()), false, row.ends});
        }
    }
    // Other trackers have custom stages only. For internships the built-in ones come first, in the
    // order of allApplicationStages and under their changed name if there is one, then the custom
    // ones by sort_key.
    if (trackerID != internshipsLocked()) return own;
    std::vector<StageInfo> result;
    for (ApplicationStage stage : allApplicationStages)
        result.push_back(StageInfo{StageRef::builtin(stage),
                                   overrides.value(rawValue(stage), defaultStageName(stage)), true, false});
    result.insert(result.end(), own.begin(), own.end());
    return result;
}

std::vector<StageInfo> OrganizerStore::stages(const QUuid& tracker) {
    // An unknown tracker gives an empty list, not notFound.
    return wrap([&] { return stagesLocked(uuidString(tracker)); });
}

// MARK: Stage edits

StageRef OrganizerStore::addStage(const QString& name, const QUuid& tracker) {
    const QString cleaned = cleanedOrRefused(name);
    const QUuid id = QUuid::createUuid();
    write([&] {
        const QString trackerID = uuidString(tracker);
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM trackers WHERE id = ?"), {trackerID}) != 1)
            throw failure(OrganizerError::Case::notFound);
        // Rows that rename built-in stages are not counted, so the new stage lands right after the
        // tracker's last custom one.
        const std::int64_t key =
            nextSortKey(QStringLiteral("custom_stages"), QStringLiteral("builtin IS NULL AND tracker_id = ?"),
                        {trackerID});
        db_->run(
            QStringLiteral("INSERT INTO custom_stages (id, tracker_id, name, builtin, sort_key, created_at) "
                           "VALUES (?, ?, ?, NULL, ?, ?)"),
            {uuidString(id), trackerID, cleaned, key, nowMilliseconds()});
    });
    return StageRef::custom(id);
}

void OrganizerStore::renameStage(const StageRef& stage, const QString& name) {
    const QString cleaned = cleanedOrRefused(name);
    write([&] {
        const std::int64_t now = nowMilliseconds();
        if (const QUuid* id = stage.customID()) {
            if (db_->run(QStringLiteral("UPDATE custom_stages SET name = ? WHERE id = ? AND builtin IS NULL"),
                         {cleaned, uuidString(*id)}) == 0)
                throw failure(OrganizerError::Case::notFound);
            // The items hold the stage's raw value, not its name, so nothing in them needs
            // rewriting. Only updated_at moves, and only for items put at this stage by hand.
            db_->run(QStringLiteral(
                         "UPDATE applications SET updated_at = ? WHERE stage = ? AND stage_is_manual = 1"),
                     {now, stage.raw()});
        } else {
            // The first rename of a built-in stage adds its row; later ones hit the conflict on
            // `builtin` and change the name alone, keeping id and created_at.
            db_->run(QStringLiteral(
                         "INSERT INTO custom_stages (id, name, builtin, sort_key, created_at) VALUES (?, "
                         "?, ?, 0, ?) ON CONFLICT(builtin) DO UPDATE SET name = excluded.name"),
                     {newUUIDString(), cleaned, stage.raw(), now});
        }
    });
}

// Returns how many items were moved to another stage.
int OrganizerStore::deleteStage(const StageRef& stage) {
    const QString id = uuidString(requireCustom(stage));
    return write([&] {
        const auto tracker = firstText(
            QStringLiteral("SELECT tracker_id FROM custom_stages WHERE id = ? AND builtin IS NULL"), {id});
        if (!tracker) throw failure(OrganizerError::Case::notFound);
        const auto items =
            db_->query(QStringLiteral("SELECT id FROM applications WHERE tracker_id = ? AND stage = ?"),
                       {*tracker, stage.raw()},
                       [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        // The stage list is read while the stage is still in it, and fallback() is given both.
        const auto receiving = fallback(stagesLocked(*tracker), stage);
        // A stage without items can go even when no other stage can receive; the loop below, which
        // reads `receiving`, then does not run.
        if (!items.empty() && !receiving) throw failure(OrganizerError::Case::notFound);
        const std::int64_t now = nowMilliseconds();
        for (const QString& item : items) {
            db_->run(
                QStringLiteral(
                    "UPDATE applications SET stage = ?, stage_is_manual = 1, updated_at = ? WHERE id = ?"),
                {receiving->ref.raw(), now, item});
            insertItemEvent(item, QStringLiteral("stage"), stage.raw(), receiving->ref.raw(), now);
        }
        // Pending changes to this stage are dropped, not redirected, so that none is left waiting
        // for a stage that is gone.
        db_->run(QStringLiteral(
                     "UPDATE applications SET pending_stage = NULL, pending_by = NULL WHERE tracker_id = ? "
                     "AND pending_stage = ?"),
                 {*tracker, stage.raw()});
        // Comes last, when no item of the tracker is at the stage or waiting for it.
        db_->run(QStringLiteral("DELETE FROM custom_stages WHERE id = ?"), {id});
        return static_cast<int>(items.size());
    });
}

void OrganizerStore::moveStage(const StageRef& stage, int offset) {
    const QString id = uuidString(requireCustom(stage));
    write([&] {
        const auto tracker = firstText(
            QStringLiteral("SELECT tracker_id FROM custom_stages WHERE id = ? AND builtin IS NULL"), {id});
        if (!tracker) throw failure(OrganizerError::Case::notFound);
        // Built-in stages are not in this list, so the offset counts custom stages only and a
        // custom stage cannot move in among the built-in ones.
        auto ids = db_->query(
            QStringLiteral("SELECT id FROM custom_stages WHERE tracker_id = ? AND builtin IS NULL "
                           "ORDER BY sort_key, created_at"),
            {*tracker}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
        swapAndRenumber(QStringLiteral("custom_stages"), ids, id, offset);
    });
}

void OrganizerStore::setStageEnds(const StageRef& stage, bool ends) {
    const QString id = uuidString(requireCustom(stage));
    write([&] {
        if (db_->run(QStringLiteral("UPDATE custom_stages SET ends = ? WHERE id = ? AND builtin IS NULL"),
                     {ends ? 1 : 0, id}) == 0)
            throw failure(OrganizerError::Case::notFound);
    });
}

// MARK: Putting an item at a stage

void OrganizerStore::moveItemToStage(const QString& itemID, const StageRef& stage, std::int64_t now) {
    const auto tracker =
        firstText(QStringLiteral("SELECT tracker_id FROM applications WHERE id = ?"), {itemID});
    if (!tracker) throw failure(OrganizerError::Case::notFound);
    if (const QUuid* custom = stage.customID()) {
        // A custom stage has to belong to the item's own tracker; one from another tracker is
        // treated as not found.
        if (db_->scalarInt(
                QStringLiteral("SELECT COUNT(*) FROM custom_stages WHERE id = ? AND builtin IS NULL AND "
                               "tracker_id = ?"),
                {uuidString(*custom), *tracker}) != 1)
            throw failure(OrganizerError::Case::notFound);
    } else if (*tracker != internshipsLocked()) {
        // Built-in stages are open to items of the internships tracker only.
        throw failure(OrganizerError::Case::notFound);
    }
    // Read before the UPDATE, which overwrites it; the event needs both values.
    const auto old = firstText(QStringLiteral("SELECT stage FROM applications WHERE id = ?"), {itemID});
    if (db_->run(QStringLiteral(
                     "UPDATE applications SET stage = ?, stage_is_manual = 1, updated_at = ? WHERE id = ?"),
                 {stage.raw(), now, itemID}) == 0)
        throw failure(OrganizerError::Case::notFound);
    // Choosing the stage the item already has still marks it as set by hand and moves updated_at,
    // but adds no event, as the stage did not change.
    if (old == stage.raw()) return;
    insertItemEvent(itemID, QStringLiteral("stage"), old, stage.raw(), now);
}

void OrganizerStore::setStage(const QUuid& item, const StageRef& stage) {
    // moveItemToStage opens no write of its own, so it has to be called inside one.
    write([&] { moveItemToStage(uuidString(item), stage, nowMilliseconds()); });
}

}  // namespace vantel
