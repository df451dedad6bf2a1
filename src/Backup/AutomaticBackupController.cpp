/*
 * Carries a backup through two background jobs, with each decision taken back on the controller's
 * thread. runBackup starts the limit check and key load, keyLoaded starts the backup itself, and
 * backupFinished ends in succeeded or failed. isBackingUp_ stays true across that chain and holds
 * off the hourly check, which otherwise calls runBackup once the interval or the retry delay has
 * passed. Dates, the failure message and the recovery-key state are also kept in the defaults, so
 * the next launch can take them up, while the retry delay and the halt last only as long as the
 * controller.
 */
#include "Backup/AutomaticBackupController.h"

#include "Backup/BackupCrypto.h"
#include "Support/UtilityPool.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace vantel {

// What the worker threads hand back; shared so that nothing move-only crosses a QFuture.
struct AutomaticBackupController::KeyLoad {
    std::optional<FileStamp> unfit;  // the database's stamp when it was found past the limits
    std::optional<AutomaticBackupCredential> credential;
    // Filled only when the key was just created: the date of the newest backup already in the
    // folder, which that key did not make.
    std::optional<QDateTime> earlierBackupsUntil;
    std::optional<AutomaticBackupFailure> failure;
};
struct AutomaticBackupController::BackupRun {
    std::optional<AutomaticBackupService::LaunchOutcome> outcome;
    std::optional<AutomaticBackupFailure> failure;
    bool cancelled = false;
};

namespace {

// A path that cannot be read gives all zeros, so a missing log compares equal to a log still
// missing later.
struct stat statOf(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) info = {};
    return info;
}

}  // namespace

// Times are joined into nanoseconds: 2 s and 5 ns become 2,000,000,005. The log is stamped too
// because SQLite in WAL mode can commit to it and leave the main file untouched until a
// checkpoint.
AutomaticBackupController::FileStamp AutomaticBackupController::FileStamp::of(const QString& databasePath) {
    const struct stat file = statOf(databasePath), wal = statOf(databasePath + QStringLiteral("-wal"));
    return {file.st_size, file.st_mtim.tv_sec * 1'000'000'000 + file.st_mtim.tv_nsec, wal.st_size,
            wal.st_mtim.tv_sec * 1'000'000'000 + wal.st_mtim.tv_nsec};
}

namespace {

// Runs work on the pool and done on the owner's thread. The watcher is the owner's child and the
// owner is the connection's context, so done is not called once the owner is gone; work may still
// be running then and must not use the owner.
template <typename T, typename Work, typename Done>
void runInBackground(QObject* owner, Work work, Done done,
                     QThreadPool* pool = QThreadPool::globalInstance()) {
    auto* watcher = new QFutureWatcher<std::shared_ptr<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done] {
        const std::shared_ptr<T> result = watcher->result();
        // Deferred, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        done(result);
    });
    // Set after connecting, so that a job finishing at once is not missed.
    watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
}

}  // namespace

AutomaticBackupController::AutomaticBackupController(Setup setup, QObject* parent)
    : QObject(parent), s_(std::move(setup)) {}

AutomaticBackupController::~AutomaticBackupController() {
    cancel();
}

// Signals only a real change. T is deduced from both arguments, which is why callers spell out
// std::optional around a plain value. Directly connected listeners run before this returns, so
// they see the fields as they stand at that step.
template <typename T>
void AutomaticBackupController::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT changed();
}

QDateTime AutomaticBackupController::now() const {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(s_.clock->now().time_since_epoch()).count(),
        QTimeZone::utc());
}

double AutomaticBackupController::intervalSeconds() const {
    const BackupInterval interval = s_.interval ? s_.interval() : BackupInterval::daily;
    return interval == BackupInterval::weekly ? 604'800.0 : 86'400.0;
}

// Dates are stored as seconds since the epoch with a fraction: 1.5 reads back as 1500 ms. A value
// that is not finite is refused before rounding, which has no meaningful result for it.
std::optional<QDateTime> AutomaticBackupController::storedDate(const char* key) const {
    const auto seconds = s_.defaults->number(QLatin1String(key));
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)),
                                          QTimeZone::utc());
}

