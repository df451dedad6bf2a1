// Moving data between a backup and the notes database. snapshot reads every backed-up
// table in one read transaction on a connection of its own, so it sees one consistent
// state while the stores keep writing through theirs.
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/BackupError.h"

#include <QString>

#include <cstdint>

namespace vantel {

class BackupDatabase {
public:
    // Throws BackupError: noDatabase, unsupportedDatabase(found:), database(code:).
    static BackupSnapshot snapshot(const QString& databasePath);
    static std::int64_t noteCount(const QString& databasePath);
};

}  // namespace vantel
