/*
 * Turns a failure into the sentence the user sees, and turns other exceptions into a BackupError.
 * The kind picks the sentence, and the number or text stored with it fills in the details. The two
 * from overloads form one path: the exception_ptr one rethrows to recover the exception, then
 * hands it to the one that tests its dynamic type.
 */
#include "Backup/BackupError.h"

#include "Notes/Database/SQLiteError.h"

namespace vantel {

// The switch has no default, so a compiler that checks enum switches can point out a new Case that
// has no sentence here.
QString BackupError::message() const {
    switch (case_) {
        case Case::unsupportedFutureVersion:
            return QStringLiteral(
                       "This backup was made by a newer version of Vantel (format %1). Update Vantel to "
                       "restore it.")
                .arg(number_);
        // The reason is appended rather than passed through arg, so a percent sign in it stays as
        // it is.
        case Case::invalid:
            return QStringLiteral("The backup file is not valid: ") + text_;
        case Case::unsupportedDatabase:
            return QStringLiteral("The notes database has an unexpected format (version %1).").arg(number_);
        case Case::database:
            return QStringLiteral("The notes database reported an error (code %1).").arg(number_);
        case Case::cannotRead:
            return QStringLiteral("The file could not be read.");
        case Case::tooLarge:
            return QStringLiteral("The file is too large to be a Vantel backup.");
        case Case::notABackup:
            return QStringLiteral("This is not a Vantel backup file, or it is damaged or incomplete.");
        case Case::malformed:
            return QStringLiteral("The backup file is damaged or incomplete.");
        case Case::noDatabase:
            return QStringLiteral("There is no notes database to read yet.");
        case Case::unhealthyDatabase:
            return QStringLiteral(
                "The notes database did not pass its integrity check, so nothing was changed.");
        case Case::cannotWrite:
            return QStringLiteral("The file could not be written to that location.");
        case Case::verificationFailed:
            return QStringLiteral(
                "The new backup file could not be verified, so it was not kept. Your previous backup, "
                "if any, is unchanged.");
        case Case::safetyCopyFailed:
            return QStringLiteral(
                "A safety copy of your current notes could not be made, so nothing was changed.");
        case Case::restoreFailed:
            return QStringLiteral(
                "The restore could not be completed and was undone. Your notes are as they were.");
        case Case::liveDataChangedDuringRestore:
            return QStringLiteral(
                "Your notes changed while the restore was starting, so nothing was restored. Please "
                "try the restore again.");
        case Case::integrityCheckFailed:
            return QStringLiteral(
                "This backup file looks damaged or was changed after it was saved, so nothing was "
                "restored.");
        case Case::destinationIsTheDatabase:
            return QStringLiteral(
                "That location is the Vantel notes database itself, so nothing was exported. Choose a "
                "different file name or folder.");
        case Case::passphraseRequired:
            return QStringLiteral(
                "This backup is protected with a passphrase. Choose it with Restore from Backup to "
                "enter the passphrase.");
        // The key check is an HMAC of header bytes 0-58, so a changed salt or iteration count
        // fails it just as a wrong passphrase does. The sentence therefore names both causes.
        case Case::wrongPassphrase:
            return QStringLiteral("The passphrase is wrong, or the start of the file is damaged.");
        case Case::encryptedFileDamaged:
            return QStringLiteral(
                "The passphrase was accepted, but the file is damaged or has been changed. Nothing was "
                "restored. Try another copy of the backup.");
        case Case::unsupportedEncryption:
            return QStringLiteral(
                "This backup was made by a newer version of Vantel, or uses settings this version "
                "cannot open. Update Vantel to restore it.");
        case Case::encryptionFailed:
            return QStringLiteral("The backup could not be encrypted, so nothing was written.");
        case Case::changedSinceChosen:
            return QStringLiteral(
                "The file was changed, moved or removed after it was chosen. Choose it again.");
        // The text is already a whole sentence, such as the one from tooLargeSentence, so it gets
        // no prefix.
        case Case::storedValueRefused:
            return text_;
    }
    // Reached only if case_ holds a value outside the enumerators.
    return {};
}

BackupError BackupError::from(const std::exception& error) {
    // Copying the whole object keeps its number, text and record, which rebuilding it from the
    // kind would lose.
    if (const auto* backup = dynamic_cast<const BackupError*>(&error)) return *backup;
    if (const auto* sqlite = dynamic_cast<const SQLiteError*>(&error)) return database(sqlite->code());
    return BackupError(Case::cannotWrite);
}

// The pointer must hold an exception, since rethrowing a null one is undefined.
BackupError BackupError::from(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Caught by reference, so the dynamic type survives for the casts in the other overload.
        return from(e);
    } catch (...) {
        // Catches thrown values that don't derive from std::exception.
        return BackupError(Case::cannotWrite);
    }
}

// The size rounds up to whole MiB and the limit rounds down, so a backup just past the limit never
// reads as equal to it. With a limit of 104857600 bytes, 104857601 bytes gives "101 MiB, larger
// than the 100 MiB"; rounding both down would give 100 twice.
QString BackupError::tooLargeSentence(std::int64_t bytes, std::int64_t limit) {
    return QStringLiteral(
               "The backup would be %1 MiB, larger than the %2 MiB one backup can hold. Your notes are "
               "unchanged; to keep a copy of them, quit Vantel and copy its notes database file.")
        .arg((bytes + 1048575) / 1048576)
        .arg(limit / 1048576);
}

}  // namespace vantel
