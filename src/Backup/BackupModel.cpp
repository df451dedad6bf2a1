/*
 * Runs the backup window's exports and restores as coroutines that hand file and database work to
 * worker threads and come back to update the model's state. activity_ admits one operation at a
 * time, and an operation ends by setting an outcome and going back to idle. A restore passes
 * through several calls: chooseBackupToRestore() loads the file, unlockBackup() opens it if it is
 * sealed, stage() compares it with the live database, takeConfirmedRestore() hands it over once
 * and restore() writes it. Between these calls sealed_ goes with passphraseRequest_, and
 * validated_ with pendingRestore_.
 */
#include "Backup/BackupModel.h"

#include "Backup/MarkdownExportCommand.h"

#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/BackupCrypto.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupFileChoosing.h"
#include "Backup/BackupReader.h"
#include "Backup/BackupStatusStore.h"
#include "Backup/SecretBytes.h"
#include "Backup/SecureBytes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QFutureWatcher>

#include <coroutine>

#include <type_traits>

namespace vantel {

namespace {

// The end of one piece of background work: its value, its failure as the user sees it,
// or a stop asked for by the user.
template <typename T>
struct Attempt {
    // inBackground() sets one of the three for each run. Callers test `value` first; without a
    // value, a missing `error` means the work was cancelled, which is why they supply a fallback
    // error.
    std::optional<T> value;
    std::optional<BackupError> error;
    bool cancelled = false;
};

// Awaits a worker's future on the GUI thread. The future stays in the named object; the
// awaiter handed to co_await holds only a pointer to it, since g++ 12 copies awaiters and
// can destroy a temporary of the co_await expression twice.
template <typename T>
class Finished {
public:
    explicit Finished(QFuture<T> future) : future_(std::move(future)) {}
    // The awaiter points at future_, so the object must stay where it was built. inBackground()
    // can still return one, because the result is constructed directly in the caller's variable.
    Finished(const Finished&) = delete;
    Finished& operator=(const Finished&) = delete;

    struct Awaiter {
        QFuture<T>* future;
        // Work that is already done skips the suspension, and the coroutine carries on without a
        // trip through the event loop.
        bool await_ready() const { return future->isFinished(); }
        void await_suspend(std::coroutine_handle<> awaiting) {
            auto* watcher = new QFutureWatcher<T>();
            // The connection is made before setFuture(), so a future that finishes in between
            // still reports. With the watcher as context, the lambda runs on the thread that
            // awaited, which lets the coroutine touch the model after it resumes.
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, awaiting] {
                // The watcher has no parent and must delete itself. The deletion is deferred
                // because this code runs inside the watcher's own signal, and it is requested
                // first because resume() may run the coroutine to its end.
                watcher->deleteLater();
                awaiting.resume();
            });
            watcher->setFuture(*future);
        }
        // This copies the result out of the future, so large results are better returned behind a
        // shared pointer, as the loading and opening of backups do.
        T await_resume() { return future->result(); }
    };
    // The & lets only a named object be awaited: co_await directly on the result of inBackground()
    // does not compile.
    Awaiter operator co_await() & { return Awaiter{&future_}; }

private:
    QFuture<T> future_;
};

// The body runs on a pool thread and may outlive the model, so callers capture copies and shared
// pointers, not `this`. Exceptions are turned into an Attempt there, and awaiting the result does
// not throw them again.
template <typename Body>
Finished<Attempt<std::invoke_result_t<Body>>> inBackground(Body body) {
    using T = std::invoke_result_t<Body>;
    return Finished<Attempt<T>>(QtConcurrent::run([body = std::move(body)]() mutable {
        Attempt<T> attempt;
        try {
            attempt.value.emplace(body());
        } catch (const BackupCancelled&) {
            // This handler must come before the catch-all, or a stop the user asked for would be
            // shown as a failure.
            attempt.cancelled = true;
        } catch (...) {
            attempt.error = BackupError::from(std::current_exception());
        }
        return attempt;
    }));
}

// The zeros are the right answer when there is no database yet: stage() then returns them
// unchanged.
struct LiveCounts {
    std::int64_t notes = 0;
    BackupDatabase::ReplaceLosses losses;
};

