/*
 * Turns one export run into something a window can display. run() sends the work to a pool thread,
 * which answers with a result or an error as a plain value. Once that answer is awaited, outcome()
 * or failure() gives it its title and sentence.
 */
#include "Backup/MarkdownExportCommand.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace vantel {

QString MarkdownExportCommand::noteCount(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 note") : QString::number(count) + QStringLiteral(" notes");
}

MarkdownExportCommand::Outcome MarkdownExportCommand::outcome(const MarkdownNoteExport::Result& result) {
    // Zero notes still counts as a success, but the reveal path stays empty because there is no
    // folder to show.
    if (result.noteCount == 0)
        return {true, QStringLiteral("No notes to export"), QStringLiteral("Nothing was written."), {}};
    return {true, QStringLiteral("Notes exported"),
            noteCount(result.noteCount) + QStringLiteral(" written to the folder ") +
                QFileInfo(result.folder).fileName() +
                QStringLiteral(". The files are readable plain text, not encrypted."),
            result.folder};
}

MarkdownExportCommand::Outcome MarkdownExportCommand::failure(const BackupError& error) {
    return {false, QString::fromLatin1(failedTitle), error.message(), {}};
}

QCoro::Task<MarkdownExportCommand::Outcome> MarkdownExportCommand::run(QString databasePath, QString folder,
                                                                       QDateTime now) {
    using Answer = std::variant<MarkdownNoteExport::Result, BackupError>;
    // The arguments are captured by copy, so the pool thread holds nothing of the coroutine's.
    // Both catch branches return a BackupError, so an exception from the export arrives as a value
    // and the await below has nothing to rethrow.
    QFuture<Answer> exporting = QtConcurrent::run([databasePath, folder, now]() -> Answer {
        try {
            return MarkdownNoteExport::exportNotes(databasePath, folder, now);
        } catch (const std::exception& error) {
            return BackupError::from(error);
        } catch (...) {
            return BackupError(BackupError::Case::cannotWrite);
        }
    });
    const Answer answer = co_await exporting;
    if (const auto* error = std::get_if<BackupError>(&answer)) co_return failure(*error);
    co_return outcome(std::get<MarkdownNoteExport::Result>(answer));
}

}  // namespace vantel
