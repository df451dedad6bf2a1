// Writes every note and template of the database as Markdown files in a new folder
// "Vantel Notes <day>" inside a chosen folder: a readable copy, never a backup. Each note
// names its email (Message-ID or header digest, and account) so that the Markdown import
// puts it back on that email.
//
// The folder is written under a hidden staging name (".tobrenz-export-<token>.partial",
// holding a marker with the token) and renamed into place only when every file is on
// disk, without replacing anything that took the name meanwhile, so an interrupted or
// failed export never leaves a half-written "Vantel Notes" folder. Folders are 0700 and
// files 0600 from their creation. Staging folders of interrupted exports are removed by
// a later export once they are ten minutes old and their marker checks out, and those of
// killed ones at the next launch; nothing is ever removed through a symbolic link.
//
// Pure functions over a snapshot, plus the one blocking export; any thread, no state.
#pragma once

#include "Backup/BackupDocument.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vantel {

class MarkdownNoteExport {
public:
    struct File {
        QString name;  // with ".md", unique within its folder
        QString text;  // written as UTF-8
        bool operator==(const File&) const = default;
    };

    struct Result {
        QString folder;  // the chosen folder itself when nothing was written
        std::int64_t noteCount = 0;
        std::int64_t templateCount = 0;
        bool operator==(const Result&) const = default;
    };

    struct Organisation {
        QStringList tags;
        std::optional<QString> status;
        std::optional<QString> dueOn;
        std::optional<std::int64_t> remindAt;      // Unix seconds
        std::optional<std::int64_t> snoozedUntil;  // Unix seconds
        bool operator==(const Organisation&) const = default;
    };

    struct Options {
        QTimeZone zone = QTimeZone::systemTimeZone();  // of the folder's day
        // Called before each item is created (the staging folder, the marker, every file,
        // "Templates") and before the final move, with its name; a throw fails the export
        // there. For tests.
        std::function<void(const QString& name)> beforeWrite;
    };

    static inline const QString stagingPrefix = QStringLiteral(".tobrenz-export-");
    static inline const QString stagingSuffix = QStringLiteral(".partial");
    static inline const QString markerName = QStringLiteral(".tobrenz-staging-marker");
    static constexpr std::int64_t staleAfterSeconds = 600;

    // Blocking. Throws BackupError: the snapshot's own cases, or cannotWrite.
    static Result exportNotes(const QString& databasePath, const QString& destination, const QDateTime& now);
    static Result exportNotes(const QString& databasePath, const QString& destination, const QDateTime& now,
                              const Options& options);
    // Everything after reading the snapshot.
    static Result exportSnapshot(const BackupSnapshot& snapshot, const QString& destination,
                                 const QDateTime& now, const Options& options);

    static std::vector<File> files(const BackupSnapshot& snapshot);
    static std::vector<File> templateFiles(const BackupSnapshot& snapshot);
    static std::map<QString, Organisation> organisations(const BackupSnapshot& snapshot);
    static QString baseName(const BackupNote& note, int position);
    static QString baseName(const QString& id, int position, const QString& prefix);
    static QString uniqueName(const QString& base, QSet<QString>& used);
    static QString yamlQuoted(const QString& value);
    static QString render(const BackupNote& note, const BackupReference* reference,
                          const Organisation& organisation);
    static QString renderTemplate(const BackupNoteTemplate& noteTemplate);
    // Milliseconds since 1970 as "2024-05-01T09:30:00Z".
    static QString date(std::int64_t milliseconds);
    // Removes the staging folder of a killed export (a folder of the user with its marker,
    // never through a link); false when the name is none of ours.
    static bool removeLeftover(const QString& path);
    // Whether a staging candidate's middle part is a token: 8 ASCII hexadecimal digits.
    static std::optional<QString> stagingToken(const QString& name);
};

}  // namespace vantel
