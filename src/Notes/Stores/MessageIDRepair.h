// Rewrites stored Message-IDs that are not in Unicode normalisation form C, merging a
// rewritten reference into the one that already holds the canonical form. Merging
// happens only after a verified "pre-identity-repair-" safety copy has been written;
// without one, colliding references stay as they are. Runs on the note store's
// connection while it opens, under the open lock; one write transaction, rolled back
// whole on any failure. A collision whose organiser rows cannot all be moved is left
// as it is, so the repair never keeps the store from opening.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SafetyCopies.h"
#include "Support/Clock.h"

#include <QString>

#include <functional>

namespace vantel {

namespace MessageIDRepair {

struct Outcome {
    int rewritten = 0;   // candidates rewritten in place
    int merged = 0;      // candidates merged into their canonical twin
    int leftAlone = 0;   // collisions left unmerged (no safety copy, or rows that cannot move)
    QString safetyCopy;  // the verified copy, when one was written

    bool operator==(const Outcome&) const = default;
};

// The whole repair. `hook` runs after the last candidate, inside the transaction.
Outcome canonicalizeStoredMessageIDs(SQLiteDatabase& db, const QString& snapshotDirectory,
                                     Clock::WallTime now, const std::function<void()>& hook = {},
                                     const SafetyCopies::CopyWrittenHook& snapshotHook = {});

// Writes and verifies the safety copy; throws on any failure after discarding it.
QString writeAndVerifySnapshot(SQLiteDatabase& db, const QString& folder, Clock::WallTime now,
                               const SafetyCopies::CopyWrittenHook& hook = {});

// Moves versions, list memberships and the label of `source` to `target`, then deletes
// `source`; throws NoteStoreError (cannotPrepareStorage) when other rows keep `source`.
void mergeReference(const QString& source, const QString& target, SQLiteDatabase& db);

// Moves every row of every table that points at `source` to `target` (rows that would
// collide stay behind and are deleted), then deletes `source`; throws NoteStoreError
// (cannotPrepareStorage) when the row survives.
void absorb(const QString& source, const QString& target, SQLiteDatabase& db);

// Gives the versions of `source` to `target` (call before moving or deleting the note).
void moveVersions(const QString& source, const QString& target, SQLiteDatabase& db);

// Moves tags, status and reminders of one note to another; the newer row wins.
void moveOrganizerData(const QString& fromNote, const QString& toNote, SQLiteDatabase& db);

bool tableExists(SQLiteDatabase& db, const QString& table);

}  // namespace MessageIDRepair

}  // namespace vantel
