// The child of the backup kill test: starts as a launch of the application does (removing
// what killed launches left), then runs one operation on the notes database, so that the
// test can kill it with SIGKILL at any moment of it.
//   backup_kill_helper migrate  <database>                  (the note store's open)
//   backup_kill_helper restore  <database> <backup file>    (replacing everything)
//   backup_kill_helper back-up  <database> <destination>    (Back Up Now, plain)
//   backup_kill_helper markdown <database> <folder>         (the Markdown export)
#include "Backup/BackupDatabase.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupLeftovers.h"
#include "Backup/BackupReader.h"
#include "Backup/MarkdownNoteExport.h"
#include "Notes/Stores/NoteStore.h"

#include <QDateTime>

#include <cstdio>
#include <cstring>
#include <exception>

using namespace vantel;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* kind = argv[1];
    const QString database = QString::fromLocal8Bit(argv[2]);
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    try {
        BackupLeftovers::startLaunch(database);
        if (std::strcmp(kind, "migrate") == 0) {
            NoteStore store(database);
        } else if (std::strcmp(kind, "restore") == 0) {
            const auto loaded = BackupReader::load(other, BackupLimits{});
            BackupDatabase::restore(loaded.plaintext, RestoreMode::replaceAll, database);
        } else if (std::strcmp(kind, "back-up") == 0) {
            BackupExporter::exportBackup(database, other, QStringLiteral("1"), now, BackupLimits{});
        } else if (std::strcmp(kind, "markdown") == 0) {
            MarkdownNoteExport::exportNotes(database, other, now);
        } else {
            return 2;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kind, error.what());
        return 1;
    }
}
