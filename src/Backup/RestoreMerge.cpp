// Merge: the backup is folded into the live rows. Emails are matched by identity, lists,
// tags and named records by id and then by name key, companies by company key, and every
// backup id is translated into the live id its row became. Nothing live is deleted. A
// live note the backup's newer copy overwrites is first kept as a note version, so the
// user's text stays in the note's history and not only in the safety copy.
#include "Backup/RestoreWriters.h"

#include "Notes/Stores/NoteVersionRows.h"

#include <algorithm>
#include <optional>

namespace vantel::restore {

namespace {

struct LiveReference {
    std::string id;
    std::optional<std::string> noteID;
    std::optional<std::int64_t> noteUpdatedAt;
};

// A live row of a named table (lists, tags).
struct LiveNamed {
    std::string key;
    std::int64_t updatedAt = 0;
};

// Name key to live id of a named table, and every live row by id.
struct Named {
    std::unordered_map<std::string, std::string> byKey;
    std::unordered_map<std::string, LiveNamed> byId;
    IdSet ids;
};

Named readNamed(Db& db, const char* table) {
    Named named;
    db.query(QStringLiteral("SELECT id, name_key, updated_at FROM ") + QLatin1String(table), {},
             [&](const Db::Row& r) {
                 const std::string id = s(r.text(0).value_or(QString()));
                 const std::string key = s(r.text(1).value_or(QString()));
                 named.byKey[key] = id;
                 named.byId[id] = LiveNamed{key, r.int64(2).value_or(0)};
                 named.ids.insert(id);
                 return 0;
             });
    return named;
}

// Lists and tags: a backup row lands on the live row with its id (renamed since the
// backup, it is still the same record; the newer name and colour win), else on the live
// row of its name key, else it is inserted.
std::int64_t mergeNamed(const std::vector<BackupChain>& rows, const char* table, Db& db, IdMap& map,
                        IdSet* added) {
    Named live = readNamed(db, table);
    const QLatin1String name(table);
    Statement rename(db,
                     (QStringLiteral("UPDATE ") + name +
                      QStringLiteral(" SET name = ?, name_key = ?, color = ?, updated_at = ? WHERE id = ?"))
                         .toUtf8()
                         .constData());
    Statement recolor(
        db, (QStringLiteral("UPDATE ") + name + QStringLiteral(" SET color = ?, updated_at = ? WHERE id = ?"))
                .toUtf8()
                .constData());
    for (const auto& r : rows) {
        const auto same = live.byId.find(r.id);
        if (same == live.byId.end()) continue;
        map[r.id] = r.id;
        if (r.updatedAt <= same->second.updatedAt) continue;
        const std::string key = nameKey(r.name);
        const auto holder = live.byKey.find(key);
        if (holder != live.byKey.end() && holder->second != r.id) {
            // The name went to another record: the newer colour still comes in, under the live name.
            put(recolor, r.color, r.updatedAt, r.id);
            same->second.updatedAt = r.updatedAt;
            continue;
        }
        live.byKey.erase(same->second.key);
        put(rename, r.name, key, r.color, r.updatedAt, r.id);
        live.byKey[key] = r.id;
        same->second = LiveNamed{key, r.updatedAt};
    }
    Statement insert(
        db, (QStringLiteral("INSERT INTO ") + name +
             QStringLiteral(" (id, name, name_key, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"))
                .toUtf8()
                .constData());
    std::int64_t inserted = 0;
    for (const auto& r : rows) {
        if (live.byId.contains(r.id)) continue;
        const std::string key = nameKey(r.name);
        if (const auto found = live.byKey.find(key); found != live.byKey.end()) {
            map[r.id] = found->second;
            continue;
        }
        const std::string id = idOrFresh(r.id, live.ids);
        put(insert, id, r.name, key, r.color, r.createdAt, r.updatedAt);
        live.byKey[key] = id;
        map[r.id] = id;
        if (added) added->insert(id);
        ++inserted;
    }
    return inserted;
}

// The live note's text kept as its newest version, as the note store keeps one, before
// the backup's copy replaces it; nothing when the newest version already holds it.
void keepLiveText(Statement& keep, Db& db, const std::string& noteID, const std::string& referenceID,
                  std::int64_t now) {
    if (put(keep, freshId(), now, now, noteID) > 0) NoteVersionRows::keepNewest(db, q(referenceID));
}

// One merge, table family by table family; each step reads the ids the earlier ones
// translated.
class Merging {
public:
    Merging(const ValidatedBackup& b, Db& db, RestoreResult& result, const Clock& clock)
        : b(b), db(db), result(result), clock(clock) {}