void AutomaticBackupController::storeDate(const char* key, const QDateTime& date) {
    s_.defaults->set(QLatin1String(key), static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

void AutomaticBackupController::restoreStoredState() {
    assign(lastBackup_, storedDate(lastSuccessKey));
    assign(failureMessage_, s_.defaults->string(QLatin1String(lastFailureKey)));
}

// Nothing sets the flag back, so a cancelled controller records no further background run. The
// worker holds the flag through its own shared pointer and can still read it after the controller
// is destroyed.
void AutomaticBackupController::cancel() {
    cancel_->store(true);
}

void AutomaticBackupController::start() {
    if (didStart_) return;
    didStart_ = true;
    if (!s_.databasePath) {
        recordFailure(AutomaticBackupFailure(AutomaticBackupFailure::Case::databaseUnavailable));
        return;
    }
    if (!s_.directory) {
        recordFailure(AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotPrepareFolder));
        return;
    }
    // Armed before the early returns below, so that backups can resume at a later check once a
    // notice has been settled.
    scheduleNextCheck();
    // The stored flag covers a later launch, when a notes file exists again but the user has not
    // chosen yet.
    if (s_.databaseWentMissing ||
        s_.defaults->storedBoolean(QLatin1String(storeMissingKey)) == std::optional(true)) {
        std::vector<AutomaticBackupService::Listed> backups;
        try {
            backups = AutomaticBackupService::backups(*s_.directory);
        } catch (...) {
            // No folder yet: nothing was ever backed up here.
        }
        // With no backup to offer, the store is treated as new and the launch goes on.
        if (!backups.empty()) {
            const auto newest = std::max_element(
                backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
            s_.defaults->set(QLatin1String(storeMissingKey), true);
            storeMissing_ = *newest;
            assign(missingNoticePresented_, true);
            // storeMissing_ was set without assign, so its change is signalled by hand.
            Q_EMIT changed();
            return;
        }
        s_.defaults->removeObject(QLatin1String(storeMissingKey));
    }
    // Compared before the keyring is touched. With no build stored yet there is no notice and the
    // backup starts at once.
    const auto lastBuild = s_.defaults->string(QLatin1String(lastKeyBuildKey));
    if (s_.codeIdentity && lastBuild && *lastBuild != *s_.codeIdentity) {
        assign(keychainNoticePresented_, true);
        return;
    }
    runBackup();
}

void AutomaticBackupController::scheduleNextCheck() {
    // The ticket lives and dies with the controller, so a check never outlives it.
    schedule_ = s_.timers->after(checkEvery, [this] {
        checkSchedule();
        scheduleNextCheck();
    });
}

void AutomaticBackupController::checkSchedule() {
    if (!didStart_ || isBackingUp_ || keychainNoticePresented_ || scheduleHalted_ || storeMissing_) return;
    if (!s_.databasePath || !s_.directory) return;
    const QDateTime current = now();
    // After a failure the retry delay must pass first, and the interval test below still applies.
    if (lastFailure_ && lastFailure_->msecsTo(current) / 1000.0 < retryDelay_) return;
    std::optional<QDateTime> reference = lastBackup_;
    // The later of the two dates counts. With a daily interval, a backup on Monday at 9:00 and an
    // unchanged check on Tuesday at 9:00 make the next run due on Wednesday at 9:00.
    if (lastUnchangedCheck_ && (!reference || *lastUnchangedCheck_ > *reference))
        reference = lastUnchangedCheck_;
    if (reference && reference->msecsTo(current) / 1000.0 < intervalSeconds()) return;
    runBackup();
}

// Does not test isBackingUp_ itself; checkSchedule and missingStoreSettled do so before they call
// it. A halted schedule does not stop a direct call either.
void AutomaticBackupController::runBackup() {
    if (!s_.databasePath || !s_.directory || storeMissing_) return;
    assign(isBackingUp_, true);
    // Passed through both jobs, so that delays and unchanged checks count from the start of the
    // run, not its end.
    const QDateTime start = now();
    // The runner does the whole run here, with no key load or worker. No date means that no backup
    // was made, which still counts as success.
    if (s_.runner) {
        try {
            if (const auto date = s_.runner()) {
                assign(lastBackup_, std::optional<QDateTime>(*date));
                storeDate(lastSuccessKey, *date);
            }
            succeeded();
        } catch (const AutomaticBackupFailure& failure) {
            failed(failure, start, true);
        } catch (...) {
            failed(AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite), start, true);
        }
        return;
    }
    // A store found past the format's limits is not asked again until it changes.
    if (unfit_ && *unfit_ == FileStamp::of(*s_.databasePath)) {
        failed(AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite, unfitDetail_), start, false);
        return;
    }
    // Copies for the worker, which must not reach into the controller's members.
    const std::shared_ptr<AutomaticBackupKeyProviding> provider = s_.keyProvider;
    const QString directory = *s_.directory, database = *s_.databasePath;
    runInBackground<KeyLoad>(
        this,
        [provider, directory, database] {
            auto load = std::make_shared<KeyLoad>();
            // Before the key: a store no backup can hold needs neither it nor any reading.
            const FileStamp stamp = FileStamp::of(database);
            // Only a failure with a detail marks the store unfit; one without goes on to the key
            // load. The stamp was taken before this check, so a change made meanwhile leaves it
            // outdated and the store is examined again next time.
            if (auto failure = AutomaticBackupService::limitFailure(database);
                failure && !failure->detail().isEmpty()) {
                load->unfit = stamp;
                load->failure = std::move(failure);
                return load;
            }
            try {
                if (!provider)
                    throw AutomaticBackupFailure(AutomaticBackupFailure::Case::keychainUnavailable);
                load->credential = provider->loadOrCreateKey();
                if (load->credential->isNew)
                    load->earlierBackupsUntil = AutomaticBackupService::newestBackupDate(directory);
            } catch (const AutomaticBackupFailure& failure) {
                load->failure = failure;
            } catch (...) {
                load->failure = AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite);
            }
            return load;
        },
        [this, start](const std::shared_ptr<KeyLoad>& load) { keyLoaded(load, start); });
}

