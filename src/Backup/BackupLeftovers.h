// What killed backups and exports left beside their destinations (hidden temporary files
// of backups, staging folders of Markdown exports, temporary files of exported files),
// removed when the application starts. Unfinished safety copies go when the note store
// opens the database.
#pragma once

#include <QString>

namespace vantel {

namespace BackupLeftovers {

// Where a launch notes its unfinished writes: "Unfinished" in the database's folder.
QString notesFolder(const QString& databasePath);

// Notes this launch's unfinished writes there, and removes what killed launches noted.
void startLaunch(const QString& databasePath);

}  // namespace BackupLeftovers

}  // namespace vantel