    void run() {
        readLiveReferences();
        mergeReferences();
        mergeNotes();
        mergeLists();
        mergeLabels();
        mergeTags();
        // Companies, reply snippets, trackers and their items.
        std::optional<ThreadMerge> companies;
        if (b.isFormat4) {
            companies = mergeThreads(b, refMap, db);
            result.threadsAdded = companies->added;
        }
        if (b.isFormat10) mergeSnippets();
        if (b.isFormat5) result.applicationsAdded = mergeApplications(b, refMap, db, clock);
        // Email statuses, reminders, pins and the note-history family.
        const IdMap noCompanies;
        putFormat7(b, &refMap, db);
        putFormat8(b, &refMap, companies ? &companies->companies : &noCompanies, db);
        if (b.isFormat3) mergeLegacy();
    }

private:
    // What the database knows of every email.
    void readLiveReferences() {
        const auto liveCount =
            static_cast<std::size_t>(count(db, QStringLiteral("SELECT COUNT(*) FROM email_references")));
        const std::size_t expected = liveCount + b.references.size();
        live.reserve(expected);
        liveReferenceIds.reserve(expected);
        liveNoteIds.reserve(expected);
        db.query(QStringLiteral(
                     "SELECT r.id, r.account_key, r.message_id, r.fallback_fingerprint, n.id, n.updated_at\n"
                     "FROM email_references r LEFT JOIN notes n ON n.email_reference_id = r.id"),
                 {}, [&](const Db::Row& r) {
                     const auto text = [&](int column) -> OptText {
                         const auto value = r.text(column);
                         return value ? OptText(s(*value)) : std::nullopt;
                     };
                     LiveReference reference{s(r.text(0).value_or(QString())), text(4), std::nullopt};
                     if (reference.noteID) reference.noteUpdatedAt = r.int64(5).value_or(0);
                     liveReferenceIds.insert(reference.id);
                     if (reference.noteID) liveNoteIds.insert(*reference.noteID);
                     live[BackupReader::identityKey(text(1), text(2), text(3))] = std::move(reference);
                     return 0;
                 });
    }

    // References: matched by identity, else inserted.
    void mergeReferences() {
        refMap.reserve(b.references.size());
        referenceTimes.reserve(b.references.size());
        backupKeys.reserve(b.references.size());
        Statement insert(db, insertReferenceSQL);
        for (const auto& r : b.references) referenceTimes[r.id] = r.updatedAt;
        for (const auto& r : b.references) {
            std::string key = identityKey(r);
            backupKeys[r.id] = key;
            if (const auto found = live.find(key); found != live.end()) {
                refMap[r.id] = found->second.id;
                continue;
            }
            const std::string id = idOrFresh(r.id, liveReferenceIds);
            insertReference(insert, r, id);
            live[key] = LiveReference{id, std::nullopt, std::nullopt};
            refMap[r.id] = id;
        }
    }