void AutomaticBackupController::keyLoaded(const std::shared_ptr<KeyLoad>& load, const QDateTime& start) {
    if (cancel_->load()) {
        assign(isBackingUp_, false);
        return;
    }
    // Replaced after each load, so a store that now passes also clears the old stamp.
    unfit_ = load->unfit;
    if (load->unfit) unfitDetail_ = load->failure->detail();
    if (load->failure) {
        failed(*load->failure, start, false);
        return;
    }
    // Written only after the key was loaded, so a failed load leaves the previous build stored for
    // the next launch to compare.
    if (s_.codeIdentity) s_.defaults->set(QLatin1String(lastKeyBuildKey), *s_.codeIdentity);
    // Must come before the next two steps: it may store the date that storedDate reads, and it
    // copies the key that is then moved away.
    noteCredential(*load->credential, load->earlierBackupsUntil);
    const std::optional<QDateTime> replacedAfter = storedDate(keyReplacedAfterKey);

    auto credential = std::make_shared<AutomaticBackupCredential>(std::move(*load->credential));
    load->credential.reset();
    const QString database = *s_.databasePath, directory = *s_.directory, version = s_.appVersion;
    const auto parameters = s_.parameters;
    const auto minimum = s_.minimumIterations;
    const std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    runInBackground<BackupRun>(
        this,
        [database, directory, version, credential, replacedAfter, start, parameters, minimum, cancel,
         sound = s_.fileSound] {
            // Nobody waits for it: the launch and the window's thread come first.
            lowerThisThreadToUtility();
            auto run = std::make_shared<BackupRun>();
            try {
                // A damaged file is not copied over the good backups that retention would drop.
                if (sound && !sound())
                    throw AutomaticBackupFailure(AutomaticBackupFailure::Case::databaseUnavailable);
                run->outcome = AutomaticBackupService::createBackup(database, directory, version, *credential,
                                                                    replacedAfter, start, parameters, minimum,
                                                                    cancel.get());
            } catch (const BackupCancelled&) {
                run->cancelled = true;
            } catch (const AutomaticBackupFailure& failure) {
                run->failure = failure;
            } catch (...) {
                run->failure = AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite);
            }
            // Reached after success, cancellation and failure alike, since every exception is
            // caught above.
            credential->key.wipe();
            return run;
        },
        [this, start](const std::shared_ptr<BackupRun>& run) { backupFinished(run, start); }, &utilityPool());
}

void AutomaticBackupController::backupFinished(const std::shared_ptr<BackupRun>& run,
                                               const QDateTime& start) {
    // A cancel that arrives after the worker finished counts too: the backup may exist, but its
    // date is not recorded.
    if (run->cancelled || cancel_->load()) {
        assign(isBackingUp_, false);
        return;
    }
    if (run->failure) {
        failed(*run->failure, start, false);
        return;
    }
    if (run->outcome->kind == AutomaticBackupService::LaunchOutcome::Kind::skippedUnchanged) {
        assign(skippedUnchanged_, true);
        lastUnchangedCheck_ = start;
    } else {
        assign(lastBackup_, std::optional<QDateTime>(run->outcome->date));
        storeDate(lastSuccessKey, run->outcome->date);
    }
    // Clears the failure message, so it has to run before the left-out emails are written into
    // that same field.
    succeeded();
    // A backup made without some emails is a made backup, and the emails are named until
    // a later run carries them, as a retention failure's message stays.
    if (!run->outcome->leftOut.isEmpty()) {
        const QString message =
            QStringLiteral("Vantel created the automatic backup. ") + run->outcome->leftOut;
        assign(failureMessage_, std::optional<QString>(message));
        s_.defaults->set(QLatin1String(lastFailureKey), message);
    }
}

void AutomaticBackupController::succeeded() {
    assign(failureMessage_, std::optional<QString>());
    s_.defaults->removeObject(QLatin1String(lastFailureKey));
    lastFailure_.reset();
    retryDelay_ = 0;
    assign(isBackingUp_, false);
}