// Zero takes the plural: counted(0, "list") gives "0 lists". Without a plural an "s" is added, so
// words such as "entry" or "status" must bring their own.
QString counted(std::int64_t count, const QString& singular, const QString& plural = {}) {
    if (count == 1) return QStringLiteral("1 ") + singular;
    return QString::number(count) + QLatin1Char(' ') +
           (plural.isEmpty() ? singular + QLatin1Char('s') : plural);
}

QString statusCount(std::int64_t count) {
    return counted(count, QStringLiteral("tracker status"), QStringLiteral("tracker statuses"));
}

QDateTime wallDate(const Clock& clock) {
    return QDateTime::fromMSecsSinceEpoch(clock.nowMilliseconds());
}

QString errorMessage(std::exception_ptr error) {
    return BackupError::from(std::move(error)).message();
}

}  // namespace

BackupModel::BackupModel(Configuration configuration, QObject* parent)
    : QObject(parent), c_(std::move(configuration)) {
    // These three are used without a test later on. The callbacks restoreBlocker,
    // onRestoreStarted, onRestoreFinished and onDataChanged may be left empty, as each is tested
    // before it is called.
    Q_ASSERT(c_.chooser && c_.status && c_.clock);
}

BackupModel::~BackupModel() {
    // The unlock worker shares ownership of the flag, so it can still read it after the model is
    // gone.
    if (unlockCancel_) unlockCancel_->store(true);
}

// As in the three setters below, the new value is stored before the signal goes out, so a handler
// reads the current state, and setting an equal value sends no signal.
void BackupModel::setActivity(Activity activity) {
    if (activity_ == activity) return;
    activity_ = activity;
    Q_EMIT activityChanged();
}

void BackupModel::setOutcome(std::optional<Outcome> outcome) {
    if (outcome_ == outcome) return;
    outcome_ = std::move(outcome);
    Q_EMIT outcomeChanged();
}

void BackupModel::setPendingRestore(std::optional<PendingRestore> pending) {
    if (pendingRestore_ == pending) return;
    pendingRestore_ = std::move(pending);
    Q_EMIT pendingRestoreChanged();
}

void BackupModel::setPassphraseRequest(std::optional<PassphraseRequest> request) {
    if (passphraseRequest_ == request) return;
    passphraseRequest_ = std::move(request);
    Q_EMIT passphraseRequestChanged();
}

// Only the outcome changes here; returning to idle is left to the calling operation.
void BackupModel::fail(const QString& title, const QString& detail) {
    setOutcome(Outcome{Outcome::Kind::failure, title, detail, std::nullopt});
}

// MARK: Exports

QCoro::Task<void> BackupModel::exportMarkdown() {
    if (activity_ != Activity::idle) co_return;
    setOutcome(std::nullopt);
    const auto folder = c_.chooser->chooseMarkdownFolder();
    if (!folder || activity_ != Activity::idle) co_return;
    // The model can be destroyed while the coroutine is suspended. After each co_await, `self`
    // must be tested before any member is touched, here and in the other operations.
    QPointer<BackupModel> self(this);
    setActivity(Activity::exportingMarkdown);
    QString database;
    try {
        database = c_.databasePath();
    } catch (...) {
        fail(QString::fromLatin1(MarkdownExportCommand::failedTitle), errorMessage(std::current_exception()));
        setActivity(Activity::idle);
        co_return;
    }
    // The task is held in a named variable before it is awaited, which keeps a temporary out of
    // the co_await expression, as the note on Finished explains.
    auto exporting = MarkdownExportCommand::run(database, *folder, wallDate(*c_.clock));
    const MarkdownExportCommand::Outcome done = co_await std::move(exporting);
    if (!self) co_return;
    // The outcome is set before the activity, so whoever reacts to the return to idle already
    // finds the result.
    setOutcome(Outcome{done.succeeded ? Outcome::Kind::success : Outcome::Kind::failure, done.title,
                       done.detail, done.revealPath});
    setActivity(Activity::idle);
}

QCoro::Task<void> BackupModel::exportBackup() {
    if (activity_ != Activity::idle) co_return;
    setOutcome(std::nullopt);
    // The time is taken once, before the panel opens, and serves both the suggested name and the
    // export itself. An export started just before midnight keeps one day in both, however long
    // the panel stays open.
    const QDateTime exportedAt = wallDate(*c_.clock);
    const auto destination = c_.chooser->chooseBackupDestination(
        QStringLiteral("Vantel-Backup-") + BackupExporter::dayStamp(exportedAt) + QStringLiteral(".json"));
    // The panel runs its own event loop; whatever started meanwhile goes first.
    if (!destination || activity_ != Activity::idle) co_return;
    QPointer<BackupModel> self(this);
    setActivity(Activity::exportingBackup);
    auto exporting = exportTo(*destination, exportedAt, nullptr);
    co_await std::move(exporting);
    if (self) setActivity(Activity::idle);
}

