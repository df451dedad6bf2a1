// Mends, at the end of a migration to the last schema version, what older versions stored
// that no backup of this version could carry:
// - a record id that is not a UUID in upper-case text becomes one, in every column and
//   stage text that names it and in the sync tables. The new id is derived from the old
//   one, so every computer that shares the record mends it to the same id;
// - a list or tag colour that is not "#" and six hexadecimal digits becomes the colour it
//   names when it is one of the eight tag colours' names, else no colour;
// - an item at a stage its tracker does not have moves to the tracker's start stage
//   ("applied" in the built-in tracker, else the tracker's first own stage).
// Rows are only changed, never removed or added. Runs inside the last version's
// transaction, with the change capture silent: each computer of a team mends alike.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"

namespace vantel::StoredValueMend {

void apply(SQLiteDatabase& db);

// The id a mended record takes.
QString mendedID(const QString& table, const QString& id);

}  // namespace vantel::StoredValueMend
