// Merging one tracker item into another and renaming an item's role (which merges into
// the item that already has the new role at that company).
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <limits>

namespace vantel {

namespace {

// The limit is counted by Text::characterPrefix and applies to the text after eventText's
// replacement.
constexpr qsizetype maxEventText = RecordLimits::historyText.most;

// What the merge needs to know of an item before it changes either one. The optionals keep a NULL
// column apart from a set one: a target deadline that is unset is filled from the source, while
// one of 0 would stay.
struct MergedItem {
    std::optional<QString> stage;
    bool manual = false;
    std::optional<QString> tracker;
    std::optional<std::int64_t> deadline;
    QString displayName;
};

// Where a custom stage stands among the others: by sort key, then by creation for equal keys. An
// item on a stage that `ends` is not moved on by a merge.
struct StagePosition {
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    bool ends = false;
};

// Replaces first and cuts afterwards, because the replacement makes the text longer: "a@b" has 3
// characters and "a at b" has 6. Cut first, a text at the limit could grow past it again.
QString eventText(const QString& text) {
    QString replaced = text;
    replaced.replace(u'@', QStringLiteral(" at "));
    return Text::characterPrefix(replaced, maxEventText);
}

}  // namespace

// Moves what belongs to the source over to the target and deletes the source last, since the steps
// before still read its row. It runs inside the caller's write. The ids must differ, or the final
// delete would remove the target; mergeApplication checks this and renameRole's query excludes the
// item itself. What the target already has wins, except for the stage, which can move on.
void OrganizerStore::mergeApplicationsLocked(const QString& sourceID, const QString& targetID,
                                             std::int64_t now) {
    // Both items are read before the first change, so a missing one throws while nothing has been
    // written. If company or role is NULL the joined name is NULL too and becomes an empty text.
    const auto read = [&](const QString& id) {
        const auto rows =
            db_->query(QStringLiteral("SELECT stage, stage_is_manual, tracker_id, deadline, company_name "
                                      "|| ' · ' || role FROM applications WHERE id = ?"),
                       {id}, [](const SQLiteDatabase::Row& row) {
                           return MergedItem{row.text(0), row.int64(1).value_or(0) != 0, row.text(2),
                                             row.int64(3), row.text(4).value_or(QString())};
                       });
        if (rows.empty()) throw failure(OrganizerError::Case::notFound);
        return rows.front();
    };
    const MergedItem source = read(sourceID);
    const MergedItem target = read(targetID);

    // Stage: never out of rejected or an own stage by email rules; own stages only forward.
    const auto sourceStage = StageRef::fromRaw(source.stage.value_or(QString()));
    const auto targetStage = StageRef::fromRaw(target.stage.value_or(QString()));
    // A stage that is unset or can't be parsed on either side leaves the target's as it is.
    if (sourceStage && targetStage) {
        bool takeSource = false;
        if (const ApplicationStage* builtin = sourceStage->builtinStage()) {
            // For a built-in source stage `moves` decides, given the target's stage and whether
            // that was set by hand. A custom source stage counts only against a target on another
            // custom stage that was not set by hand, so a target on a built-in stage keeps it.
            takeSource = moves(*targetStage, target.manual, *builtin);
        } else if (targetStage->customID() && *targetStage != *sourceStage && !target.manual) {
            const auto position = [&](const QUuid& id) {
                const auto rows = db_->query(
                    QStringLiteral("SELECT sort_key, created_at, ends FROM custom_stages WHERE id = ?"),
                    {uuidString(id)}, [](const SQLiteDatabase::Row& row) {
                        return StagePosition{row.int64(0).value_or(0), row.int64(1).value_or(0),
                                             row.int64(2).value_or(0) != 0};
                    });
                // A custom stage without a row has no position, and the target then stays where it
                // is.
                return rows.empty() ? std::optional<StagePosition>() : rows.front();
            };
            const auto from = position(*targetStage->customID());
            const auto to = position(*sourceStage->customID());
            // From sort key 2 to 3 the target moves, from 3 to 2 it stays. With equal keys it
            // moves to the stage created later. A target whose stage ends the process stays
            // whatever the keys are.
            takeSource = from && to && !from->ends &&
                         (from->sortKey < to->sortKey ||
                          (from->sortKey == to->sortKey && from->createdAt < to->createdAt));
        }
        if (takeSource) {
            // The manual flag comes along with the stage, so a stage set by hand on the source
            // still counts as set by hand on the target.
            db_->run(QStringLiteral("UPDATE applications SET stage = ?, stage_is_manual = ? WHERE id = ?"),
                     {sourceStage->raw(), source.manual ? 1 : 0, targetID});
            insertItemEvent(targetID, QStringLiteral("stage"), target.stage, sourceStage->raw(), now);
        }
    }
    // The same condition under which the coalesce below takes the source's deadline, so the
    // history gets an entry when the deadline really changes.
    if (!target.deadline && source.deadline)
        insertItemEvent(targetID, QStringLiteral("deadline"), std::nullopt, QString::number(*source.deadline),
                        now);
    // Fills gaps and overwrites nothing: deadline and thread are taken where the target has NULL,
    // the asks where its list is the empty '[]'. The source id is bound three times, once for each
    // subquery.
    db_->run(QStringLiteral(
                 "UPDATE applications SET deadline = coalesce(deadline, (SELECT deadline FROM applications "
                 "WHERE id = ?)), asks = CASE WHEN asks = '[]' THEN (SELECT asks FROM applications WHERE id "
                 "= ?) ELSE asks END, thread_id = coalesce(thread_id, (SELECT thread_id FROM applications "
                 "WHERE id = ?)) WHERE id = ?"),
             {sourceID, sourceID, sourceID, targetID});
    db_->run(QStringLiteral("UPDATE application_emails SET application_id = ? WHERE application_id = ?"),
             {targetID, sourceID});
    db_->run(QStringLiteral("UPDATE application_aliases SET application_id = ? WHERE application_id = ?"),
             {targetID, sourceID});

    // The source's steps go behind the target's, in their order.
    const auto keyBound = [&](const char* function, const QString& id) {
        return db_->scalarInt(
            QStringLiteral("SELECT %1(sort_key) FROM item_checklist WHERE application_id = ?")
                .arg(QLatin1String(function)),
            {id});
    };
    const auto targetHighest = keyBound("MAX", targetID);
    const auto sourceHighest = keyBound("MAX", sourceID);
    const auto sourceLowest = keyBound("MIN", sourceID);
    std::int64_t offset = 0;
    std::int64_t moved = 0;
    const auto outside = [](std::int64_t key) {
        return !RecordLimits::isSortKey(key, RecordLimits::trackerSortKeys);
    };
    // The target's highest key plus one is the shift for the source's keys: with 4 as the highest,
    // source keys 0 and 1 become 5 and 6. The builtin reports an overflow instead of letting a
    // signed addition go undefined. A target without steps leaves the shift at 0.
    bool renumber = targetHighest && (__builtin_add_overflow(*targetHighest, 1, &offset) || outside(offset));
    // Both ends of the source's list are tried, because keys can be negative: a target ending at
    // -10 shifts by -9, which can push the lowest key out of range while the highest still fits.
    if (!renumber && sourceHighest && sourceLowest)
        renumber = __builtin_add_overflow(*sourceHighest, offset, &moved) || outside(moved) ||
                   __builtin_add_overflow(*sourceLowest, offset, &moved) || outside(moved);
    if (renumber) {
        // Keys only a received change can bring: number both lists afresh instead of going
        // past what a backup carries.
        std::int64_t key = 0;
        // One counter runs through both lists, the target's first: three target steps get 0 to 2
        // and two source steps 3 and 4. Creation time and id settle equal keys.
        for (const QString& id : {targetID, sourceID}) {
            const auto entries =
                db_->query(QStringLiteral("SELECT id FROM item_checklist WHERE application_id = ? ORDER BY "
                                          "sort_key, created_at, id"),
                           {id}, [](const SQLiteDatabase::Row& row) { return row.text(0); });
            for (const auto& entry : entries)
                db_->run(QStringLiteral("UPDATE item_checklist SET sort_key = ? WHERE id = ?"),
                         {key++, SQLValue(entry)});
        }
        // The source's keys already follow the target's, so the update below must change the owner
        // without shifting them again.
        offset = 0;
    }
    db_->run(
        QStringLiteral(
            "UPDATE item_checklist SET application_id = ?, sort_key = sort_key + ? WHERE application_id = ?"),
        {targetID, offset, sourceID});

    // Collected before the values move, while both sides can still be told apart. A conflict is a
    // field with a row on both items and different values; IS NOT also counts NULL against a text
    // as different. The text holds the source's value, the one that gives way.
    const auto conflicts = db_->query(
        QStringLiteral(
            "SELECT f.name, s.value FROM item_field_values s JOIN item_field_values t ON t.field_id = "
            "s.field_id AND t.application_id = ? JOIN tracker_fields f ON f.id = s.field_id WHERE "
            "s.application_id = ? AND t.value IS NOT s.value ORDER BY f.sort_key, f.created_at"),
        {targetID, sourceID}, [](const SQLiteDatabase::Row& row) {
            return row.text(0).value_or(QString()) + QStringLiteral(": ") + row.text(1).value_or(QString());
        });
    // OR IGNORE skips a row whose move would break a uniqueness rule, so the target's own value
    // for that field stands. The value skipped lives on in the events written from `conflicts`.
    db_->run(
        QStringLiteral("UPDATE OR IGNORE item_field_values SET application_id = ? WHERE application_id = ?"),
        {targetID, sourceID});
    db_->run(QStringLiteral("UPDATE item_events SET application_id = ? WHERE application_id = ?"),
             {targetID, sourceID});
    insertItemEvent(targetID, QStringLiteral("created"), QStringLiteral("merge"),
                    eventText(source.displayName), now);
    for (const QString& conflict : conflicts)
        insertItemEvent(targetID, QStringLiteral("created"), QStringLiteral("merge-value"),
                        eventText(conflict), now);
    // The emails have moved by now, so the maximum covers those of both items. It is NULL when
    // none has a date.
    db_->run(
        QStringLiteral("UPDATE applications SET updated_at = ?, last_email_at = (SELECT MAX(mail_date) FROM "
                       "application_emails WHERE application_id = ?) WHERE id = ?"),
        {now, targetID, targetID});
    db_->run(QStringLiteral("DELETE FROM applications WHERE id = ?"), {sourceID});
}

void OrganizerStore::mergeApplication(const QUuid& source, const QUuid& target) {
    write([&] {
        const QString sourceID = uuidString(source);
        const QString targetID = uuidString(target);
        if (sourceID == targetID) throw failure(OrganizerError::Case::invalidValue);
        struct Row {
            QString id, tracker, companyKey, roleKey;
            std::optional<QString> team, kind;
        };
        // The inner join also drops an item whose tracker has no row, and it then counts as not
        // found.
        const auto rows = db_->query(
            QStringLiteral("SELECT a.id, a.tracker_id, a.company_key, a.role_key, tr.team_id, tr.kind FROM "
                           "applications a JOIN trackers tr ON tr.id = a.tracker_id WHERE a.id IN (?, ?)"),
            {sourceID, targetID}, [](const SQLiteDatabase::Row& row) {
                return Row{row.text(0).value_or(QString()),
                           row.text(1).value_or(QString()),
                           row.text(2).value_or(QString()),
                           row.text(3).value_or(QString()),
                           row.text(4),
                           row.text(5)};
            });
        // IN promises no order, so the rows are told apart by id. The pointers, and the keys they
        // lead to, stay valid after the merge because `rows` is a copy that nothing changes.
        const Row* from = nullptr;
        const Row* into = nullptr;
        for (const Row& row : rows) {
            if (row.id == sourceID) from = &row;
            if (row.id == targetID) into = &row;
        }
        if (!from || !into) throw failure(OrganizerError::Case::notFound);
        // Items merge within one tracker, and only if it belongs to no team.
        if (from->tracker != into->tracker || from->team || into->team)
            throw failure(OrganizerError::Case::invalidValue);
        const std::int64_t now = nowMilliseconds();
        mergeApplicationsLocked(sourceID, targetID, now);
        if (into->kind == QStringLiteral("internships")) {
            // The source's role at its company now leads to the target. For the role key
            // "internship" the key "application" is aliased as well, so both find the merged item.
            QStringList keys{from->roleKey};
            if (from->roleKey == QLatin1String("internship")) keys << QStringLiteral("application");
            for (const QString& key : keys) aliasLocked(from->companyKey, key, targetID);
        }
        // A target whose company key starts with "name:" takes over the source's key if that one
        // does not. This has to follow the merge: with equal roles the source's own row would
        // otherwise satisfy the EXISTS and block the change. Another item of the tracker with that
        // company and role still blocks it.
        if (into->companyKey.startsWith(QLatin1String("name:")) &&
            !from->companyKey.startsWith(QLatin1String("name:")))
            db_->run(
                QStringLiteral(
                    "UPDATE applications SET company_key = ?, updated_at = ? WHERE id = ? AND NOT EXISTS "
                    "(SELECT 1 FROM applications o WHERE o.tracker_id = ? AND o.company_key = ? AND "
                    "o.role_key = ?)"),
                {from->companyKey, now, targetID, into->tracker, from->companyKey, into->roleKey});
    });
}

void OrganizerStore::renameRole(const QUuid& item, const QString& role) {
    const auto cleaned = cleanRole(role);
    if (!cleaned) throw failure(OrganizerError::Case::invalidName);
    write([&] {
        const QString id = uuidString(item);
        struct Row {
            QString companyKey, roleKey, tracker;
        };
        const auto rows = db_->query(
            QStringLiteral("SELECT company_key, role_key, tracker_id FROM applications WHERE id = ?"), {id},
            [](const SQLiteDatabase::Row& row) {
                return Row{row.text(0).value_or(QString()), row.text(1).value_or(QString()),
                           row.text(2).value_or(QString())};
            });
        if (rows.empty()) throw failure(OrganizerError::Case::notFound);
        const Row& current = rows.front();
        const QString key = roleKey(*cleaned);
        const bool builtIn = current.tracker == internshipsLocked();
        const std::int64_t now = nowMilliseconds();
        const auto alias = [&](const QString& target) {
            aliasLocked(current.companyKey, current.roleKey, target);
        };
        // The item itself is excluded, so a new spelling that gives the same role key does not
        // find the item as its own rival.
        const auto other =
            firstText(QStringLiteral("SELECT id FROM applications WHERE tracker_id = ? AND company_key = ? "
                                     "AND role_key = ? AND id <> ?"),
                      {current.tracker, current.companyKey, key, id});
        if (other) {
            // In a team's tracker the rename is refused where it would have to merge, in line with
            // mergeApplication.
            if (db_->scalarInt(
                       QStringLiteral("SELECT COUNT(*) FROM trackers WHERE id = ? AND team_id IS NOT NULL"),
                       {current.tracker})
                    .value_or(0) > 0)
                throw failure(OrganizerError::Case::nameTaken);
            // The renamed item is the source here: it is deleted, and the item that already had
            // the role lives on with its own id. The id passed to renameRole names no item
            // afterwards.
            mergeApplicationsLocked(id, *other, now);
            if (builtIn) alias(*other);
            return;
        }
        db_->run(
            QStringLiteral("UPDATE applications SET role = ?, role_key = ?, updated_at = ? WHERE id = ?"),
            {*cleaned, key, now, id});
        // `current` still holds the key from before the update, so the alias leads from the old
        // role to this item. A rename that leaves the key the same needs none.
        if (key != current.roleKey && builtIn) alias(id);
    });
}

}  // namespace vantel