QCoro::Task<void> BackupModel::exportEncryptedBackup(QString passphrase, QString confirmation) {
    if (activity_ != Activity::idle) co_return;
    setOutcome(std::nullopt);
    // The passphrase is checked before the panel opens, so the user is not asked for a destination
    // that could not be used.
    if (const auto problem = BackupPassphrasePolicy::problem(passphrase, confirmation)) {
        fail(QStringLiteral("Backup not exported"), BackupPassphrasePolicy::message(*problem));
        co_return;
    }
    // From here on `secret` carries the passphrase in this function and is shared with the worker;
    // both strings are cleared before the panel opens. Cancelling the panel releases it as well.
    auto secret = std::make_shared<SecretBytes>(passphrase);
    passphrase.clear();
    confirmation.clear();
    const QDateTime exportedAt = wallDate(*c_.clock);
    const auto destination = c_.chooser->chooseEncryptedBackupDestination(
        QStringLiteral("Vantel-Backup-") + BackupExporter::dayStamp(exportedAt) +
        QStringLiteral(".tobrenzbackup"));
    if (!destination || activity_ != Activity::idle) co_return;
    QPointer<BackupModel> self(this);
    setActivity(Activity::exportingBackup);
    auto exporting = exportTo(*destination, exportedAt, secret);
    co_await std::move(exporting);
    if (self) setActivity(Activity::idle);
    secret.reset();  // the last holder wipes it
}

// A null `secret` means a plain backup. The caller must already have set the activity and has to
// reset it; this function only does the export and sets the outcome.
QCoro::Task<void> BackupModel::exportTo(QString destination, QDateTime exportedAt,
                                        std::shared_ptr<SecretBytes> secret) {
    const QString failed = QStringLiteral("Backup not exported");
    QString database;
    try {
        database = c_.databasePath();
    } catch (...) {
        fail(failed, errorMessage(std::current_exception()));
        co_return;
    }
    QPointer<BackupModel> self(this);
    auto writing = inBackground([database, destination, version = c_.appVersion, exportedAt,
                                 limits = c_.limits, parameters = c_.envelopeParameters, secret] {
        std::optional<BackupExporter::Encryption> encryption;
        if (secret) {
            encryption = BackupExporter::Encryption{};
            // The exporter gets a bare pointer. It stays valid because the lambda holds its own
            // shared pointer for the whole call, even if the model is destroyed meanwhile.
            encryption->passphrase = secret.get();
            encryption->parameters = parameters;
        }
        return BackupExporter::exportBackup(database, destination, version, exportedAt, limits, encryption);
    });
    const auto written = co_await writing;
    if (!self) co_return;
    if (!written.value) {
        fail(failed, written.error ? written.error->message()
                                   : BackupError(BackupError::Case::cannotWrite).message());
        co_return;
    }
    // Only a finished export is recorded, with the time the exporter reports, so a failed one
    // leaves the last recorded backup as it was.
    c_.status->recordExport(written.value->exportedAt);
    // Each part ends with a space because another sentence always follows: first the records left
    // out, if there are some, then the one on encryption.
    QString saved = noteCount(written.value->noteCount) + QStringLiteral(" saved to ") +
                    QFileInfo(destination).fileName() + QStringLiteral(". ");
    if (!written.value->leftOut.isEmpty()) saved += written.value->leftOut + QLatin1Char(' ');
    if (secret)
        setOutcome(
            Outcome{Outcome::Kind::success, QStringLiteral("Backup exported with a passphrase"),
                    saved + QStringLiteral("The file is encrypted with your passphrase. If you lose the "
                                           "passphrase, no one can open this backup, including us."),
                    std::nullopt});
    else
        setOutcome(Outcome{Outcome::Kind::success, QStringLiteral("Backup exported"),
                           saved + QStringLiteral("The file is readable plain text, not encrypted."),
                           std::nullopt});
}

// MARK: Restore

