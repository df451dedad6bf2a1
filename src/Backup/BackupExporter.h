// Turns the live database into a backup file: refuses the database itself as the
// destination, reads one consistent snapshot (a batch of records at a time, so a store is
// not held whole), checks and encodes the document, optionally seals it, and writes it
// through SafeFileWriter, keeping it only when the bytes on disk read back as the bytes
// encoded. Before anything is written, every record the reader would refuse is left out
// (an email's, with that email where the email itself can't be held; any other, with what
// hangs only from it) and named in the result; the file is then written once. Synchronous;
// never on the GUI thread (the snapshot and a sealed export take seconds).
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/SecretBytes.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <optional>

namespace vantel {

class BackupExporter {
public:
    struct Result {
        QString path;
        std::int64_t noteCount = 0;
        QDateTime exportedAt;
        // The records left out because they could not be read back, named by their emails'
        // subjects or their own names; everything else is in the backup. Empty when nothing was.
        QString leftOut = {};
        // Whether the records were read from the store a batch at a time rather than held
        // whole (they are held whole whenever one is left out).
        bool batched = false;
        bool operator==(const Result& other) const {
            return path == other.path && noteCount == other.noteCount && exportedAt == other.exportedAt &&
                   leftOut == other.leftOut;
        }
    };

    struct Encryption {
        const SecretBytes* passphrase = nullptr;
        BackupEnvelope::Parameters parameters;
        // Sealing and the read-back both require this many rounds.
        std::uint32_t minimumIterations = BackupEnvelope::standardMinimumIterations;
        // Set by whoever may stop the export (quitting); checked during each derivation.
        const std::atomic<bool>* cancel = nullptr;
    };

    using Verify = std::function<void(const QByteArray& readBack)>;

    // Throws BackupError, or BackupCancelled.
    static Result exportBackup(const QString& databasePath, const QString& destination,
                               const QString& appVersion, const QDateTime& now, const BackupLimits& limits,
                               const std::optional<Encryption>& encryption = std::nullopt,
                               const Verify& verify = {});
    // Records read from the store at a time, in the exporter's passes.
    static constexpr std::size_t batchRecords = 1024;
    // The same without the isLiveDatabase check, stopped by `cancel`: the store is read in one
    // transaction, `batch` records at a time, checked, then read again for the checksum and
    // the text, so it is never held whole; where the reader refuses a record, the rows are
    // read whole instead and exported as exportSnapshot does. Throws as exportBackup does.
    static Result exportStore(const QString& databasePath, const QString& destination,
                              const QString& appVersion, const QDateTime& now, const BackupLimits& limits,
                              const std::optional<Encryption>& encryption,
                              const std::atomic<bool>* cancel = nullptr, std::size_t batch = batchRecords,
                              const Verify& verify = {});
    // The same from a snapshot already taken, which the export may trim and frees.
    static Result exportSnapshot(BackupSnapshot snapshot, const QString& destination,
                                 const QString& appVersion, const QDateTime& now, const BackupLimits& limits,
                                 const std::optional<Encryption>& encryption, const Verify& verify = {});

    // The database file or one of its companions ("-wal", "-shm", "-journal"), by path
    // after links or by device and inode (a hard link).
    static bool isLiveDatabase(const QString& path, const QString& databasePath);
    // "yyyy-MM-dd" of the date in `zone`, ASCII digits whatever the locale.
    static QString dayStamp(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
};

}  // namespace vantel
