// Brings a notes database forward to the last version of a migration list, one version
// per immediate transaction, each checked before it commits: no table may lose rows
// (unless the version allows it) and no new foreign-key violation may appear. Before
// touching a file that already has a schema it writes a verified pre-migration safety
// copy. A file newer than the list is refused untouched. A list that ends with the
// application's own last version also mends, in that version's transaction, the values
// older versions stored that no backup could carry (StoredValueMend). Run it with the open
// lock held, on the thread that owns the connection. No checkpoint is taken here.
#pragma once

#include "Notes/Database/Migration.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SafetyCopies.h"
#include "Support/Clock.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantel {

// What one call of `MigrationRunner::migrate` did.
struct MigrationReport {
    std::int64_t fromVersion = 0;
    std::int64_t toVersion = 0;
    std::optional<QString> safetyCopyPath;  // the verified pre-migration copy, when one was made

    bool operator==(const MigrationReport&) const = default;
};

struct MigrationRunner {
    std::vector<Migration> migrations = Migrations::all();
    std::optional<QString> backupDirectory;         // absent: no pre-migration copy is made
    const Clock* clock = &Clock::system();          // names the copy; must outlive the runner
    SafetyCopies::CopyWrittenHook copyWrittenHook;  // after the copy is written, before it is verified

    // The runner the note store uses: every migration, copies into the "Backups" folder
    // beside the database file.
    static MigrationRunner forDatabase(const QString& databasePath, const Clock& clock = Clock::system());

    // Throws MigrationError, or the SQLiteError of reading "PRAGMA user_version" or of
    // switching foreign keys off. Versions committed before a failure stay committed.
    MigrationReport migrate(SQLiteDatabase& db) const;
};

}  // namespace vantel