    // Notes: the backup's copy only where strictly newer; the live text kept first.
    void mergeNotes() {
        noteMap.reserve(b.notes.size());
        const std::int64_t now = clock.nowMilliseconds();
        Statement keep(
            db,
            "INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at)\n"
            "SELECT ?, n.email_reference_id, n.content, MAX(0, MIN(?, n.updated_at)), ? FROM notes n\n"
            "WHERE n.id = ? AND NOT EXISTS (SELECT 1 FROM (SELECT content FROM note_versions v\n"
            "  WHERE v.email_reference_id = n.email_reference_id\n"
            "  ORDER BY v.updated_at DESC, v.created_at DESC, v.id DESC LIMIT 1) newest\n"
            "  WHERE newest.content = n.content)");
        Statement update(db, "UPDATE notes SET content = ?, created_at = ?, updated_at = ? WHERE id = ?");
        Statement touch(db, "UPDATE email_references SET updated_at = ? WHERE id = ?");
        Statement insert(db, insertNoteSQL);
        for (const auto& note : b.notes) {
            const auto key = backupKeys.find(note.emailReferenceId);
            if (key == backupKeys.end()) throw BackupError(BackupError::Case::restoreFailed);
            const auto found = live.find(key->second);
            if (found == live.end()) throw BackupError(BackupError::Case::restoreFailed);
            LiveReference& target = found->second;
            if (target.noteID) {
                noteMap[note.id] = *target.noteID;
                if (*target.noteUpdatedAt < note.updatedAt) {
                    keepLiveText(keep, db, *target.noteID, target.id, now);
                    put(update, Content{note.content}, note.createdAt, note.updatedAt, *target.noteID);
                    const auto time = referenceTimes.find(note.emailReferenceId);
                    put(touch, time != referenceTimes.end() ? time->second : note.updatedAt, target.id);
                    ++result.updated;
                } else if (db.scalarInt(QStringLiteral("SELECT content = ? FROM notes WHERE id = ?"),
                                        {q(note.content), q(*target.noteID)})
                               .value_or(0) == 1) {
                    ++result.alreadySame;  // nothing of the user's was kept back
                } else {
                    ++result.keptExisting;
                }
                continue;
            }
            const std::string id = idOrFresh(note.id, liveNoteIds);
            put(insert, id, target.id, Content{note.content}, note.createdAt, note.updatedAt);
            target.noteID = id;
            target.noteUpdatedAt = note.updatedAt;
            noteMap[note.id] = id;
            ++result.added;
        }
    }

    // Lists and their memberships; memberships of a live list go after its last item.
    void mergeLists() {
        IdMap listMap;
        IdSet listsAdded;
        result.chainsAdded += mergeNamed(b.chains, "chains", db, listMap, &listsAdded);
        auto memberships = b.chainItems;
        std::stable_sort(memberships.begin(), memberships.end(), [](const auto& x, const auto& y) {
            return x.sortKey != y.sortKey ? x.sortKey < y.sortKey : x.emailReferenceId < y.emailReferenceId;
        });
        std::unordered_map<std::string, SortKeys> nextKeys;
        Statement insert(
            db,
            "INSERT OR IGNORE INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES "
            "(?, ?, ?, ?)");
        for (const auto& m : memberships) {
            const std::string& list = translated(listMap, m.chainId);
            const std::string& email = translated(refMap, m.emailReferenceId);
            if (listsAdded.contains(list)) {
                if (put(insert, list, email, m.addedAt, m.sortKey) > 0) ++result.chainItemsAdded;
                continue;
            }
            auto keys = nextKeys.find(list);
            if (keys == nextKeys.end())
                keys = nextKeys
                           .try_emplace(list, db, QStringLiteral("chain_items"),
                                        QStringLiteral(" WHERE chain_id = ?"), SQLValues{q(list)}, listBound,
                                        QStringLiteral("rowid"))
                           .first;
            const std::int64_t key = keys->second.next();
            if (put(insert, list, email, m.addedAt, key) > 0)
                ++result.chainItemsAdded;
            else
                keys->second.unuse();
        }
    }

    // Labels: an email that has one keeps it.
    void mergeLabels() {
        Statement label(
            db,
            "INSERT OR IGNORE INTO email_labels (email_reference_id, title, sender_key, mail_date, "
            "updated_at) VALUES (?, ?, ?, ?, ?)");
        for (const auto& r : b.emailLabels)
            put(label, translated(refMap, r.emailReferenceId), r.title, r.senderKey, r.mailDate, r.updatedAt);
    }

