// The backup window's model: manual backups (plain or sealed with a passphrase) and the
// restore road (choose a file, unlock it, look at its summary, merge or replace). One
// operation runs at a time: every operation returns at once, changing nothing, unless
// the activity is idle. File, database and key-derivation work runs on worker threads
// with copies of what it needs; only the results are applied here.
//
// Each observed value signals only when it really changed. A typed secret lives in
// SecretBytes while in use and is wiped when the operation ends; it is never logged.
//
// Main thread only. The configuration's chooser and status store outlive the model.
#pragma once

#include "Backup/BackupDatabase.h"
#include "Backup/BackupDocument.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupError.h"
#include "Backup/BackupReader.h"
#include "Backup/RestoreMode.h"
#include "Backup/RestoreResult.h"
#include "Support/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class BackupFileChoosing;
class BackupStatusStore;
class SecretBytes;
struct ValidatedBackup;

class BackupModel final : public QObject {
    Q_OBJECT
public:
    enum class Activity { idle, exportingBackup, inspecting, unlocking, restoring, exportingMarkdown };

    struct Outcome {
        enum class Kind { success, failure };
        Kind kind = Kind::success;
        QString title;
        std::optional<QString> detail;
        std::optional<QString> revealPath;  // a file or folder the user may show
        bool operator==(const Outcome&) const = default;
    };

    // What the restore-choice sheet explains about a checked backup.
    struct PendingRestore {
        QString fileName;
        QDateTime exportedAt;
        QString appVersion;
        std::int64_t noteCount = 0;
        std::int64_t accountCount = 0;
        bool hasUnscopedNotes = false;
        std::int64_t liveNoteCount = 0;  // 0 when there is no database yet
        bool hasOrganiserData = false;
        bool hasFollowUpsViewsAndTemplates = false;
        bool isEncrypted = false;
        bool integrityVerified = false;
        bool hasThreads = false;
        bool hasApplications = false;
        // What replacing with this backup would remove for good, counted when it was checked.
        BackupDatabase::ReplaceLosses replaceLosses;
        bool operator==(const PendingRestore&) const = default;
    };

    struct PassphraseRequest {
        QUuid id;  // new for every encrypted file chosen
        QString fileName;
        std::optional<QString> problem;
        bool operator==(const PassphraseRequest&) const = default;
    };

    struct ConfirmedRestore {
        std::shared_ptr<const ValidatedBackup> backup;
        PendingRestore pending;
    };

    struct Configuration {
        // The live database file, asked anew by every operation; may throw.
        std::function<QString()> databasePath;
        BackupFileChoosing* chooser = nullptr;
        BackupStatusStore* status = nullptr;
        QString appVersion;
        const Clock* clock = &Clock::system();
        // A text refuses a restore now and is shown as the reason.
        std::function<std::optional<QString>()> restoreBlocker;
        std::function<void()> onDataChanged;
        std::function<void()> onRestoreStarted;
        std::function<void(bool succeeded)> onRestoreFinished;
        BackupLimits limits;
        BackupEnvelope::Parameters envelopeParameters{BackupEnvelope::standardIterations,
                                                      BackupEnvelope::standardChunkSizeLog2};
    };

    static inline const QString wrongPassphraseProblem =
        QStringLiteral("The passphrase is wrong, or the start of the file is damaged.");
    static inline const QString notesUnchanged = QStringLiteral(" Your notes were not changed.");

    explicit BackupModel(Configuration configuration, QObject* parent = nullptr);
    ~BackupModel() override;

    Activity activity() const { return activity_; }
    const std::optional<Outcome>& outcome() const { return outcome_; }
    const std::optional<PendingRestore>& pendingRestore() const { return pendingRestore_; }
    const std::optional<PassphraseRequest>& passphraseRequest() const { return passphraseRequest_; }
    bool hasValidated() const { return validated_ != nullptr; }
    bool hasSealed() const { return sealed_ != nullptr; }
    BackupStatusStore& status() const { return *c_.status; }

    void setOutcome(std::optional<Outcome> outcome);
    void setPendingRestore(std::optional<PendingRestore> pending);
    void setPassphraseRequest(std::optional<PassphraseRequest> request);
    void clearValidated() { validated_.reset(); }
    void clearSealed() { sealed_.reset(); }

    QCoro::Task<void> exportBackup();
    QCoro::Task<void> exportEncryptedBackup(QString passphrase, QString confirmation);
    // Every note and template as Markdown files in a new folder inside a chosen one.
    QCoro::Task<void> exportMarkdown();
    // The restore road from the file the user chooses, or from `given` (the newest automatic
    // backup, offered when the notes file went missing) without asking.
    QCoro::Task<void> chooseBackupToRestore(std::optional<QString> given = std::nullopt);
    QCoro::Task<void> unlockBackup(QString passphrase);
    // The unlock sheet's Cancel: forgets the request and the sealed file and stops a
    // running key derivation at its next check (a file may ask for 100,000,000 rounds).
    void cancelUnlock();
    // The restore-choice sheet's Cancel.
    void cancelPendingRestore();
    std::optional<ConfirmedRestore> takeConfirmedRestore();
    QCoro::Task<void> restore(ConfirmedRestore confirmed, RestoreMode mode);

    // The detail of "Backup restored".
    static QString summary(const RestoreResult& result, RestoreMode mode, bool fromEncryptedBackup);
    // "1 note", "0 notes", "2 notes".
    static QString noteCount(std::int64_t count);
    // The warning shown before a replace that removes data the backup cannot bring back;
    // none when nothing would be lost.
    static std::optional<QString> replaceWarning(const BackupDatabase::ReplaceLosses& losses);
    // The application's version, else "dev".
    static QString currentAppVersion();

Q_SIGNALS:
    void activityChanged();
    void outcomeChanged();
    void pendingRestoreChanged();
    void passphraseRequestChanged();

private:
    void setActivity(Activity activity);
    void fail(const QString& title, const QString& detail);
    // Counts the live notes and what a replace would lose, then publishes the summary.
    QCoro::Task<std::optional<BackupError>> stage(std::shared_ptr<const ValidatedBackup> backup,
                                                  QString fileName, bool encrypted);
    QCoro::Task<void> exportTo(QString destination, QDateTime exportedAt,
                               std::shared_ptr<SecretBytes> secret);

    Configuration c_;
    Activity activity_ = Activity::idle;
    std::optional<Outcome> outcome_;
    std::optional<PendingRestore> pendingRestore_;
    std::optional<PassphraseRequest> passphraseRequest_;
    std::shared_ptr<const ValidatedBackup> validated_;
    std::shared_ptr<const BackupReader::SealedFile> sealed_;  // read again when the key is given
    std::shared_ptr<std::atomic<bool>> unlockCancel_;
};

}  // namespace vantel
