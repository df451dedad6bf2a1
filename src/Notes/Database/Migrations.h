// The fixed history of the notes database schema, versions 1 to 14. Each entry holds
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

}  // namespace Migrations

}  // namespace vantel
