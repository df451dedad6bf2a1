// The app's automatic backups, as the environment builds them.
#include "App/Environment/AppEnvironment.h"

#include "Backup/AutomaticBackupKeyStore.h"
#include "Backup/AutomaticBackupService.h"
#include "Platform/Keychain/SystemKeychain.h"
#include "Platform/Keychain/VolatileKeychain.h"

#include <QCoreApplication>

namespace vantel {

// Gathers everything the backup controller needs into one Setup and moves it in, with the demo
// flag deciding both the folder and the keychain; a folder lookup that throws still yields a
// controller, only without a directory.
std::unique_ptr<AutomaticBackupController> AppEnvironment::standardAutomaticBackups(
    const Extensions::AutomaticBackupsContext& context) {
    AutomaticBackupController::Setup setup;
    setup.databasePath = context.databasePath;
    setup.fileSound = context.fileSound;
    setup.databaseWentMissing = context.databaseWentMissing;
    try {
        // A live run passes an empty optional even when the database path is known, so that path
        // plays no part in choosing its folder.
        setup.directory = AutomaticBackupService::defaultDirectory(context.demo ? context.databasePath
                                                                                : std::optional<QString>());
    } catch (...) {
        setup.directory.reset();  // reported by start() as an unusable folder
    }
    setup.appVersion = QCoreApplication::applicationVersion();
    const QString service = QString::fromLatin1(KeychainAutomaticBackupKeyStore::service);
    // The cast gives both branches a common type, since pointers to the two keychain classes do
    // not convert to each other.
    std::shared_ptr<KeychainStoring> keychain =
        context.demo ? std::shared_ptr<KeychainStoring>(std::make_shared<VolatileKeychain>())
                     : std::make_shared<SystemKeychain>(service);
    setup.keyProvider = std::make_shared<KeychainAutomaticBackupKeyStore>(std::move(keychain));
    setup.defaults = context.defaults;
    // Copied out because the lambda outlives this call, and a captured reference to the context
    // could dangle.
    PreferencesStore* preferences = context.preferences;
    // Reads the preference at each call, so a changed interval needs no new controller; null
    // preferences mean daily.
    setup.interval = [preferences] {
        return preferences ? preferences->backupInterval() : BackupInterval::daily;
    };
    return std::make_unique<AutomaticBackupController>(std::move(setup));
}

}  // namespace vantel
