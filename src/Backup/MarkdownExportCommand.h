// The Markdown export as the backup window runs it: the export on a pool thread, and
// the outcome the window shows ("Notes exported" revealing the new folder, "No notes to
// export", or "Notes not exported" with the error's sentence). The window applies its
// entry rule, asks for the folder and keeps the outcome; this is everything between.
#pragma once

#include "Backup/BackupError.h"
#include "Backup/MarkdownNoteExport.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vantel {

class MarkdownExportCommand {
public:
    struct Outcome {
        bool succeeded = true;
        QString title;
        std::optional<QString> detail;
        std::optional<QString> revealPath;  // the new folder
        bool operator==(const Outcome&) const = default;
    };

    static constexpr const char* failedTitle = "Notes not exported";

    // Never throws: a failure is an outcome.
    static QCoro::Task<Outcome> run(QString databasePath, QString folder, QDateTime now);
    static Outcome outcome(const MarkdownNoteExport::Result& result);
    static Outcome failure(const BackupError& error);
    // "1 note", otherwise the number and " notes".
    static QString noteCount(std::int64_t count);
};

}  // namespace vantel
