// Replace-all: the notes and every family the backup's format holds are replaced by the
// backup's rows under their own ids; what an older format does not hold is kept where
// it can be (lists and tags of a format-1 backup, saved views and templates below
// format 3, reply snippets below format 10) and removed otherwise. Runs with the sync
// guard row present, so shared-tracker triggers queue nothing.
#include "Backup/RestoreWriters.h"

namespace vantel::restore {

namespace {

// The tracker for stages and items whose backup row names none. insertTrackers updates the
// built-in row without touching its id, so rows stored under this id are not cut off by a restore.
constexpr const char* builtInTracker = "11111111-1111-4111-8111-111111111111";

// Needs the backup's references and notes in place, since these rows name them by id. Chains go in
// before their items and tags before their note links for the same reason. The inserts are plain
// ones, without OR IGNORE: the tables have just been emptied, so a clash is an error and not a row
// to skip.
void insertOrganiser(const ValidatedBackup& b, Db& db) {
    {
        Statement chain(
            db,
            "INSERT INTO chains (id, name, name_key, color, created_at, updated_at) VALUES (?, ?, ?, ?, "
            "?, ?)");
        // The name key is worked out again with nameKey instead of being taken from the backup, so
        // that lookups by key follow the rule this program uses now. Tags, views and text blocks
        // do the same.
        for (const auto& r : b.chains)
            put(chain, r.id, r.name, nameKey(r.name), r.color, r.createdAt, r.updatedAt);
    }
    {
        Statement item(
            db,
            "INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES (?, ?, ?, ?)");
        for (const auto& r : b.chainItems) put(item, r.chainId, r.emailReferenceId, r.addedAt, r.sortKey);
    }
    {
        Statement label(
            db,
            "INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, updated_at) "
            "VALUES (?, ?, ?, ?, ?)");
        for (const auto& r : b.emailLabels)
            put(label, r.emailReferenceId, r.title, r.senderKey, r.mailDate, r.updatedAt);
    }
    {
        Statement tag(
            db,
            "INSERT INTO tags (id, name, name_key, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& r : b.tags)
            put(tag, r.id, r.name, nameKey(r.name), r.color, r.createdAt, r.updatedAt);
    }
    {
        Statement noteTag(db, "INSERT INTO note_tags (note_id, tag_id) VALUES (?, ?)");
        // Both ids go in untranslated: replaceAll stored the notes, and the block above the tags,
        // under the backup's own ids.
        for (const auto& r : b.noteTags) put(noteTag, r.noteId, r.tagId);
    }
    {
        Statement status(db,
                         "INSERT INTO note_status (note_id, status, due_on, updated_at) VALUES (?, ?, ?, ?)");
        for (const auto& r : b.noteStatus) put(status, r.noteId, r.status, r.dueOn, r.updatedAt);
    }
}

// Has to run before insertApplications, whose rows carry a thread id. Within it the threads come
// first, because items and aliases point at them.
void insertThreads(const ValidatedBackup& b, Db& db) {
    {
        Statement thread(
            db,
            "INSERT INTO threads (id, name, company_key, domain, name_is_custom, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const auto& r : b.threads)
            put(thread, r.id, r.name, r.companyKey, r.domain, r.nameIsCustom, r.createdAt, r.updatedAt);
    }
    {
        Statement item(
            db,
            "INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) VALUES (?, ?, ?, ?)");
        for (const auto& r : b.threadItems) put(item, r.emailReferenceId, r.threadId, r.source, r.addedAt);
    }
    {
        Statement alias(db, "INSERT INTO thread_aliases (company_key, thread_id) VALUES (?, ?)");
        for (const auto& r : b.threadAliases) put(alias, r.companyKey, r.threadId);
    }
}

// The built-in tracker's name as this version names it: a backup from before the rename
// says "Internships" unless another tracker already took "applications".
std::string builtInName(const ValidatedBackup& b, const BackupTracker& builtIn) {
    // With schema 13 and the name "Internships" the result is "Applications". With schema 14 the
    // same name stays, as it was then chosen knowingly or kept, and a name such as "Jobs" stays at
    // any version.
    if (b.schemaVersion > 13 || builtIn.name != "Internships") return builtIn.name;
    // The tracker itself is skipped by address, so builtIn must be an element of b.trackers and
    // not a copy. The comparison ignores letter case: "APPLICATIONS" counts as taken too.
    for (const auto& t : b.trackers)
        if (&t != &builtIn && s(q(t.name).toLower()) == "applications") return builtIn.name;
    return "Applications";
}

void insertTrackers(const ValidatedBackup& b, Db& db) {
    Statement custom(
        db, "INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES (?, ?, 'custom', ?, ?)");
    // An update and not an insert, because replaceAll deletes custom trackers only and the
    // built-in row is still there. It is found by kind and keeps its live id.
    Statement builtIn(
        db, "UPDATE trackers SET name = ?, sort_key = ?, created_at = ? WHERE kind = 'internships'");
    // The built-in tracker takes its name first: a custom tracker listed before it may
    // carry the name the live built-in tracker still has.
    for (const auto& r : b.trackers)
        if (r.kind == "internships") put(builtIn, builtInName(b, r), r.sortKey, r.createdAt);
    // By now the built-in tracker has its final name, and custom trackers follow under their own
    // ids, which their stages, items and fields refer to.
    for (const auto& r : b.trackers)
        if (r.kind != "internships") put(custom, r.id, r.name, r.sortKey, r.createdAt);
}

// Writes parents before the rows that name them: stages and items first, then emails and aliases,
// and field definitions before the values that use them. The trackers, references and threads must
// already be there.
void insertApplications(const ValidatedBackup& b, Db& db) {
    {
        Statement stage(
            db,
            "INSERT INTO custom_stages (id, tracker_id, name, builtin, sort_key, ends, created_at) VALUES "
            "(?, ?, ?, ?, ?, ?, ?)");
        // Custom stages and overrides of built-in ones go through the same statement, told apart
        // by whether builtin is set. A row without a value for ends gets 0.
        for (const auto& r : b.customStages)
            put(stage, r.id, r.trackerId.value_or(builtInTracker), r.name, r.builtin, r.sortKey,
                r.ends.value_or(0), r.createdAt);
    }
    {
        Statement item(
            db,
            "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage, "
            "stage_is_manual, deadline, asks, thread_id,\n                          last_email_at, "
            "created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Stage and thread id are stored as the backup has them. Unlike in a merge nothing needs
        // translating, since stages and threads come back under their own ids. Only the role key
        // is worked out anew, from the role's text.
        for (const auto& r : b.applications)
            put(item, r.id, r.trackerId.value_or(builtInTracker), r.companyKey, r.companyName, r.role,
                roleKey(r.role), r.stage, r.stageIsManual, r.deadline, r.asks, r.threadId, r.lastEmailAt,
                r.createdAt, r.updatedAt, r.archivedAt);
    }
    {
        Statement email(
            db,
            "INSERT INTO application_emails (email_reference_id, application_id, stage, mail_date, source, "
            "added_at) VALUES (?, ?, ?, ?, ?, ?)");
        // The mail dates go in as they are, and last_email_at came with the item above; it is not
        // worked out again from these rows as a merge does.
        for (const auto& r : b.applicationEmails)
            put(email, r.emailReferenceId, r.applicationId, r.stage, r.mailDate, r.source, r.addedAt);
    }
    {
        Statement alias(
            db, "INSERT INTO application_aliases (company_key, role_key, application_id) VALUES (?, ?, ?)");
        for (const auto& r : b.applicationAliases) put(alias, r.companyKey, r.roleKey, r.applicationId);
    }
    {
        Statement ignored(db,
                          "INSERT INTO application_ignored (email_reference_id, ignored_at) VALUES (?, ?)");
        for (const auto& r : b.applicationIgnored) put(ignored, r.emailReferenceId, r.ignoredAt);
    }
    {
        Statement field(
            db,
            "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES (?, ?, ?, "
            "?, ?, ?)");
        // Fields belong to a tracker, not to an item, so they need the tracker rows but could do
        // without the items. The values below need both.
        for (const auto& r : b.trackerFields)
            put(field, r.id, r.trackerId, r.name, r.kind, r.sortKey, r.createdAt);
    }
    {
        Statement entry(
            db,
            "INSERT INTO item_checklist (id, application_id, text, done, sort_key, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const auto& r : b.itemChecklist)
            put(entry, r.id, r.applicationId, r.text, r.done, r.sortKey, r.createdAt, r.updatedAt);
    }
    {
        Statement value(db,
                        "INSERT INTO item_field_values (application_id, field_id, value, updated_at) VALUES "
                        "(?, ?, ?, ?)");
        for (const auto& r : b.itemFieldValues) put(value, r.applicationId, r.fieldId, r.value, r.updatedAt);
    }
    {
        Statement event(
            db, "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, ?, ?, ?, ?)");
        // The history returns as it was recorded, with its own ids and times; the restore adds no
        // event of its own. The member is called new_ because new is a C++ keyword.
        for (const auto& r : b.itemEvents) put(event, r.id, r.applicationId, r.kind, r.old, r.new_, r.at);
    }
}

// Shared by note templates and reply snippets, which use the same record type. The statement
// passed in must take seven values in this order: id, name, name key, body, sort key, created,
// updated.
void insertTextBlocks(const std::vector<BackupNoteTemplate>& records, const char* sql, Db& db) {
    Statement block(db, sql);
    for (const auto& r : records)
        put(block, r.id, r.name, nameKey(r.name), r.body, r.sortKey, r.createdAt, r.updatedAt);
}

// Reminders name their note, so the notes have to be in first. The tables for views and templates
// must have been cleared, which replaceAll does under the same isFormat3 test.
void insertFormat3(const ValidatedBackup& b, Db& db) {
    {
        Statement reminder(
            db,
            "INSERT INTO follow_up_reminders (note_id, remind_at, snoozed_until, delivered_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?)");
        for (const auto& r : b.followUpReminders)
            put(reminder, r.noteId, r.remindAt, r.snoozedUntil, r.deliveredAt, r.updatedAt);
    }
    {
        Statement view(
            db,
            "INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // The definition is stored unchanged. Tag ids inside it still fit, because the tags of the
        // same backup were inserted under their own ids; only views kept from the live database
        // need repointKeptViews.
        for (const auto& r : b.savedViews)
            put(view, r.id, r.name, nameKey(r.name), r.definition, r.sortKey, r.createdAt, r.updatedAt);
    }
    insertTextBlocks(
        b.noteTemplates,
        "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) VALUES "
        "(?, ?, ?, ?, ?, ?, ?)",
        db);
}

// Turns the unsigned size into the signed type that count returns, so the two can be compared and
// stored without mixing signs.
std::int64_t rowsOf(const auto& section) {
    return static_cast<std::int64_t>(section.size());
}

}  // namespace

// Counts what is about to go, clears the tables, then takes one of two paths: a format-1 backup
// replaces the notes around the live lists and tags, a newer one replaces those as well and adds
// the families its format holds. The result is filled in along the way, and verifyReplace later
// needs it together with the same before counts.
void replaceAll(const ValidatedBackup& b, Db& db, RestoreResult& result, const BeforeCounts& before) {
    result.removed = before.notes;
    // These counts have to be taken before the deletes below, after which the tables are empty.
    result.threadsRemoved = count(db, QStringLiteral("SELECT COUNT(*) FROM threads"));
    result.applicationsRemoved = count(db, QStringLiteral("SELECT COUNT(*) FROM applications"));

    // Items go before the custom stages and trackers they refer to. Tables such as
    // application_emails and item_events are not named in these lists: their rows have to go along
    // with their parents, and a leftover would make verifyReplace's count differ and throw.
    for (const char* table : {"applications", "application_ignored", "custom_stages"})
        db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    // The built-in tracker stays, as insertTrackers updates that row and does not create it. For a
    // backup below format 9 it keeps its live name and place.
    db.exec(QStringLiteral("DELETE FROM trackers WHERE kind = 'custom'"));
    for (const char* table :
         {"tracker_fields", "threads", "email_tags", "email_status", "email_reminders", "email_pins",
          "note_versions", "note_attachments", "email_views", "person_cards"})
        db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));

    // Views and templates will be kept, and the counts noted here are what verifyReplace later
    // compares them with. Reminders cannot be kept, since they belong to notes that are being
    // replaced, so they are counted as removed.
    if (!b.isFormat3) {
        result.format3Kept = true;
        result.savedViewsKept = count(db, QStringLiteral("SELECT COUNT(*) FROM saved_views"));
        result.templatesKept = count(db, QStringLiteral("SELECT COUNT(*) FROM note_templates"));
        result.remindersRemoved = count(db, QStringLiteral("SELECT COUNT(*) FROM follow_up_reminders"));
    }

    if (!b.isFormat2) {
        replaceNotesKeepingOrganiser(b, db, result);
    } else {
        // The live tags' keys have to be saved before the tags are deleted: repointKeptViews needs
        // them at the end to find which new tag stands for an old one. With format 3 the views are
        // replaced too, and the map stays empty.
        IdMap oldTagKeys;
        if (!b.isFormat3) {
            for (auto& [id, key] :
                 db.query(QStringLiteral("SELECT id, name_key FROM tags"), {}, [](const Db::Row& r) {
                     return std::pair{s(r.text(0).value_or(QString())), s(r.text(1).value_or(QString()))};
                 }))
                oldTagKeys.emplace(std::move(id), std::move(key));
        }
        db.exec(QStringLiteral("DELETE FROM chains"));
        db.exec(QStringLiteral("DELETE FROM tags"));
        db.exec(QStringLiteral("DELETE FROM email_references"));
        // Cleared only when the backup brings its own; for format 2 the live views and templates
        // stay.
        if (b.isFormat3) {
            db.exec(QStringLiteral("DELETE FROM saved_views"));
            db.exec(QStringLiteral("DELETE FROM note_templates"));
        }
        {
            // References go in before the notes that name them, each under its own id. As the old
            // ones were all deleted, no id has to be replaced, unlike in
            // replaceNotesKeepingOrganiser.
            Statement reference(db, insertReferenceSQL);
            for (const auto& r : b.references) insertReference(reference, r, r.id);
            Statement note(db, insertNoteSQL);
            for (const auto& r : b.notes)
                put(note, r.id, r.emailReferenceId, Content{r.content}, r.createdAt, r.updatedAt);
        }
        insertOrganiser(b, db);
        result.chainsAdded = rowsOf(b.chains);
        result.chainItemsAdded = rowsOf(b.chainItems);
        result.tagsAdded = rowsOf(b.tags);
        // Threads come before the applications, which point at them.
        if (b.isFormat4) {
            insertThreads(b, db);
            result.threadsAdded = rowsOf(b.threads);
        }
        if (b.isFormat5) {
            if (b.isFormat9) insertTrackers(b, db);
            insertApplications(b, db);
            result.applicationsAdded = rowsOf(b.applications);
        }
        {
            // Needs both the references and the tags, which insertOrganiser has written by this
            // point.
            Statement emailTag(
                db, "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, ?)");
            for (const auto& r : b.emailTags) put(emailTag, r.emailReferenceId, r.tagId, r.addedAt);
        }
        putFormat7(b, nullptr, db);
        putFormat8(b, nullptr, nullptr, db);
        if (b.isFormat10) {
            // Cleared inside the format test, so an older backup leaves the live snippets alone.
            // The count is checked here because verifyReplace does not look at this table.
            db.exec(QStringLiteral("DELETE FROM reply_snippets"));
            insertTextBlocks(
                b.replySnippets,
                "INSERT INTO reply_snippets (id, name, name_key, body, sort_key, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                db);
            if (count(db, QStringLiteral("SELECT COUNT(*) FROM reply_snippets")) != rowsOf(b.replySnippets))
                throw BackupError(BackupError::Case::restoreFailed);
        }
        // Comes after the notes and tags, which reminders and kept views depend on. Either the
        // backup's views go in, or the kept ones are pointed at the new tags.
        if (b.isFormat3) {
            insertFormat3(b, db);
            result.remindersAdded = rowsOf(b.followUpReminders);
            result.savedViewsAdded = rowsOf(b.savedViews);
            result.templatesAdded = rowsOf(b.noteTemplates);
        } else {
            repointKeptViews(oldTagKeys, b.tags, db);
        }
    }
    result.added = rowsOf(b.notes);
}

// Run it after replaceAll, with the result that call filled in and the counts taken before it. It
// compares numbers of rows, not their contents, and throws restoreFailed at the first table that
// differs.
void verifyReplace(const ValidatedBackup& b, Db& db, const RestoreResult& result,
                   const BeforeCounts& before) {
    // The table name is joined into the text because SQL allows bound parameters for values only,
    // not for names.
    const auto expect = [&](const char* table, std::int64_t wanted) {
        if (count(db, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) != wanted)
            throw BackupError(BackupError::Case::restoreFailed);
    };
    if (b.isFormat2) {
        expect("chains", rowsOf(b.chains));
        expect("chain_items", rowsOf(b.chainItems));
        expect("email_labels", rowsOf(b.emailLabels));
        expect("tags", rowsOf(b.tags));
        expect("note_tags", rowsOf(b.noteTags));
        expect("note_status", rowsOf(b.noteStatus));
        expect("email_references", rowsOf(b.references));
    } else {
        // For a format-1 backup the live lists, labels and tags must have come through untouched,
        // so they are compared with the counts from before the restore and not with the backup.
        expect("chains", before.chains);
        expect("chain_items", before.chainItems);
        expect("email_labels", before.emailLabels);
        expect("tags", before.tags);
    }
    // From here to the person cards and company notes the checks apply to every format. An empty
    // section in the backup means its table must hold 0 rows, so live threads and items do not
    // outlast a restore from a backup without any.
    expect("threads", rowsOf(b.threads));
    expect("thread_items", rowsOf(b.threadItems));
    expect("thread_aliases", rowsOf(b.threadAliases));
    expect("applications", rowsOf(b.applications));
    expect("application_emails", rowsOf(b.applicationEmails));
    expect("application_aliases", rowsOf(b.applicationAliases));
    expect("application_ignored", rowsOf(b.applicationIgnored));
    expect("custom_stages", rowsOf(b.customStages));
    // The reader always gives the backup its built-in tracker, which the live one matches.
    expect("trackers", rowsOf(b.trackers));
    expect("item_checklist", rowsOf(b.itemChecklist));
    expect("tracker_fields", rowsOf(b.trackerFields));
    expect("item_field_values", rowsOf(b.itemFieldValues));
    expect("item_events", rowsOf(b.itemEvents));
    expect("email_tags", rowsOf(b.emailTags));
    expect("email_status", rowsOf(b.emailStatus));
    expect("email_reminders", rowsOf(b.emailReminders));
    expect("email_pins", rowsOf(b.emailPins));
    expect("note_versions", rowsOf(b.noteVersions));
    expect("note_attachments", rowsOf(b.noteAttachments));
    expect("email_views", rowsOf(b.emailViews));
    expect("person_cards", rowsOf(b.personCards));
    expect("company_notes", rowsOf(b.companyNotes));
    if (b.isFormat3) {
        expect("follow_up_reminders", rowsOf(b.followUpReminders));
        expect("saved_views", rowsOf(b.savedViews));
        expect("note_templates", rowsOf(b.noteTemplates));
    } else {
        // All reminders belonged to the replaced notes, so none may be left, while views and
        // templates must still match the numbers replaceAll noted before it changed anything.
        expect("follow_up_reminders", 0);
        expect("saved_views", result.savedViewsKept);
        expect("note_templates", result.templatesKept);
    }
    // Emptied last, after all the inserts and checks: the guard row has to be there for as long as
    // restored rows can still set off the triggers. Clearing the other tables drops the sync state
    // that belonged to the replaced data.
    for (const char* table : {"sync_applying", "sync_outbox", "sync_tombstones", "sync_state"})
        db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
}

// MARK: Older formats

void replaceNotesKeepingOrganiser(const ValidatedBackup& b, Db& db, RestoreResult& result) {
    // Status and tag links hang on the notes and go with them, so all four counts are taken before
    // the delete that follows.
    result.organiserKept = true;
    result.chainsKept = count(db, QStringLiteral("SELECT COUNT(*) FROM chains"));
    result.tagsKept = count(db, QStringLiteral("SELECT COUNT(*) FROM tags"));
    result.statusRemoved = count(db, QStringLiteral("SELECT COUNT(*) FROM note_status"));
    result.tagLinksRemoved = count(db, QStringLiteral("SELECT COUNT(*) FROM note_tags"));
    db.exec(QStringLiteral("DELETE FROM notes"));
    // A reference that a kept list or label still names is spared, or those rows would lose their
    // email. Neither column may hold NULL: a single one in the subquery would make NOT IN match no
    // row, and nothing would be deleted.
    db.exec(QStringLiteral(
        "DELETE FROM email_references WHERE id NOT IN\n"
        "  (SELECT email_reference_id FROM chain_items UNION SELECT email_reference_id FROM email_labels)"));

    // Maps the identity of each spared email to its live id, so that the backup's copy of the same
    // email can be recognised although its id differs.
    std::unordered_map<std::string, std::string> byIdentity;
    IdSet liveIds;
    db.query(QStringLiteral("SELECT id, account_key, message_id, fallback_fingerprint FROM email_references"),
             {}, [&](const Db::Row& r) {
                 // Keeps a NULL column as an absent value and does not turn it into empty text, so
                 // identityKey receives the difference.
                 const auto text = [&](int column) -> OptText {
                     const auto value = r.text(column);
                     return value ? OptText(s(*value)) : std::nullopt;
                 };
                 const std::string id = s(r.text(0).value_or(QString()));
                 byIdentity[BackupReader::identityKey(text(1), text(2), text(3))] = id;
                 liveIds.insert(id);
                 return 0;
             });
    IdMap refMap;
    Statement reference(db, insertReferenceSQL);
    for (const auto& r : b.references) {
        // An email that is already there is reused and its backup id mapped to the live one. Only
        // the others are inserted, with idOrFresh keeping them off the ids of the spared rows.
        if (const auto live = byIdentity.find(identityKey(r)); live != byIdentity.end()) {
            refMap[r.id] = live->second;
            continue;
        }
        const std::string id = idOrFresh(r.id, liveIds);
        insertReference(reference, r, id);
        refMap[r.id] = id;
    }
    Statement note(db, insertNoteSQL);
    // Notes keep their own ids, since the table was emptied above, but their reference goes
    // through refMap because the email may now live under another id.
    for (const auto& r : b.notes)
        put(note, r.id, translated(refMap, r.emailReferenceId), Content{r.content}, r.createdAt, r.updatedAt);
}

// Kept views name tags by id, and the live tags have been replaced by the backup's. Each old id is
// led through its name key to the new tag with that key: if old tag t1 had the key "urgent" and
// the backup's t7 has it too, t1 becomes t7 in the definitions.
void repointKeptViews(const IdMap& oldTagKeys, const std::vector<BackupTag>& newTags, Db& db) {
    IdSet backupIds;
    std::unordered_map<std::string, std::string> byKey;
    for (const auto& tag : newTags) {
        backupIds.insert(tag.id);
        byKey.emplace(nameKey(tag.name), tag.id);  // the first tag of a key wins
    }
    IdMap tagMap;
    for (const auto& [id, key] : oldTagKeys) {
        // A tag that came back under the same id needs no change, even if its name differs now. An
        // old tag with neither its id nor its key in the backup gets no entry, so its id stays in
        // the definition as it was.
        if (backupIds.contains(id)) continue;
        if (const auto found = byKey.find(key); found != byKey.end()) tagMap[id] = found->second;
    }
    // Without a changed id there is nothing to rewrite, and the views need not be read.
    if (tagMap.empty()) return;
    const auto views =
        db.query(QStringLiteral("SELECT id, definition FROM saved_views"), {}, [](const Db::Row& r) {
            return std::pair{s(r.text(0).value_or(QString())), s(r.text(1).value_or(QString()))};
        });
    Statement update(db, "UPDATE saved_views SET definition = ? WHERE id = ?");
    for (const auto& [id, definition] : views) {
        const std::string changed = remappedDefinition(definition, tagMap);
        // Only views whose text really changed are written; the rest of the rows are not touched.
        if (changed != definition) put(update, changed, id);
    }
}

}  // namespace vantel::restore
