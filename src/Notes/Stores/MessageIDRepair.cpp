/*
 * Brings stored Message-IDs to their NFC form while keeping the notes, history and labels attached
 * to them. canonicalizeStoredMessageIDs() collects the rows whose bytes would change, checks
 * whether a new form is already taken, and writes a verified copy first if so. It then handles the
 * candidates in one transaction, rewriting a free form in place and merging a taken one. A merge
 * runs in its own savepoint: mergeNotes() settles the two notes, then absorb() moves whatever else
 * points at the old reference and deletes it. That order matters, since absorb() drops rows that
 * cannot move.
 */
#include "Notes/Stores/MessageIDRepair.h"

#include "Notes/Database/WriteTransaction.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Notes/Stores/NoteVersionRows.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantel::MessageIDRepair {

namespace {

struct StoredReference {
    QString id;
    std::optional<QString> account;
    QString messageID;
};

// Carries only what is needed to pick a winner; the note texts stay in the database and are
// compared and copied there by SQL.
struct NoteSummary {
    QString id;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key. A missing account equals an empty one, matching the COALESCE in the queries below.
QByteArray referenceKey(const std::optional<QString>& account, const QString& messageID) {
    QByteArray key = account.value_or(QString()).toUtf8();
    key.append('\0');
    key.append(messageID.toUtf8());
    return key;
}

std::optional<NoteSummary> noteSummary(SQLiteDatabase& db, const QString& referenceID) {
    const auto rows =
        db.query(QStringLiteral("SELECT id, created_at, updated_at FROM notes WHERE email_reference_id = ?"),
                 {referenceID}, [](const SQLiteDatabase::Row& row) {
                     return NoteSummary{row.text(0).value_or(QString()), row.int64(1).value_or(0),
                                        row.int64(2).value_or(0)};
                 });
    // No row means the reference has no note, which mergeNotes() handles as a case of its own.
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// One line per note that has a reference, sorted by note id so that two databases can be compared
// list against list. Hex keeps colons and line breaks in a text from blurring the fields: a note
// n1 with the text "Hi" on reference r1 starts "n1:4869:r1:".
QStringList contentFingerprint(SQLiteDatabase& db) {
    const auto rows = db.query(
        QStringLiteral(
            "SELECT n.id || ':' || hex(n.content) || ':' || r.id || ':' || hex(r.message_id) FROM notes n "
            "JOIN email_references r ON r.id = n.email_reference_id ORDER BY n.id"),
        {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
    return QStringList(rows.begin(), rows.end());
}

// A DELETE can finish without an error and still leave the row, for instance when a trigger
// ignores it, so the callers check. A count that cannot be read becomes 1 and is treated as
// surviving.
bool referenceSurvives(SQLiteDatabase& db, const QString& id) {
    return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM email_references WHERE id = ?"), {id})
               .value_or(1) != 0;
}

// Folds the note of `source` into the note of `target` (the newer text wins). The
// history goes with it: the source's versions move first (deleting the source note
// would take them), and the text that loses becomes a version of the survivor.
void mergeNotes(SQLiteDatabase& db, const QString& source, const QString& target) {
    const auto sourceNote = noteSummary(db, source);
    // With no note to fold, any versions of the source are left for absorb(), which moves them
    // with the other tables.
    if (!sourceNote) return;
    moveVersions(source, target, db);
    const auto targetNote = noteSummary(db, target);
    // The target has no note, so the source's note is simply pointed at it. Nothing loses, and no
    // version is written.
    if (!targetNote) {
        db.run(QStringLiteral("UPDATE notes SET email_reference_id = ? WHERE id = ?"),
               {target, sourceNote->id});
        return;
    }
    // Only a strictly newer source wins. With source 200 and target 150 the source's text is kept;
    // at 150 each, the target's stays.
    const bool sourceWins = targetNote->updatedAt < sourceNote->updatedAt;
    const NoteSummary& loser = sourceWins ? *targetNote : *sourceNote;
    const NoteSummary& winner = sourceWins ? *sourceNote : *targetNote;
    // Saves the losing text under the loser's own update time. IS NOT also compares NULL properly,
    // and equal texts insert nothing. This must run before the UPDATE below, which overwrites the
    // target's text when the source wins.
    db.run(
        QStringLiteral("INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at) "
                       "SELECT ?, ?, l.content, ?, ? FROM notes l, notes w WHERE l.id = ? AND w.id = ? AND "
                       "l.content IS NOT w.content"),
        {newUUIDString(), target, loser.updatedAt, loser.updatedAt, loser.id, winner.id});
    // The target's row survives in either case and only takes over the newer text. It keeps the
    // earlier creation time: source 10 and target 5 give 5.
    if (sourceWins) {
        db.run(QStringLiteral(
                   "UPDATE notes SET content = (SELECT content FROM notes WHERE id = ?), updated_at = ?, "
                   "created_at = ? WHERE id = ?"),
               {sourceNote->id, sourceNote->updatedAt, std::min(sourceNote->createdAt, targetNote->createdAt),
                targetNote->id});
    }
    // Comes after both histories and the losing text are under the target, so the limit applies to
    // the joined history.
    NoteVersionRows::keepNewest(db, target);
    // Has to run before the DELETE, while tags, status and reminders can still be found under the
    // source note.
    moveOrganizerData(sourceNote->id, targetNote->id, db);
    db.run(QStringLiteral("DELETE FROM notes WHERE id = ?"), {sourceNote->id});
}

// Merges one colliding candidate into its target inside a savepoint. Rows that cannot
// be moved leave the pair as it was: true when merged.
bool mergeCollision(SQLiteDatabase& db, const QString& source, const QString& target) {
    // Nested in the caller's transaction, so a pair that fails is undone alone and the earlier
    // candidates keep their changes. Errors rethrown below leave this function and end the whole
    // transaction.
    db.exec(QStringLiteral("SAVEPOINT identity_merge"));
    try {
        mergeNotes(db, source, target);
        absorb(source, target, db);
        db.exec(QStringLiteral("RELEASE identity_merge"));
        return true;
    } catch (const NoteStoreError& error) {
        if (error.which() != NoteStoreError::Case::cannotPrepareStorage) throw;
    } catch (const SQLiteError& error) {
        if (error.code() != 19) throw;  // a constraint of the data, not a failing file
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after it removes
    // it, so the next pair can start with a clear stack.
    db.exec(QStringLiteral("ROLLBACK TO identity_merge"));
    db.exec(QStringLiteral("RELEASE identity_merge"));
    return false;
}

}  // namespace

bool tableExists(SQLiteDatabase& db, const QString& table) {
    return db.scalarInt(
                 QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                 {table})
               .value_or(0) == 1;
}

QString writeAndVerifySnapshot(SQLiteDatabase& db, const QString& folder, Clock::WallTime now,
                               const SafetyCopies::CopyWrittenHook& hook) {
    // A clock fixed at the caller's time, so the copy is made for that moment and not for a later
    // reading.
    const ManualClock clock(now);
    const SafetyCopies::MadeCopy copy =
        SafetyCopies::make(db, folder, SafetyCopy::Kind::preIdentityRepair, std::nullopt, clock, hook);
    try {
        // A live database that changed during the copying makes the copy worthless as a record of
        // the state before the merge.
        if (!copy.liveUnchanged) throw NoteStoreError::cannotPrepareStorage();
        SQLiteDatabase snapshot(copy.path, true);
        const bool same = contentFingerprint(snapshot) == contentFingerprint(db);
        // Closed before a mismatch throws, so discard() does not work on a file this connection
        // still holds. If the comparison itself throws, unwinding destroys the connection before
        // the handler runs.
        snapshot.close();
        if (!same) throw NoteStoreError::cannotPrepareStorage();
    } catch (...) {
        SafetyCopies::discard(copy.path);
        throw;
    }
    // Older copies are thinned out only once the new one has passed the check, so a failed attempt
    // costs none of them.
    SafetyCopies::keepNewest(folder, SafetyCopy::Kind::preIdentityRepair, SafetyCopies::keptPerKind,
                             copy.path);
    return copy.path;
}

// Versions hang on the reference, not on the note, so moving them is a change of one column. A
// store without the table has nothing to move.
void moveVersions(const QString& source, const QString& target, SQLiteDatabase& db) {
    if (!tableExists(db, QStringLiteral("note_versions"))) return;
    db.run(QStringLiteral("UPDATE note_versions SET email_reference_id = ? WHERE email_reference_id = ?"),
           {target, source});
}

void mergeReference(const QString& source, const QString& target, SQLiteDatabase& db) {
    moveVersions(source, target, db);
    // The presence of chain_items also decides whether email_labels is touched; that table gets no
    // check of its own.
    if (tableExists(db, QStringLiteral("chain_items"))) {
        db.run(QStringLiteral(
                   "UPDATE OR IGNORE chain_items SET email_reference_id = ? WHERE email_reference_id = ?"),
               {target, source});
        // Removes what OR IGNORE left behind. If source and target are in the same list, the
        // source's entry cannot move and goes here, while the target's stays.
        db.run(QStringLiteral("DELETE FROM chain_items WHERE email_reference_id = ?"), {source});
        db.run(QStringLiteral(
                   "UPDATE OR IGNORE email_labels SET email_reference_id = ? WHERE email_reference_id = ?"),
               {target, source});
    }
    db.run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {source});
    if (referenceSurvives(db, source)) throw NoteStoreError::cannotPrepareStorage();
}

// email_undated is left to its triggers: renaming its row would list the target as
// undated even when the target has a dated label.
void absorb(const QString& source, const QString& target, SQLiteDatabase& db) {
    // Finds the tables by their column, so a new table with an email_reference_id is covered
    // without a change here. That includes notes: a source note that cannot move would be deleted
    // below, which is why mergeNotes() runs first.
    const auto tables = db.query(
        QStringLiteral(
            "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' "
            "AND p.name = 'email_reference_id' AND m.name NOT IN ('email_references', 'email_undated')"),
        {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
    for (const QString& table : tables) {
        // A table name cannot be bound as a parameter, so it is quoted, with inner quotes doubled:
        // a"b becomes "a""b".
        const QString quoted = QLatin1Char('"') +
                               QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                               QLatin1Char('"');
        db.run(QStringLiteral("UPDATE OR IGNORE ") + quoted +
                   QStringLiteral(" SET email_reference_id = ? WHERE email_reference_id = ?"),
               {target, source});
        db.run(QStringLiteral("DELETE FROM ") + quoted + QStringLiteral(" WHERE email_reference_id = ?"),
               {source});
    }
    db.run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {source});
    // Inside mergeCollision() this exception rolls the pair back and counts it as left alone.
    if (referenceSurvives(db, source)) throw NoteStoreError::cannotPrepareStorage();
}

void moveOrganizerData(const QString& fromNote, const QString& toNote, SQLiteDatabase& db) {
    // Both tables must exist; with only one of them nothing is moved, reminders included.
    if (db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                    "('note_tags', 'note_status')"))
            .value_or(0) != 2)
        return;
    db.run(QStringLiteral("UPDATE OR IGNORE note_tags SET note_id = ? WHERE note_id = ?"),
           {toNote, fromNote});
    for (const QString& table : {QStringLiteral("note_status"), QStringLiteral("follow_up_reminders")}) {
        if (!tableExists(db, table)) continue;
        // First clears the target's row if the source's is strictly newer, then tries the move.
        // With target 100 and source 120 the target's row goes and the source's takes its place.
        // At 100 each the target's row stays, and the move is ignored where a note may have only
        // one row.
        db.run(QStringLiteral("DELETE FROM ") + table +
                   QStringLiteral(" WHERE note_id = ?1 AND EXISTS (SELECT 1 FROM ") + table +
                   QStringLiteral(" l WHERE l.note_id = ?2 AND l.updated_at > ") + table +
                   QStringLiteral(".updated_at)"),
               {toNote, fromNote});
        db.run(QStringLiteral("UPDATE OR IGNORE ") + table +
                   QStringLiteral(" SET note_id = ? WHERE note_id = ?"),
               {toNote, fromNote});
    }
}

Outcome canonicalizeStoredMessageIDs(SQLiteDatabase& db, const QString& snapshotDirectory,
                                     Clock::WallTime now, const std::function<void()>& hook,
                                     const SafetyCopies::CopyWrittenHook& snapshotHook) {
    Outcome outcome;
    if (!tableExists(db, QStringLiteral("email_references"))) return outcome;
    // Only a Message-ID with a character outside printable ASCII can change under NFC: the
    // scan holds just those rows, not every reference of the store (a million at most,
    // nearly all ASCII).
    const auto references =
        db.query(QStringLiteral(
                     "SELECT id, account_key, message_id FROM email_references WHERE message_id IS NOT NULL "
                     "AND message_id GLOB '*[^ -~]*' ORDER BY updated_at DESC, id"),
                 {}, [](const SQLiteDatabase::Row& row) {
                     return StoredReference{row.text(0).value_or(QString()), row.text(1),
                                            row.text(2).value_or(QString())};
                 });

    // Keeps the scan's order, latest update first and ties by id. Among candidates with the same
    // new form, the most recently updated is therefore rewritten and the older ones meet it as a
    // collision.
    std::vector<StoredReference> candidates;
    // Compares bytes, since the scan also lets through IDs that are already canonical. An "e"
    // followed by a combining accent (U+0301) shrinks from three bytes to two and is kept; a
    // ready-made "é" does not change and is dropped.
    for (const StoredReference& reference : references)
        if (reference.messageID.toUtf8() != Text::nfc(reference.messageID).toUtf8())
            candidates.push_back(reference);
    // A store with nothing to repair leaves here, with no safety copy and no write transaction.
    if (candidates.empty()) return outcome;

    // A candidate collides with a row already holding its canonical form (canonical, since
    // NFC is stable: found through the references' unique index, ASCII or not, as a
    // Kelvin sign's K is) or with an earlier candidate of the same form.
    bool collides = false;
    // Catches two candidates that share a new form no stored row has yet, which the query alone
    // would miss.
    QSet<QByteArray> keys;
    for (const StoredReference& candidate : candidates) {
        const QString canonical = Text::nfc(candidate.messageID);
        const QByteArray key = referenceKey(candidate.account, canonical);
        if (keys.contains(key) ||
            db.scalarInt(
                  QStringLiteral("SELECT COUNT(*) FROM email_references WHERE COALESCE(account_key, '') = ? "
                                 "AND message_id = ?"),
                  {candidate.account.value_or(QString()), canonical})
                    .value_or(0) > 0)
            collides = true;
        keys.insert(key);
    }
    // A failed copy does not stop the repair: it only bars merging, and IDs whose new form is free
    // are still rewritten. The copy is made before the transaction opens, so it holds the state
    // before any change.
    bool mayMerge = true;
    if (collides) {
        try {
            outcome.safetyCopy = writeAndVerifySnapshot(db, snapshotDirectory, now, snapshotHook);
        } catch (...) {
            mayMerge = false;
        }
    }

    inImmediateTransaction(db, [&] {
        for (const StoredReference& candidate : candidates) {
            const QString canonical = Text::nfc(candidate.messageID);
            // Asked afresh for each candidate, because an earlier turn may have just created the
            // target. Take A and B with the same free form: A is rewritten, then B finds A and
            // merges, giving rewritten 1 and merged 1. Without a safety copy B is left alone
            // instead.
            const auto targets = db.query(
                QStringLiteral(
                    "SELECT id FROM email_references WHERE COALESCE(account_key, '') = ? AND message_id = ?"),
                {candidate.account.value_or(QString()), canonical},
                [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
            if (targets.empty()) {
                db.run(QStringLiteral("UPDATE email_references SET message_id = ? WHERE id = ?"),
                       {canonical, candidate.id});
                ++outcome.rewritten;
            } else if (mayMerge && mergeCollision(db, candidate.id, targets.front())) {
                ++outcome.merged;
            } else {
                ++outcome.leftAlone;
            }
        }
        if (hook) hook();
    });
    return outcome;
}

}  // namespace vantel::MessageIDRepair
