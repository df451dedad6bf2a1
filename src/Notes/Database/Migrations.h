// The fixed history of the notes database schema, versions 1 to 25. Each entry holds
// the statements exactly as that version ran them on users' files, so an old file
// reaches the same schema as a new one. Never edit a released version: add one.
#pragma once

#include "Notes/Database/Migration.h"

#include <vector>

namespace vantel {

namespace Migrations {

// The id of the built-in job-application tracker (version 9 on), also the default
// tracker of items and stages that are older than trackers.
inline constexpr const char* builtInTrackerID = "11111111-1111-4111-8111-111111111111";

// All migrations in version order; built once on first use.
const std::vector<Migration>& all();

// The last version of `all()`.
int latestVersion();

// Indexes that only serve reads (Home's lists), each a "CREATE INDEX IF NOT EXISTS"
// statement. They change no table, so a file gains them without a new version: the
// runner adds those missing, in one transaction, to every file at the latest version,
// and a file that has them still opens in a copy of the application that knows none.
const QStringList& readIndexes();

// Moves every note's tags and status onto its email (email_tags, email_status) and empties
// note_tags and note_status: a status set later wins, a tag the email has already keeps its
// time. Version 16 runs it; a restore runs it too, for backups that carry note-level rows.
const QStringList& foldNoteOrganiser();

}  // namespace Migrations

}  // namespace vantel