QCoro::Task<void> BackupModel::chooseBackupToRestore(std::optional<QString> given) {
    if (activity_ != Activity::idle) co_return;
    setOutcome(std::nullopt);
    // Whatever an earlier choice left behind is dropped before a new file is read. Otherwise a
    // failure below could leave the previous backup ready to be confirmed.
    setPendingRestore(std::nullopt);
    validated_.reset();
    setPassphraseRequest(std::nullopt);
    sealed_.reset();
    // The blocker is asked before the panel opens, and restore() asks again, since the answer may
    // change while the user reads the preview.
    if (const auto reason = c_.restoreBlocker ? c_.restoreBlocker() : std::nullopt) {
        fail(QStringLiteral("Restore not started"), *reason);
        co_return;
    }
    const auto path = given ? given : c_.chooser->chooseBackupToRestore();
    if (!path || activity_ != Activity::idle) co_return;
    QPointer<BackupModel> self(this);
    setActivity(Activity::inspecting);
    const QString fileName = QFileInfo(*path).fileName();
    auto loading = inBackground([path = *path, limits = c_.limits] {
        return std::make_shared<BackupReader::LoadedBackup>(BackupReader::load(path, limits));
    });
    const auto loaded = co_await loading;
    if (!self) co_return;
    std::optional<BackupError> error = loaded.error;
    if (loaded.value) {
        BackupReader::LoadedBackup& file = **loaded.value;
        if (file.encrypted) {
            // The sealed file is kept for unlockBackup(), and the fresh id lets that call tell its
            // own request from a later one. The activity still returns to idle below, which
            // unlockBackup() needs in order to start.
            sealed_ = std::make_shared<const BackupReader::SealedFile>(std::move(*file.encrypted));
            setPassphraseRequest(PassphraseRequest{QUuid::createUuid(), fileName, std::nullopt});
        } else {
            auto backup = std::make_shared<const ValidatedBackup>(std::move(file.plaintext));
            auto staging = stage(std::move(backup), fileName, false);
            const std::optional<BackupError> staged = co_await std::move(staging);
            // An empty result means either success or a model destroyed during staging, so `self`
            // is tested again right after.
            if (staged) error = *staged;
            if (!self) co_return;
        }
    }
    if (error) fail(QStringLiteral("This file was not restored"), error->message() + notesUnchanged);
    setActivity(Activity::idle);
}

// Prepares the preview and returns the error, if there is one, without showing it; the caller adds
// the title. validated_ and pendingRestore_ are changed only on success.
QCoro::Task<std::optional<BackupError>> BackupModel::stage(std::shared_ptr<const ValidatedBackup> backup,
                                                           QString fileName, bool encrypted) {
    QString database;
    try {
        database = c_.databasePath();
    } catch (...) {
        co_return BackupError::from(std::current_exception());
    }
    QPointer<BackupModel> self(this);
    auto counting = inBackground([database, backup] {
        LiveCounts counts;
        try {
            counts.notes = BackupDatabase::noteCount(database);
        } catch (const BackupError& error) {
            // A missing database is the normal case for a first restore and counts as empty. Other
            // errors are thrown on and end the staging, as the losses would be unknown.
            if (error.kind() != BackupError::Case::noDatabase) throw;
            return counts;  // nothing there yet: nothing to lose either
        }
        counts.losses = BackupDatabase::replaceLosses(*backup, database);
        return counts;
    });
    const auto live = co_await counting;
    if (!self) co_return std::nullopt;
    if (!live.value) co_return live.error.value_or(BackupError(BackupError::Case::cannotRead));
    PendingRestore pending;
    pending.fileName = fileName;
    pending.exportedAt = backup->exportedAt;
    pending.appVersion = QString::fromStdString(backup->appVersion);
    pending.noteCount = static_cast<std::int64_t>(backup->notes.size());
    pending.accountCount = backup->accountCount();
    // One reference without an account is enough to set the flag.
    for (const BackupReference& reference : backup->references)
        if (!reference.accountKey) pending.hasUnscopedNotes = true;
    pending.liveNoteCount = live.value->notes;
    pending.hasOrganiserData = backup->isFormat2;
    pending.hasFollowUpsViewsAndTemplates = backup->isFormat3;
    pending.isEncrypted = encrypted;
    pending.integrityVerified = backup->integrityVerified;
    pending.hasThreads = backup->isFormat4;
    pending.hasApplications = backup->isFormat5;
    pending.replaceLosses = live.value->losses;
    // The backup is stored before the preview is announced, so a handler that confirms at once
    // finds it. The fields above are read first because this line moves the pointer away.
    validated_ = std::move(backup);
    setPendingRestore(std::move(pending));
    co_return std::nullopt;
}

