// Rows of note_versions that every writer shares: an email keeps at most
// NoteStore::keptVersions of them, the newest by (updated_at, created_at, id).
#pragma once

#include "Notes/Database/SQLiteDatabase.h"

#include <QString>

namespace vantel::NoteVersionRows {

// Deletes the versions of the reference beyond the newest kept ones.
void keepNewest(SQLiteDatabase& db, const QString& referenceID);

}  // namespace vantel::NoteVersionRows
