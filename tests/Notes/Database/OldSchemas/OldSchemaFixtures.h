// Notes databases as older versions of the app left them: each schema version is
// applied in turn and, right after it, rows that were valid at that version are
// written, the way a real file accumulates its history.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"

#include <QString>

#include <cstdint>

namespace vantel::OldSchemaFixtures {

// Ids of the rows the fixtures write, for tests that look them up after migrating.
inline constexpr const char* rfcEmail = "E0000000-0000-4000-8000-000000000001";
inline constexpr const char* fingerprintEmail = "E0000000-0000-4000-8000-000000000002";
inline constexpr const char* ignoredEmail = "E0000000-0000-4000-8000-000000000003";
inline constexpr const char* rfcNote = "A0000000-0000-4000-8000-000000000001";
inline constexpr const char* fingerprintNote = "A0000000-0000-4000-8000-000000000002";
inline constexpr const char* company = "C0000000-0000-4000-8000-000000000001";
inline constexpr const char* item = "D0000000-0000-4000-8000-000000000001";           // from version 5
inline constexpr const char* stage = "B0000000-0000-4000-8000-000000000001";          // from version 5
inline constexpr const char* sharedTracker = "F0000000-0000-4000-8000-000000000001";  // from version 9
inline constexpr const char* sharedItem = "D0000000-0000-4000-8000-000000000002";     // from version 9
inline constexpr const char* field = "90000000-0000-4000-8000-000000000001";          // from version 11
inline constexpr const char* team = "team-1";                                         // from version 12
// From version 15: emails whose notes carry tags and a status beside the email's own.
inline constexpr const char* taggedEmail = "E0000000-0000-4000-8000-000000000004";
inline constexpr const char* taggedNote = "A0000000-0000-4000-8000-000000000004";
inline constexpr const char* noteOnlyEmail = "E0000000-0000-4000-8000-000000000005";
inline constexpr const char* noteOnlyNote = "A0000000-0000-4000-8000-000000000005";
inline constexpr std::int64_t at = 1'700'000'000'000;

// Brings an empty database to `version` (1 to 15), writing each version's rows.
void build(SQLiteDatabase& db, int version);

// Builds the database of `version` into a new file at `path`, in rollback-journal
// mode with small pages, so it can be committed as a compact binary fixture.
void writeFile(const QString& path, int version);

}  // namespace vantel::OldSchemaFixtures