QCoro::Task<void> BackupModel::unlockBackup(QString passphrase) {
    if (activity_ != Activity::idle) co_return;
    if (!passphraseRequest_ || !sealed_) co_return;
    PassphraseRequest request = *passphraseRequest_;
    // A second owner keeps the sealed file alive for the worker when cancelUnlock() drops sealed_
    // during the attempt.
    const std::shared_ptr<const BackupReader::SealedFile> sealed = sealed_;
    // Clearing the old problem first makes a second wrong passphrase visible: setting the same
    // request again would otherwise count as no change and send no signal.
    request.problem.reset();
    setPassphraseRequest(request);
    if (passphrase.isEmpty()) {
        request.problem = wrongPassphraseProblem;
        setPassphraseRequest(request);
        co_return;
    }
    // The typed text, then (when it reads as one and is written differently) the
    // recovery key it stands for: automatic backups are sealed with the key's 52 symbols.
    auto typed = std::make_shared<SecretBytes>(passphrase);
    std::shared_ptr<SecretBytes> asKey;
    if (const auto key = AutomaticBackupRecoveryKey::canonical(passphrase); key && *key != passphrase)
        asKey = std::make_shared<SecretBytes>(*key);
    passphrase.clear();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    unlockCancel_ = cancel;
    QPointer<BackupModel> self(this);
    setActivity(Activity::unlocking);
    // The file is read again for each try, a chunk at a time: it is never held whole.
    const auto openWith = [sealed, limits = c_.limits, cancel](const SecretBytes& secret) {
        return std::make_shared<const ValidatedBackup>(
            BackupReader::open(*sealed, secret, limits, cancel.get()));
    };
    auto opening = inBackground([openWith, typed, asKey] {
        try {
            return openWith(*typed);
        } catch (const BackupError& error) {
            // Only a wrong passphrase leads to the second try, and only if the text also reads as
            // a key. Other errors, which another secret would not cure, end the attempt here.
            if (error.kind() != BackupError::Case::wrongPassphrase || !asKey) throw;
        }
        return openWith(*asKey);
    });
    auto opened = co_await opening;
    typed.reset();
    asKey.reset();
    if (!self) co_return;
    if (unlockCancel_ == cancel) unlockCancel_.reset();
    // cancelUnlock() clears the request while the worker runs, so the ids no longer match and the
    // result is ignored. Even a backup that opened just before the stop took effect is then not
    // staged.
    const bool current = passphraseRequest_ && passphraseRequest_->id == request.id;
    if (current && !opened.cancelled) {
        if (opened.value) {
            setPassphraseRequest(std::nullopt);
            sealed_.reset();
            auto staging = stage(*opened.value, request.fileName, true);
            const auto error = co_await std::move(staging);
            if (!self) co_return;
            if (error) fail(QStringLiteral("This file was not restored"), error->message() + notesUnchanged);
        } else if (opened.error && opened.error->kind() == BackupError::Case::wrongPassphrase) {
            // The request and sealed_ stay, so the user can type again without choosing the file
            // anew. Other failures, in the branch below, drop both.
            request.problem = wrongPassphraseProblem;
            setPassphraseRequest(request);
        } else {
            setPassphraseRequest(std::nullopt);
            sealed_.reset();
            fail(
                QStringLiteral("This file was not restored"),
                opened.error.value_or(BackupError(BackupError::Case::cannotRead)).message() + notesUnchanged);
        }
    }
    setActivity(Activity::idle);
}

// The activity is left alone: unlockBackup() sets it to idle once the worker has ended, and until
// then no other operation can start.
void BackupModel::cancelUnlock() {
    if (unlockCancel_) unlockCancel_->store(true);
    setPassphraseRequest(std::nullopt);
    sealed_.reset();
}

void BackupModel::cancelPendingRestore() {
    setPendingRestore(std::nullopt);
    validated_.reset();
    setPassphraseRequest(std::nullopt);
    sealed_.reset();
}

// Hands the backup over once. Both parts are copied out before they are cleared, so a second call,
// such as a double click, gets nothing.
std::optional<BackupModel::ConfirmedRestore> BackupModel::takeConfirmedRestore() {
    if (activity_ != Activity::idle || !validated_ || !pendingRestore_) return std::nullopt;
    ConfirmedRestore confirmed{validated_, *pendingRestore_};
    setPendingRestore(std::nullopt);
    validated_.reset();
    return confirmed;
}

