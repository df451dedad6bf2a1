/*
 * Trims an email's stored versions in one DELETE; the reference is bound twice because the
 * subquery must rank the same email's rows that the outer filter covers.
 */
#include "Notes/Stores/NoteVersionRows.h"

#include "Notes/Stores/NoteStore.h"

namespace vantel::NoteVersionRows {

void keepNewest(SQLiteDatabase& db, const QString& referenceID) {
    db.run(QStringLiteral(
               "DELETE FROM note_versions WHERE email_reference_id = ? AND id NOT IN (SELECT id FROM "
               "note_versions WHERE email_reference_id = ? ORDER BY updated_at DESC, created_at DESC, "
               "id DESC LIMIT ?)"),
           {referenceID, referenceID, NoteStore::keptVersions});
}

}  // namespace vantel::NoteVersionRows