    // Tags, their assignments to notes and emails, note statuses.
    void mergeTags() {
        result.tagsAdded += mergeNamed(b.tags, "tags", db, tagMap, nullptr);
        Statement noteTag(db, "INSERT OR IGNORE INTO note_tags (note_id, tag_id) VALUES (?, ?)");
        for (const auto& r : b.noteTags)
            put(noteTag, translated(noteMap, r.noteId), translated(tagMap, r.tagId));
        Statement emailTag(
            db, "INSERT OR IGNORE INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, ?)");
        for (const auto& r : b.emailTags)
            put(emailTag, translated(refMap, r.emailReferenceId), translated(tagMap, r.tagId), r.addedAt);
        Statement status(
            db,
            "INSERT INTO note_status (note_id, status, due_on, updated_at) VALUES (?, ?, ?, ?)\n"
            "ON CONFLICT(note_id) DO UPDATE SET status = excluded.status, due_on = excluded.due_on, "
            "updated_at = excluded.updated_at\nWHERE excluded.updated_at > note_status.updated_at");
        for (const auto& r : b.noteStatus)
            put(status, translated(noteMap, r.noteId), r.status, r.dueOn, r.updatedAt);
    }

    void mergeSnippets() {
        std::vector<OrderedRecord> snippets;
        for (const auto& r : b.replySnippets)
            snippets.push_back({r.id, r.name, r.body, r.sortKey, r.createdAt, r.updatedAt});
        mergeOrdered(OrderedTable::replySnippets, std::move(snippets), db);
    }

    // Legacy follow-up reminders, saved views and templates.
    void mergeLegacy() {
        Statement reminder(
            db,
            "INSERT INTO follow_up_reminders (note_id, remind_at, snoozed_until, delivered_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?)\n"
            "ON CONFLICT(note_id) DO UPDATE SET remind_at = excluded.remind_at, snoozed_until = "
            "excluded.snoozed_until,\n    delivered_at = excluded.delivered_at, updated_at = "
            "excluded.updated_at\nWHERE excluded.updated_at > follow_up_reminders.updated_at");
        for (const auto& r : b.followUpReminders) {
            const std::string& note = translated(noteMap, r.noteId);
            const bool existed =
                count(db, QStringLiteral("SELECT COUNT(*) FROM follow_up_reminders WHERE note_id = ?"),
                      {q(note)}) == 1;
            put(reminder, note, r.remindAt, r.snoozedUntil, r.deliveredAt, r.updatedAt);
            if (!existed) ++result.remindersAdded;
        }
        std::vector<OrderedRecord> views;
        for (const auto& r : b.savedViews)
            views.push_back({r.id, r.name, remappedDefinition(r.definition, tagMap), r.sortKey, r.createdAt,
                             r.updatedAt});
        result.savedViewsAdded = mergeOrdered(OrderedTable::savedViews, std::move(views), db);
        std::vector<OrderedRecord> templates;
        for (const auto& r : b.noteTemplates)
            templates.push_back({r.id, r.name, r.body, r.sortKey, r.createdAt, r.updatedAt});
        result.templatesAdded = mergeOrdered(OrderedTable::noteTemplates, std::move(templates), db);
    }

    const ValidatedBackup& b;
    Db& db;
    RestoreResult& result;
    const Clock& clock;
    std::unordered_map<std::string, LiveReference> live;  // by identity key
    IdSet liveReferenceIds, liveNoteIds;
    IdMap refMap, noteMap, tagMap;  // backup id to live id
    std::unordered_map<std::string, std::int64_t> referenceTimes;
    std::unordered_map<std::string, std::string> backupKeys;  // backup reference id to identity key
};

}  // namespace

void merge(const ValidatedBackup& b, Db& db, RestoreResult& result, const Clock& clock) {
    Merging(b, db, result, clock).run();
}

}  // namespace vantel::restore