void AutomaticBackupController::failed(const AutomaticBackupFailure& what, const QDateTime& start,
                                       bool fromRunner) {
    using F = AutomaticBackupFailure::Case;
    const F failure = what.kind();
    // The backup itself was made and only the clearing of older ones failed, so the run is dated
    // as a success. A runner that throws has given no date, so none is stored for it.
    if (failure == F::cannotApplyRetention && !fromRunner) {
        assign(lastBackup_, std::optional<QDateTime>(start));
        storeDate(lastSuccessKey, start);
    }
    recordFailure(what);
    if (failure == F::keychainUnavailable || failure == F::keychainAccessDenied) {
        // Not cleared again by this controller, so the hourly checks do nothing until the next
        // launch.
        scheduleHalted_ = true;
    } else if (failure == F::cannotApplyRetention) {
        lastFailure_.reset();
        retryDelay_ = 0;
    } else {
        lastFailure_ = start;
        // With a daily interval, repeated failures wait 2, 4, 8 and 16 hours, then 24, where the
        // interval caps the doubling.
        retryDelay_ = std::min(intervalSeconds(), std::max(7'200.0, 2 * retryDelay_));
    }
    assign(isBackingUp_, false);
}

// Also used by start before any run exists. The stored copy is what restoreStoredState shows at
// the next launch.
void AutomaticBackupController::recordFailure(const AutomaticBackupFailure& failure) {
    const QString message = failure.message();
    assign(failureMessage_, std::optional<QString>(message));
    s_.defaults->set(QLatin1String(lastFailureKey), message);
    assign(isBackingUp_, false);
}

void AutomaticBackupController::noteCredential(const AutomaticBackupCredential& credential,
                                               const std::optional<QDateTime>& earlier) {
    // A new key has to be saved by the user again, even if an earlier one was. Without earlier
    // backups, a date already stored is left as it is.
    if (credential.isNew) {
        s_.defaults->set(QLatin1String(recoveryKeySavedKey), false);
        if (earlier) storeDate(keyReplacedAfterKey, *earlier);
    }
    // A key not yet acknowledged gets past this at each load, so it is disclosed again until the
    // user confirms it.
    if (s_.defaults->storedBoolean(QLatin1String(recoveryKeySavedKey)) == std::optional<bool>(true)) return;
    recoveryKey_ = SecureBytes(QByteArray(credential.key.view().constData(), credential.key.size()));
    assign(earlierKeyBackupsUntil_, storedDate(keyReplacedAfterKey));
    // While suppressed, the key waits in recoveryKey_ and setSuppressDisclosure(false) presents
    // it.
    assign(disclosurePresented_, !suppressDisclosure_);
    Q_EMIT changed();
}

// Ends the disclosure for good: the stored flag stops noteCredential from keeping a copy of this
// key at later loads, and the copy in memory is dropped.
void AutomaticBackupController::acknowledgeRecoveryKeySaved() {
    s_.defaults->set(QLatin1String(recoveryKeySavedKey), true);
    s_.defaults->removeObject(QLatin1String(keyReplacedAfterKey));
    const bool hadKey = recoveryKey_.has_value();
    recoveryKey_.reset();
    if (hadKey) Q_EMIT changed();
    assign(earlierKeyBackupsUntil_, std::optional<QDateTime>());
    assign(disclosurePresented_, false);
}

void AutomaticBackupController::setSuppressDisclosure(bool suppress) {
    if (suppress == suppressDisclosure_) return;
    assign(suppressDisclosure_, suppress);
    if (suppress)
        assign(disclosurePresented_, false);
    else if (recoveryKey_)
        assign(disclosurePresented_, true);
}

// Hiding the disclosure is not an acknowledgement: the key stays in recoveryKey_ and can be
// presented again.
void AutomaticBackupController::setRecoveryKeyDisclosurePresented(bool presented) {
    assign(disclosurePresented_, presented);
}

// Dismissing the notice starts no backup by itself; it lets the next hourly check through.
void AutomaticBackupController::setKeychainUpdateNoticePresented(bool presented) {
    assign(keychainNoticePresented_, presented);
}

void AutomaticBackupController::setMissingStoreNoticePresented(bool presented) {
    assign(missingNoticePresented_, presented && storeMissing_.has_value());
}

// storeMissing_ has to be reset before runBackup, which returns at once while it is set. The
// stored flag goes too, or the next launch would ask again.
void AutomaticBackupController::missingStoreSettled() {
    if (!storeMissing_) return;
    storeMissing_.reset();
    s_.defaults->removeObject(QLatin1String(storeMissingKey));
    assign(missingNoticePresented_, false);
    Q_EMIT changed();
    if (didStart_ && !isBackingUp_ && !keychainNoticePresented_) runBackup();
}

}  // namespace vantel
