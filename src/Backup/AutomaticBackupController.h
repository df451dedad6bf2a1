// Runs the automatic encrypted backups of the running app: one try at launch (skipped
// when nothing changed), then an hourly check whether the daily or weekly interval has
// passed, with growing delays after failures and a halt for the launch after a keyring
// failure. Holds what the user sees (last backup, failure message, a run in progress)
// and drives the recovery-key disclosure. GUI thread only; the key load and the backup
// run on worker threads with copies of what they need, and quitting cancels them.
#pragma once

#include "Appearance/BackupInterval.h"
#include "Backup/AutomaticBackupFailure.h"
#include "Backup/AutomaticBackupKeyStore.h"
#include "Backup/AutomaticBackupService.h"
#include "Backup/BackupEnvelope.h"
#include "Platform/Defaults.h"
#include "Support/Clock.h"
#include "Support/Timers.h"

#include <QDateTime>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class AutomaticBackupController final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* lastSuccessKey = "tobrenz.pref.backup.automatic.lastSuccess";
    static constexpr const char* lastFailureKey = "tobrenz.pref.backup.automatic.lastFailure";
    static constexpr const char* lastKeyBuildKey = "tobrenz.pref.backup.automatic.lastKeyBuild";
    static constexpr const char* recoveryKeySavedKey = "tobrenz.pref.backup.automatic.recoveryKeySaved";
    static constexpr const char* keyReplacedAfterKey = "tobrenz.pref.backup.automatic.keyReplacedAfter";
    // Set while a notes file found missing waits for the user's choice (across launches).
    static constexpr const char* storeMissingKey = "tobrenz.pref.backup.automatic.storeMissing";
    static constexpr std::chrono::hours checkEvery{1};

    // Replaces the built-in run (tests): runs on the GUI thread, returns the date of a
    // backup it made, or throws AutomaticBackupFailure.
    using Runner = std::function<std::optional<QDateTime>()>;

    struct Setup {
        std::optional<QString> databasePath;  // none: the notes database did not open
        // Asked on the worker before each backup: false when the file was found damaged after
        // it opened, and no backup is made of it. Empty: always sound.
        std::function<bool()> fileSound;
        std::optional<QString> directory;  // none: the folder could not be located
        // The notes file was not there when this launch opened it, though setup was done:
        // with backups in the folder, the store went missing rather than being new.
        bool databaseWentMissing = false;
        QString appVersion;
        std::shared_ptr<AutomaticBackupKeyProviding> keyProvider;
        std::shared_ptr<Defaults> defaults;
        const Clock* clock = &Clock::system();
        // The identity of the running program's code. Linux programs have none, so the
        // keyring-update notice never shows in the app; tests inject one.
        std::optional<QString> codeIdentity;
        std::function<BackupInterval()> interval;  // read at every check
        Runner runner;
        Timers* timers = &Timers::system();
        BackupEnvelope::Parameters parameters{BackupEnvelope::standardIterations,
                                              BackupEnvelope::standardChunkSizeLog2};
        std::uint32_t minimumIterations = BackupEnvelope::standardMinimumIterations;
    };

    explicit AutomaticBackupController(Setup setup, QObject* parent = nullptr);
    ~AutomaticBackupController() override;

    // lastBackup and failureMessage from the defaults, as the last launch left them.
    void restoreStoredState();
    void start();
    void runBackup();
    void acknowledgeRecoveryKeySaved();
    // Stops a running key derivation at its next check; nothing of the run is recorded.
    void cancel();

    void setSuppressDisclosure(bool suppress);
    void setRecoveryKeyDisclosurePresented(bool presented);
    void setKeychainUpdateNoticePresented(bool presented);

    // A notes file gone missing while backups exist: no automatic backup is made (it would
    // be of an empty store and push the good ones out) until the user has chosen, by a
    // restore or by keeping the empty store; then backups go on as usual.
    bool isStoreMissing() const { return storeMissing_.has_value(); }
    // The newest automatic backup, offered to restore while the store is missing.
    std::optional<AutomaticBackupService::Listed> missingStoreBackup() const { return storeMissing_; }
    bool isMissingStoreNoticePresented() const { return missingNoticePresented_; }
    void setMissingStoreNoticePresented(bool presented);
    void missingStoreSettled();

    // The key waiting to be disclosed, in canonical form; none when nothing waits.
    const SecureBytes* recoveryKey() const { return recoveryKey_ ? &*recoveryKey_ : nullptr; }
    bool isRecoveryKeyDisclosurePresented() const { return disclosurePresented_; }
    bool suppressDisclosure() const { return suppressDisclosure_; }
    std::optional<QDateTime> earlierKeyBackupsUntil() const { return earlierKeyBackupsUntil_; }
    std::optional<QDateTime> lastBackup() const { return lastBackup_; }
    std::optional<QString> failureMessage() const { return failureMessage_; }
    bool isBackingUp() const { return isBackingUp_; }
    bool skippedUnchangedThisLaunch() const { return skippedUnchanged_; }
    bool isKeychainUpdateNoticePresented() const { return keychainNoticePresented_; }
    bool isScheduleHalted() const { return scheduleHalted_; }

Q_SIGNALS:
    // Any of the values above changed.
    void changed();

private:
    // What tells that the database file changed: its and its log's sizes and times.
    struct FileStamp {
        std::int64_t size = 0, modified = 0, logSize = 0, logModified = 0;
        static FileStamp of(const QString& databasePath);
        bool operator==(const FileStamp&) const = default;
    };
    struct KeyLoad;
    struct BackupRun;
    void scheduleNextCheck();
    void checkSchedule();
    void keyLoaded(const std::shared_ptr<KeyLoad>& load, const QDateTime& start);
    void backupFinished(const std::shared_ptr<BackupRun>& run, const QDateTime& start);
    void succeeded();
    void failed(const AutomaticBackupFailure& failure, const QDateTime& start, bool fromRunner);
    void recordFailure(const AutomaticBackupFailure& failure);
    void noteCredential(const AutomaticBackupCredential& credential, const std::optional<QDateTime>& earlier);
    std::optional<QDateTime> storedDate(const char* key) const;
    void storeDate(const char* key, const QDateTime& date);
    QDateTime now() const;
    double intervalSeconds() const;
    template <typename T>
    void assign(T& field, T value);

    Setup s_;
    std::optional<SecureBytes> recoveryKey_;
    bool disclosurePresented_ = false;
    bool suppressDisclosure_ = false;
    std::optional<QDateTime> earlierKeyBackupsUntil_;
    std::optional<QDateTime> lastBackup_;
    std::optional<QString> failureMessage_;
    bool isBackingUp_ = false;
    bool skippedUnchanged_ = false;
    bool keychainNoticePresented_ = false;
    std::optional<AutomaticBackupService::Listed> storeMissing_;
    bool missingNoticePresented_ = false;
    bool didStart_ = false;
    TimerTicket schedule_;
    std::optional<QDateTime> lastUnchangedCheck_;
    std::optional<QDateTime> lastFailure_;
    double retryDelay_ = 0;
    bool scheduleHalted_ = false;
    std::optional<FileStamp> unfit_;  // the database as it was when found past the limits
    QString unfitDetail_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vantel
