/*
 * Turns each kind of backup failure into the text shown to the user, adding the caller's detail
 * only when a backup could not be written.
 */
#include "Backup/AutomaticBackupFailure.h"

namespace vantel {

QString AutomaticBackupFailure::message(Case c, const QString& detail) {
    // The detail takes the place of the general closing sentence, so it must read as a sentence of
    // its own. For the other kinds it is ignored.
    if (c == Case::cannotWrite && !detail.isEmpty())
        return QStringLiteral("Vantel could not create an automatic backup. ") + detail;
    switch (c) {
        case Case::databaseUnavailable:
            return QStringLiteral(
                "Automatic backup was skipped because Vantel could not open the notes database.");
        case Case::keychainUnavailable:
            return QStringLiteral(
                "Vantel could not access the automatic-backup key in the keyring. No automatic backup was "
                "created.");
        case Case::keychainAccessDenied:
            return QStringLiteral(
                "Vantel was not allowed to use its automatic-backup key in the keyring, so no automatic "
                "backup was "
                "created. If your desktop asks at the next launch, allow access to resume automatic "
                "backups.");
        case Case::cannotPrepareFolder:
            return QStringLiteral(
                "Vantel could not prepare its automatic-backup folder. No automatic backup was created.");
        case Case::cannotWrite:
            return QStringLiteral("Vantel could not create an automatic backup. Your notes are unchanged.");
        // The one kind whose text says a backup was made.
        case Case::cannotApplyRetention:
            return QStringLiteral(
                "Vantel created the automatic backup but could not remove older backups. The folder may "
                "contain more "
                "than 30 backups.");
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn when a new case has no message.
    return {};
}

}  // namespace vantel
