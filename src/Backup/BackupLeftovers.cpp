/*
 * Ties the folder for notes on unfinished writes to the database's location and hands each
 * leftover to the code that can remove it.
 */
#include "Backup/BackupLeftovers.h"

#include "Backup/MarkdownNoteExport.h"
#include "Backup/SafeFileWriter.h"
#include "Support/PrivateFiles.h"
#include "Support/UnfinishedWrites.h"

#include <QFileInfo>

namespace vantel::BackupLeftovers {

QString notesFolder(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/Unfinished");
}

void startLaunch(const QString& databasePath) {
    UnfinishedWrites::setFolder(notesFolder(databasePath));
    // The three removers are tried in turn; the first to return true ends the search for that
    // path.
    UnfinishedWrites::removeLeftovers([](const QString& path) {
        SafeFileWriter::removeLeftover(path) || MarkdownNoteExport::removeLeftover(path) ||
            removeAtomicWriteLeftover(path);
    });
}

}  // namespace vantel::BackupLeftovers
