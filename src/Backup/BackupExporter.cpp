#include "Backup/BackupExporter.h"

#include "Backup/BackupCrypto.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupError.h"
#include "Backup/BackupReader.h"
#include "Backup/BackupStoredValues.h"
#include "Backup/SafeFileWriter.h"
#include "Backup/SecureBytes.h"
#include "Support/Allocator.h"
#include "Support/DatabaseFiles.h"

namespace vantel {

namespace {

constexpr std::int64_t documentSchemaVersion = 14;

void requireSameData(const ValidatedBackup& backup, const BackupSnapshot& snapshot) {
    if (backup.references.size() != snapshot.references.size() || backup.notes.size() != snapshot.notes.size())
        throw BackupError(BackupError::Case::verificationFailed);
}

BackupDocument documentOf(const BackupSnapshot& snapshot, const QDateTime& now, const QString& appVersion) {
    BackupDocument document = BackupDocument::make(snapshot, now, appVersion);
    BackupStoredValues::prepare(document.data);
    return document;
}

// What the read-back's failure tells the user: a stored record the reader refused, named
// with its rule and what to change; anything else, that the file could not be verified.
BackupError readBackFailure(const BackupError& error, const BackupSnapshot& snapshot, const QDateTime& now,
                            const QString& appVersion) {
    if (error.kind() != BackupError::Case::invalid || !error.record())
        return BackupError(BackupError::Case::verificationFailed);
    const BackupDocument document = documentOf(snapshot, now, appVersion);
    return BackupError::storedValueRefused(
        BackupStoredValues::explain(error, document.data)
            .value_or(QStringLiteral("Vantel could not back up one stored record: ") + error.text()));
}

}  // namespace

bool BackupExporter::isLiveDatabase(const QString& path, const QString& databasePath) {
    return DatabaseFiles::belongsTo(path, databasePath);
}

QString BackupExporter::dayStamp(const QDateTime& date, const QTimeZone& zone) {
    const QDate day = date.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

BackupExporter::Result BackupExporter::exportBackup(const QString& databasePath, const QString& destination,
                                                    const QString& appVersion, const QDateTime& now,
                                                    const BackupLimits& limits,
                                                    const std::optional<Encryption>& encryption,
                                                    const Verify& verify) {
    if (isLiveDatabase(destination, databasePath))
        throw BackupError(BackupError::Case::destinationIsTheDatabase);
    const HeapTrim::WhenDone trim;
    const BackupSnapshot snapshot = BackupDatabase::snapshot(databasePath);
    return exportSnapshot(snapshot, destination, appVersion, now, limits, encryption, verify);
}

BackupExporter::Result BackupExporter::exportSnapshot(const BackupSnapshot& snapshot, const QString& destination,
                                                      const QString& appVersion, const QDateTime& now,
                                                      const BackupLimits& limits,
                                                      const std::optional<Encryption>& encryption,
                                                      const Verify& verify) {
    const Result result{destination, static_cast<std::int64_t>(snapshot.notes.size()), now};
    SecureBytes plaintext;
    try {
        plaintext = SecureBytes(documentOf(snapshot, now, appVersion).encoded());
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& error) {
        throw BackupError::from(error);
    }
    // No reader would open it: told now, before the key derivation and the write.
    if (static_cast<std::int64_t>(plaintext.size()) > limits.maxFileBytes)
        throw BackupError::storedValueRefused(
            BackupError::tooLargeSentence(static_cast<std::int64_t>(plaintext.size()), limits.maxFileBytes));

    if (!encryption) {
        SafeFileWriter::replace(destination, plaintext.view(), [&](const QByteArray& back) {
            if (back != plaintext.view()) throw BackupError(BackupError::Case::verificationFailed);
            try {
                requireSameData(BackupReader::parse(back, limits), snapshot);
            } catch (const BackupError& error) {
                throw readBackFailure(error, snapshot, now, appVersion);
            }
            if (verify) verify(back);
        });
        return result;
    }

    const Encryption& e = *encryption;
    if (!e.passphrase) throw BackupError(BackupError::Case::encryptionFailed);
    const QByteArray sealed = BackupEnvelope::seal(plaintext.view(), *e.passphrase, documentSchemaVersion,
                                                   e.parameters, e.minimumIterations,
                                                   BackupEnvelope::systemRandomBytes, e.cancel);
    plaintext.wipe();
    SafeFileWriter::replace(destination, sealed, [&](const QByteArray& back) {
        try {
            if (back != sealed) throw BackupError(BackupError::Case::verificationFailed);
            const auto envelope = BackupEnvelope::inspect(back, limits, e.minimumIterations);
            const SecureBytes opened = BackupEnvelope::open(envelope, *e.passphrase, e.minimumIterations, e.cancel);
            const ValidatedBackup parsed = BackupReader::parse(opened.view(), limits);
            if (parsed.schemaVersion != envelope.header.payloadSchemaVersion)
                throw BackupError(BackupError::Case::verificationFailed);
            requireSameData(parsed, snapshot);
        } catch (const BackupCancelled&) {
            throw;
        } catch (const BackupError& error) {
            throw readBackFailure(error, snapshot, now, appVersion);
        } catch (...) {
            throw BackupError(BackupError::Case::verificationFailed);
        }
        if (verify) verify(back);
    });
    return result;
}

}  // namespace vantel