QCoro::Task<void> BackupModel::restore(ConfirmedRestore confirmed, RestoreMode mode) {
    if (activity_ != Activity::idle || !confirmed.backup) co_return;
    if (const auto reason = c_.restoreBlocker ? c_.restoreBlocker() : std::nullopt) {
        fail(QStringLiteral("Restore not started"), *reason);
        co_return;
    }
    const QString failed = QStringLiteral("Backup not restored");
    // This lambda uses the model directly, so after the co_await it may be called only once `self`
    // has been tested.
    const auto finished = [this](bool succeeded) {
        if (c_.onRestoreFinished) c_.onRestoreFinished(succeeded);
    };
    setActivity(Activity::restoring);
    if (c_.onRestoreStarted) c_.onRestoreStarted();
    QString database;
    // When the path cannot be found, the restore is skipped but control still reaches the single
    // return to idle at the end.
    bool located = false;
    try {
        database = c_.databasePath();
        located = true;
    } catch (...) {
        fail(failed, errorMessage(std::current_exception()));
        finished(false);
    }
    if (located) {
        QPointer<BackupModel> self(this);
        // The safety copy is named after the moment the restore started.
        const Clock::WallTime restoreTime = c_.clock->now();
        auto restoring = inBackground([backup = confirmed.backup, mode, database, restoreTime] {
            // The worker gets a clock fixed at the start time, so it does not read the model's
            // clock from another thread.
            const ManualClock clock(restoreTime);
            return BackupDatabase::restore(*backup, mode, database, std::nullopt, clock);
        });
        const auto result = co_await restoring;
        if (!self) co_return;
        if (result.value) {
            // The rest of the application is told of the new data first, then the outcome is set,
            // and onRestoreFinished comes last.
            if (c_.onDataChanged) c_.onDataChanged();
            setOutcome(Outcome{Outcome::Kind::success, QStringLiteral("Backup restored"),
                               summary(*result.value, mode, confirmed.pending.isEncrypted), std::nullopt});
            finished(true);
        } else {
            fail(failed, result.error.value_or(BackupError(BackupError::Case::restoreFailed)).message());
            finished(false);
        }
    }
    setActivity(Activity::idle);
}

// MARK: Wording

QString BackupModel::noteCount(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 note") : QString::number(count) + QStringLiteral(" notes");
}

