// Merging trackers, stages and tracker items. Each joins the live row with its id first
// (renamed since the backup, it is the same record and keeps its live name), then
// trackers by name, custom stages by tracker and name, items by company and role within
// their tracker, so an item the user already has is never duplicated; it keeps everything it holds, and only
// its stage may move, forwards. Items the database lacks come in with their emails, aliases, ignored emails
// and item data.
#include "Backup/RestoreWriters.h"

#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/StageRef.h"
#include "Support/Uuid.h"

#include <algorithm>
#include <optional>

namespace vantel::restore {

namespace {

// Does two jobs: it is the built-in tracker's id when the live table has no row of kind
// 'internships', and the id looked up for a backup row that names no tracker.
constexpr const char* fixedBuiltIn = "11111111-1111-4111-8111-111111111111";

// Goes through QString because its toLower also folds letters outside ASCII, which a byte by byte
// tolower would leave as they are.
std::string lower(const std::string& text) {
    return s(q(text).toLower());
}

// Filled by mergeTrackers and read by the later steps: builtIn is the live built-in tracker's id,
// map leads from each backup tracker id to the live tracker that took its place.
struct Trackers {
    std::string builtIn;
    IdMap map;
    // The live tracker an optional backup tracker id stands for.
    const std::string& owner(const OptText& backupId) const {
        // A row without a tracker id is looked up under the fixed id; an id the map lacks falls
        // back to the live built-in tracker, so a lookup cannot fail. The reference returned
        // points into this object and lasts only as long as it does.
        const auto found = map.find(backupId.value_or(fixedBuiltIn));
        return found == map.end() ? builtIn : found->second;
    }
};

Trackers mergeTrackers(const ValidatedBackup& b, Db& db) {
    Trackers trackers;
    const auto builtIn = texts(db, QStringLiteral("SELECT id FROM trackers WHERE kind = 'internships'"));
    trackers.builtIn = builtIn.empty() ? fixedBuiltIn : builtIn.front();
    Statement insert(
        db, "INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES (?, ?, 'custom', ?, ?)");
    for (const auto& r : b.trackers) {
        if (r.kind == "internships") {
            // The built-in tracker is matched by kind alone. Its row is not updated, so the live
            // name, order and date stay.
            trackers.map[r.id] = trackers.builtIn;
            continue;
        }
        struct LiveTracker {
            std::string id, name, kind;
        };
        // Read again for each backup tracker, so that one inserted a moment ago is seen as well: a
        // second backup tracker with the same name key joins the first instead of getting a
        // numbered copy.
        const auto live =
            db.query(QStringLiteral("SELECT id, name, kind FROM trackers"), {}, [](const Db::Row& row) {
                return LiveTracker{s(row.text(0).value_or(QString())), s(row.text(1).value_or(QString())),
                                   s(row.text(2).value_or(QString()))};
            });
        const std::string key = nameKey(r.name);
        const LiveTracker* match = nullptr;
        // The id pass runs over all rows before any name is compared, so a tracker with the same
        // id wins over another that merely shares the name. The built-in tracker is left out of
        // both passes.
        for (const auto& t : live)
            if (t.kind == "custom" && t.id == r.id) match = &t;
        for (const auto& t : live)
            if (!match && t.kind == "custom" && nameKey(t.name) == key) match = &t;
        if (match) {
            trackers.map[r.id] = match->id;
            continue;
        }
        std::string name;
        // Takes the first candidate no live tracker uses, whatever its letter case. The check
        // includes the built-in tracker, which the matching above passed over, so a custom tracker
        // that shares its name comes in under another one.
        for (int n = 1;; ++n) {
            name = numberedName(r.name, n);
            const std::string candidate = lower(name);
            if (std::none_of(live.begin(), live.end(),
                             [&](const LiveTracker& t) { return lower(t.name) == candidate; }))
                break;
        }
        // The id can still be taken here: a live row with this id that is not of kind 'custom' was
        // no match above. The backup's tracker then gets a fresh id, and the map carries its
        // stages and items over to it.
        const std::string id =
            count(db, QStringLiteral("SELECT COUNT(*) FROM trackers WHERE id = ?"), {q(r.id)}) == 1
                ? freshId()
                : r.id;
        SortKeys keys(db, QStringLiteral("trackers"), QString(), {}, smallBound);
        // MAX over a table without rows is NULL, not 0. In that case the tracker starts the order
        // at 1; otherwise SortKeys supplies the next key.
        const bool empty = !db.scalarInt(QStringLiteral("SELECT MAX(sort_key) FROM trackers"));
        put(insert, id, name, empty ? std::int64_t(1) : keys.next(), r.createdAt);
        trackers.map[r.id] = id;
    }
    return trackers;
}

// Returns a map for custom stages only. Rows that override a built-in stage are written but not
// mapped, because mappedStage translates nothing but values that start with "custom:".
IdMap mergeStages(const ValidatedBackup& b, const Trackers& trackers, Db& db) {
    IdSet liveIds;
    std::unordered_map<std::string, std::string> byKey;
    IdMap ownerOf;  // live custom stage id to its tracker
    db.query(QStringLiteral("SELECT id, name, builtin, tracker_id FROM custom_stages"), {},
             [&](const Db::Row& r) {
                 const std::string id = s(r.text(0).value_or(QString()));
                 liveIds.insert(id);
                 // A NULL builtin column marks a custom stage. Override rows give only their id,
                 // so that it counts as taken, and can never be matched by name.
                 if (r.isNull(2)) {
                     const std::string tracker = s(r.text(3).value_or(QString()));
                     // The zero character keeps tracker and name apart in the joined key: without
                     // it, "ab" with "c" and "a" with "bc" would give the same text.
                     byKey[tracker + '\0' + nameKey(s(r.text(1).value_or(QString())))] = id;
                     ownerOf[id] = tracker;
                 }
                 return 0;
             });
    IdMap stageMap;
    // OR IGNORE lets a live override win: a backup row that breaks a uniqueness rule of the table
    // is dropped without an error.
    Statement override_(
        db,
        "INSERT OR IGNORE INTO custom_stages (id, name, builtin, sort_key, created_at) VALUES (?, ?, ?, "
        "?, ?)");
    Statement insert(
        db,
        "INSERT INTO custom_stages (id, tracker_id, name, builtin, sort_key, ends, created_at) VALUES (?, "
        "?, ?, NULL, ?, ?, ?)");
    for (const auto& r : b.customStages) {
        if (r.builtin) {
            put(override_, idOrFresh(r.id, liveIds), r.name, r.builtin, r.sortKey, r.createdAt);
            continue;
        }
        const std::string& owner = trackers.owner(r.trackerId);
        // The same id counts only within the same tracker. If the live stage belongs to another
        // one, the search goes on by name and, failing that, the stage is inserted through
        // idOrFresh, which knows the id is in use.
        if (const auto same = ownerOf.find(r.id); same != ownerOf.end() && same->second == owner) {
            stageMap[r.id] = r.id;
            continue;
        }
        const std::string key = owner + '\0' + nameKey(r.name);
        if (const auto found = byKey.find(key); found != byKey.end()) {
            stageMap[r.id] = found->second;
            continue;
        }
        const std::string id = idOrFresh(r.id, liveIds);
        // Order is kept per tracker, so the next key is taken among this tracker's custom stages
        // only and override rows do not count.
        SortKeys keys(db, QStringLiteral("custom_stages"),
                      QStringLiteral(" WHERE builtin IS NULL AND tracker_id = ?"), {q(owner)}, smallBound);
        put(insert, id, owner, r.name, keys.next(), r.ends.value_or(0), r.createdAt);
        // Recorded at once, so that a later backup stage with the same name in the same tracker
        // joins this one instead of being inserted twice.
        byKey[key] = id;
        stageMap[r.id] = id;
    }
    return stageMap;
}

std::string mappedStage(const std::string& stage, const IdMap& stageMap) {
    // Built-in stages are the same in every database and pass through. For "custom:" the prefix is
    // 7 characters long, so substr(7) is the id alone.
    if (stage.rfind("custom:", 0) != 0) return stage;
    const auto id = parseUUID(q(stage.substr(7)));
    if (!id) return stage;
    // Parsing the id and printing it again gives it one spelling before the lookup. A value that
    // does not parse, or that has no entry in the map, is returned unchanged.
    const auto found = stageMap.find(s(uuidString(*id)));
    return found == stageMap.end() ? stage : "custom:" + found->second;
}

// The backup's items: one matched to a live item of the same company and role moves on
// to the backup's stage where the store would move it; any other is inserted.
struct Items {
    IdMap map;                       // backup item id to live item id
    std::vector<std::string> added;  // live ids of the inserted ones
};

Items mergeItems(const ValidatedBackup& b, const Trackers& trackers, const IdMap& stageMap, Db& db,
                 const Clock& clock) {
    Items items;
    IdSet liveItems;
    for (auto& id : texts(db, QStringLiteral("SELECT id FROM applications"))) liveItems.insert(std::move(id));
    Statement insert(
        db,
        "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage, "
        "stage_is_manual, deadline, asks, thread_id,\n                          last_email_at, "
        "created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement move(db, "UPDATE applications SET stage = ?, updated_at = ? WHERE id = ?");
    Statement event(db,
                    "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, "
                    "'stage', ?, ?, ?)");
    for (const auto& r : b.applications) {
        const std::string stage = mappedStage(r.stage, stageMap);
        const std::string& tracker = trackers.owner(r.trackerId);
        const std::string role = roleKey(r.role);
        struct Found {
            std::string id, stage;
        };
        // Three lookups in order of preference: the item's own id, an alias for its company and
        // role, then the company and role themselves. front() below relies on the rows arriving in
        // that order. Each lookup is held to the mapped tracker, so an equal item in another
        // tracker is no match. Items inserted earlier in this loop are found too.
        const auto found = db.query(
            QStringLiteral(
                "SELECT id, stage FROM applications WHERE id = ? AND tracker_id = ? UNION ALL SELECT a.id, "
                "a.stage FROM application_aliases x JOIN applications a ON a.id = x.application_id WHERE "
                "x.company_key = ? AND x.role_key = ? AND a.tracker_id = ? UNION ALL SELECT id, stage FROM "
                "applications WHERE company_key = ? AND role_key = ? AND tracker_id = ?"),
            {q(r.id), q(tracker), q(r.companyKey), q(role), q(tracker), q(r.companyKey), q(role), q(tracker)},
            [](const Db::Row& row) {
                return Found{s(row.text(0).value_or(QString())), s(row.text(1).value_or(QString()))};
            });
        if (!found.empty()) {
            const Found& item = found.front();
            items.map[r.id] = item.id;
            const auto from = StageRef::fromRaw(q(item.stage));
            const auto to = StageRef::fromRaw(q(stage));
            // A matched item stays where it is when either stage cannot be read or when the
            // backup's stage is a custom one; only a built-in stage can be a target.
            if (!from || !to || !to->builtinStage()) continue;
            if (!OrganizerStore::moves(*from, r.stageIsManual != 0, *to->builtinStage())) continue;
            // One time for both writes, so the item's updated_at and its event agree. The event
            // takes its old stage from item.stage, which was read before the update.
            const std::int64_t now = clock.nowMilliseconds();
            put(move, stage, now, item.id);
            put(event, freshId(), item.id, item.stage, stage, now);
            continue;
        }
        const std::string id = idOrFresh(r.id, liveItems);
        // The thread is looked up in the live database by company key, because the backup's thread
        // id need not exist here. A thread's own key comes before an alias, and without either the
        // item is stored with no thread.
        const auto company =
            texts(db,
                  QStringLiteral("SELECT id FROM threads WHERE company_key = ? UNION ALL SELECT "
                                 "thread_id FROM thread_aliases WHERE company_key = ?"),
                  {q(r.companyKey), q(r.companyKey)});
        const OptText thread = company.empty() ? std::nullopt : OptText(company.front());
        put(insert, id, tracker, r.companyKey, r.companyName, r.role, role, stage, r.stageIsManual,
            r.deadline, r.asks, thread, r.lastEmailAt, r.createdAt, r.updatedAt, r.archivedAt);
        // Only inserted items go on this list, which keeps dropEmptyDuplicates away from those the
        // user had before the restore.
        items.added.push_back(id);
        items.map[r.id] = id;
    }
    return items;
}

// The items' emails, their last email's date, aliases and the ignored emails.
void mergeItemLinks(const ValidatedBackup& b, const IdMap& refMap, const IdMap& itemMap, Db& db) {
    {
        // OR IGNORE leaves an email with the live item that already holds it when the table
        // refuses a second link. That is how an added item can end up without any of its emails.
        Statement email(
            db,
            "INSERT OR IGNORE INTO application_emails (email_reference_id, application_id, stage, "
            "mail_date, source, added_at) VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& r : b.applicationEmails)
            put(email, translated(refMap, r.emailReferenceId), translated(itemMap, r.applicationId), r.stage,
                r.mailDate, r.source, r.addedAt);
    }
    {
        // Several backup items may map to one live item; the set makes the update run once for
        // each live id. It follows the email inserts because it takes the latest date from those
        // rows, and an item with none gets NULL.
        IdSet done;
        Statement last(
            db,
            "UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM application_emails WHERE "
            "application_id = ?) WHERE id = ?");
        for (const auto& [backupId, id] : itemMap)
            if (done.insert(id).second) put(last, id, id);
    }
    {
        // An alias the live database already has keeps its item; the backup's row is then ignored.
        Statement alias(
            db,
            "INSERT OR IGNORE INTO application_aliases (company_key, role_key, application_id) VALUES (?, ?, "
            "?)");
        for (const auto& r : b.applicationAliases)
            put(alias, r.companyKey, r.roleKey, translated(itemMap, r.applicationId));
        Statement ignored(
            db, "INSERT OR IGNORE INTO application_ignored (email_reference_id, ignored_at) VALUES (?, ?)");
        for (const auto& r : b.applicationIgnored)
            put(ignored, translated(refMap, r.emailReferenceId), r.ignoredAt);
    }
}

// An added item that ended up holding nothing is removed again only when it is a
// duplicate: it had emails in the backup and every one is filed under another live item.
// An item the backup holds without emails (made by hand, imported, shared) stays. The
// count of added items kept.
std::int64_t dropEmptyDuplicates(const ValidatedBackup& b, const IdMap& refMap, const Items& items, Db& db) {
    const IdMap& itemMap = items.map;
    // Keyed by live item id, with backup reference ids as values. When several backup items joined
    // one live item, their emails are gathered under it.
    std::unordered_map<std::string, std::vector<std::string>> backupEmails;
    for (const auto& r : b.applicationEmails) {
        const auto item = itemMap.find(r.applicationId);
        if (item != itemMap.end()) backupEmails[item->second].push_back(r.emailReferenceId);
    }
    std::int64_t kept = 0;
    for (const std::string& x : items.added) {
        // Adds up emails, checklist entries and field values, plus 1 if the item is archived. No
        // emails, two checklist entries and an archive date give 0 + 2 + 0 + 1 = 3, and the item
        // is kept.
        const std::int64_t holds = count(
            db,
            QStringLiteral(
                "SELECT (SELECT COUNT(*) FROM application_emails WHERE application_id = ?1) + (SELECT "
                "COUNT(*) FROM item_checklist WHERE application_id = ?1)\n     + (SELECT COUNT(*) FROM "
                "item_field_values WHERE application_id = ?1) + (SELECT COUNT(*) FROM applications WHERE id "
                "= ?1 AND archived_at IS NOT NULL)"),
            {q(x)});
        const auto emails = backupEmails.find(x);
        if (holds != 0 || emails == backupEmails.end()) {
            ++kept;
            continue;
        }
        // Collects the live items that now hold this item's backup emails. A reference without a
        // live counterpart is skipped.
        IdSet holders;
        for (const std::string& email : emails->second) {
            const auto live = refMap.find(email);
            if (live == refMap.end()) continue;
            for (auto& holder : texts(db,
                                      QStringLiteral("SELECT application_id FROM application_emails WHERE "
                                                     "email_reference_id = ?"),
                                      {q(live->second)}))
                holders.insert(std::move(holder));
        }
        // The aliases move on only when a single item holds the emails; with two or more there is
        // no clear heir. This has to come before the delete, while the alias rows still point at
        // x. An alias that would clash with an existing one is left where it is.
        if (holders.size() == 1 && !holders.contains(x))
            db.run(
                QStringLiteral(
                    "UPDATE OR IGNORE application_aliases SET application_id = ? WHERE application_id = ?"),
                {q(*holders.begin()), q(x)});
        db.run(QStringLiteral("DELETE FROM applications WHERE id = ?"), {q(x)});
    }
    return kept;
}

}  // namespace

// Each step needs the ids the one before it worked out: stages and items need the live trackers,
// items need the mapped stages, links need the live items. The clean-up has to come last, since it
// judges items by what they hold: before mergeItemLinks an added item would have no emails yet and
// could be taken for a duplicate. The result counts inserted items that were kept, not those
// matched to live ones.
std::int64_t mergeApplications(const ValidatedBackup& b, const IdMap& refMap, Db& db, const Clock& clock) {
    const Trackers trackers = mergeTrackers(b, db);
    const IdMap stageMap = mergeStages(b, trackers, db);
    const Items items = mergeItems(b, trackers, stageMap, db, clock);
    mergeItemLinks(b, refMap, items.map, db);
    mergeItemData(b, items.map, trackers.map, db);
    return dropEmptyDuplicates(b, refMap, items, db);
}

}  // namespace vantel::restore