QString BackupModel::summary(const RestoreResult& r, RestoreMode mode, bool fromEncryptedBackup) {
    QStringList sentences;
    if (mode == RestoreMode::replaceAll) {
        sentences << noteCount(r.removed) + QStringLiteral(" removed, ") + noteCount(r.added) +
                         QStringLiteral(" restored.");
        // A backup without lists and tags does not empty the user's own. Only the links of
        // replaced notes go, and the sentence counts both sides.
        if (r.organiserKept)
            sentences << QStringLiteral("This backup has no lists or tags, so your ") +
                             counted(r.chainsKept, QStringLiteral("list")) + QStringLiteral(" and ") +
                             counted(r.tagsKept, QStringLiteral("tag")) + QStringLiteral(" were kept. ") +
                             QStringLiteral("Tags and tracker status on the notes that were replaced (") +
                             counted(r.tagLinksRemoved, QStringLiteral("tag assignment")) +
                             QStringLiteral(", ") + statusCount(r.statusRemoved) +
                             QStringLiteral(") were removed with them.");
        else
            sentences << QStringLiteral("Lists, tags and tracker status were replaced with the backup's (") +
                             counted(r.chainsAdded, QStringLiteral("list")) + QStringLiteral(", ") +
                             counted(r.tagsAdded, QStringLiteral("tag")) + QStringLiteral(").");
        // If the backup can hold reminders, views and templates but brings none, the sum is 0 and
        // no sentence is added.
        if (r.format3Kept)
            sentences << QStringLiteral("This backup has no reminders, saved views or templates, so your ") +
                             counted(r.savedViewsKept, QStringLiteral("saved view")) +
                             QStringLiteral(" and ") + counted(r.templatesKept, QStringLiteral("template")) +
                             QStringLiteral(" were kept; ") +
                             counted(r.remindersRemoved, QStringLiteral("reminder")) +
                             QStringLiteral(" on the replaced notes were removed with them.");
        else if (r.remindersAdded + r.savedViewsAdded + r.templatesAdded >= 1)
            sentences << QStringLiteral(
                             "Reminders, saved views and templates were replaced with the backup's (") +
                             counted(r.remindersAdded, QStringLiteral("reminder")) + QStringLiteral(", ") +
                             counted(r.savedViewsAdded, QStringLiteral("saved view")) + QStringLiteral(", ") +
                             counted(r.templatesAdded, QStringLiteral("template")) + QStringLiteral(").");
    } else {
        // With 3 added, 1 updated, 0 kept and 2 the same, this reads "3 notes added, 1 note
        // updated from the backup, 0 notes kept because yours was newer, 2 notes already the
        // same." The last part is left out at 0.
        sentences << noteCount(r.added) + QStringLiteral(" added, ") + noteCount(r.updated) +
                         QStringLiteral(" updated from the backup, ") + noteCount(r.keptExisting) +
                         QStringLiteral(" kept because yours was newer") +
                         (r.alreadySame > 0 ? QStringLiteral(", ") + noteCount(r.alreadySame) +
                                                  QStringLiteral(" already the same.")
                                            : QStringLiteral("."));
        QStringList added;
        if (r.remindersAdded >= 1) added << counted(r.remindersAdded, QStringLiteral("reminder"));
        if (r.savedViewsAdded >= 1) added << counted(r.savedViewsAdded, QStringLiteral("saved view"));
        if (r.templatesAdded >= 1) added << counted(r.templatesAdded, QStringLiteral("template"));
        if (!added.isEmpty()) sentences << added.join(QStringLiteral(", ")) + QStringLiteral(" added.");
    }
    sentences
        << noteCount(r.notesAfter) +
               QStringLiteral(
                   " now. Your notes as they were before are in Vantel\u2019s Notes folder, Backups, ") +
               r.safetyCopyName + QStringLiteral(".");
    // Someone who restores an encrypted backup may expect the safety copy to be encrypted too, so
    // the summary says that it is not.
    if (fromEncryptedBackup)
        sentences << QStringLiteral(
            "That copy is not encrypted, so anyone who can open it can read those notes.");
    return sentences.join(QLatin1Char(' '));
}

std::optional<QString> BackupModel::replaceWarning(const BackupDatabase::ReplaceLosses& l) {
    struct Phrase {
        std::int64_t count;
        const char* singular;
        const char* plural;
    };
    const Phrase phrases[] = {
        {l.notesChangedSinceBackup, "note changed since the backup", "notes changed since the backup"},
        {l.companies, "company", "companies"},
        {l.items, "tracker item", "tracker items"},
        {l.customTrackers, "tracker", "trackers"},
        {l.sharedTrackers, "shared tracker made personal", "shared trackers made personal"},
        {l.trackerFields, "tracker field", "tracker fields"},
        {l.fieldValues, "field value", "field values"},
        {l.checklistEntries, "checklist entry", "checklist entries"},
        {l.itemEvents, "item history entry", "item history entries"},
        {l.noteTags, "tag assignment", "tag assignments"},
        {l.noteStatuses, "tracker status", "tracker statuses"},
        {l.followUpReminders, "follow-up reminder", "follow-up reminders"},
        {l.emailTags, "email tag", "email tags"},
        {l.emailStatuses, "email status", "email statuses"},
        {l.emailReminders, "email reminder", "email reminders"},
        {l.emailPins, "pin", "pins"},
        {l.noteVersions, "note version", "note versions"},
        {l.attachments, "attachment", "attachments"},
        {l.emailViews, "recently viewed email", "recently viewed emails"},
        {l.personCards, "sender card", "sender cards"},
    };
    QStringList parts;
    // Only counts above zero are named, in the table's order. One company and three tag
    // assignments give "1 company, 3 tag assignments"; with all counts at zero there is no warning
    // at all.
    for (const Phrase& phrase : phrases)
        if (phrase.count > 0)
            parts << counted(phrase.count, QString::fromLatin1(phrase.singular),
                             QString::fromLatin1(phrase.plural));
    if (parts.isEmpty()) return std::nullopt;
    return QStringLiteral("Replacing also removes what this backup cannot bring back: ") +
           parts.join(QStringLiteral(", ")) + QStringLiteral(".");
}

QString BackupModel::currentAppVersion() {
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version set reports "dev", so the text is not empty.
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

}  // namespace vantel
