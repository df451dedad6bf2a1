// The one place where the note of an email is loaded, saved, ticked and deleted, with
// its versions and attachments. Opening it creates, locks, checks, migrates and repairs
// the notes database; a store exists only when all of that succeeded.
//
// Synchronous and single-threaded: use one object from one thread at a time (the app
// hosts it in NoteStoreActor). Every write is one "BEGIN IMMEDIATE" transaction followed
// by a truncating checkpoint (skipped when a write changed nothing). Every operation
// throws NoteStoreError; SQLite failures arrive as `database` with SQLite's code and message.
#pragma once

#include "Notes/Database/Migration.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Database/WriteWatch.h"
#include "Notes/RecordLimits.h"
#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/Note.h"
#include "Notes/Stores/NoteAttachment.h"
#include "Notes/Stores/NoteChange.h"
#include "Notes/Stores/NoteRecord.h"
#include "Notes/Stores/NoteVersion.h"
#include "Support/Clock.h"
#include "Support/DatabaseFiles.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantel {

class NoteStore {
public:
    static constexpr qsizetype maxContentScalars = RecordLimits::noteContent.most;
    static constexpr std::int64_t versionInterval = 300000;  // ms between versions while editing
    static constexpr int keptVersions = 50;

    struct Options {
        std::vector<Migration> migrations = Migrations::all();
        std::optional<QString> backupDirectory;  // absent: "Backups" beside the file
        std::function<void()> identityRepairHook;
        std::chrono::milliseconds openLockTimeout{2000};
        SafetyCopies::CopyWrittenHook safetyCopyHook;
        const Clock* clock = &Clock::system();  // must outlive the store; callable from any thread
        // Leaves the checks whose cost grows with the store ("PRAGMA quick_check" and the
        // Message-ID repair) to verify() when the file is already at the current version,
        // so that opening does not keep the first window waiting. A file that must be
        // migrated is checked before it is migrated, as without this.
        bool verifyLater = false;
        // Runs first in the checks left for later, on their thread (tests).
        std::function<void()> laterChecksHook;
        // A file up to this size is quick-checked at every open, a larger one once a version.
        std::int64_t checkedAtEveryOpen = std::int64_t(64) << 20;
    };

    using AdoptableChanged = std::function<void(const QSet<QString>&)>;

    // Opens the database at `path` (creating folder and file). Throws NoteStoreError,
    // or an error of another kind unchanged (report that as cannotPrepareStorage).
    NoteStore(const QString& path, Options options);
    explicit NoteStore(const QString& path);
    ~NoteStore();
    NoteStore(const NoteStore&) = delete;
    NoteStore& operator=(const NoteStore&) = delete;

    // $XDG_DATA_HOME/Vantel/Notes/vantel.sqlite (the data folder created when missing). A
    // demo run passes its own file instead (the environment's databasePath).
    static QString defaultURL();

    const QString& path() const { return db_->path(); }

    // The checks the open left for later (Options::verifyLater), on a connection of their
    // own so that they run beside this store's calls. Any thread; stop() may come from
    // another one while run() works.
    // Which whole-file checks an open still owes: a large store's quick check and the
    // Message-ID repair run once per version (the store keeps a mark of each), a small
    // store's quick check at every open.
    struct DueChecks {
        bool file = true;
        bool repair = true;
        bool any() const { return file || repair; }
    };

    class LaterChecks {
    public:
        LaterChecks(QString path, Options options, DueChecks due);
        // True when they ran to the end; false when stop() ended them first (nothing is
        // known then). Throws the NoteStoreError the open would have thrown (corrupt, …).
        bool run();
        // Ends a run at its next step; it then returns false.
        void stop();

    private:
        bool isStopped();

        QString path_;
        Options options_;
        DueChecks due_;
        std::mutex mutex_;
        sqlite3* running_ = nullptr;  // the open connection, under mutex_
        bool stopped_ = false;
    };

    // Hands over the checks the open left for later; none when none were left.
    std::unique_ptr<LaterChecks> takeLaterChecks();

    // Runs the checks the open left for later here and now; does nothing when none were
    // left. Throws the NoteStoreError the open would have thrown (corrupt, …).
    void verify();

    std::optional<Note> note(const ResolvedIdentity& identity);
    Note save(const QString& content, const ResolvedIdentity& identity);
    // Read, change and save in one transaction; none (and nothing written) when `change`
    // gives none. The new text obeys save()'s rules.
    std::optional<Note> change(const ResolvedIdentity& identity, const NoteChange& change);
    std::optional<Note> tickTask(const QUuid& email, const QString& item, int occurrence);
    bool deleteNote(const ResolvedIdentity& identity);
    std::optional<NoteRecord> noteRecord(const QUuid& id);

    std::vector<NoteVersion> versions(const ResolvedIdentity& identity);
    // Keeps the stored text as a version now, whatever the interval rule (before a
    // restore replaces it); false without a note or when the newest version holds it.
    bool keepVersion(const ResolvedIdentity& identity);
    NoteAttachment addAttachment(const QString& name, const QString& type, const QByteArray& data,
                                 const ResolvedIdentity& identity);
    std::vector<NoteAttachment> attachments(const ResolvedIdentity& identity);
    std::optional<QByteArray> attachmentData(const QUuid& id);
    bool removeAttachment(const QUuid& id);

    std::int64_t deleteEverything();
    void setAdoptableAccounts(const QSet<QString>& accounts, AdoptableChanged onChange);
    QSet<QString> accountKeys();
    // This store's own connection, for watching what its calls wrote.
    sqlite3* connection() const { return db_->handle(); }

private:
    struct Reference {
        QString id;
        bool isFingerprint = false;
    };

    // Sets `verifyPending` when it left the checks to verify().
    // `later`: the checks left to verify().
    static std::unique_ptr<SQLiteDatabase> open(const QString& path, const Options& options,
                                                bool& verifyPending, DueChecks& later);

    std::optional<Reference> findReference(const ResolvedIdentity& identity);
    std::optional<Reference> find(const MessageIdentity& identity);
    QString createReference(const MessageIdentity& identity, std::int64_t now);
    // The reference a write stores under: found and upgraded, or created from the primary.
    QString referenceForWriting(const ResolvedIdentity& identity, std::int64_t now);
    bool upgradeIfNeeded(const Reference& reference, const MessageIdentity& identity);
    std::optional<Note> loadNote(const QString& referenceID);
    // The write of save(), inside the caller's transaction.
    Note writeContent(const QString& content, const ResolvedIdentity& identity);
    void recordVersion(const Note& note, const QString& referenceID, std::int64_t now);
    void adoptRestored(const MessageIdentity& identity);
    std::optional<Reference> resolveForReading(const ResolvedIdentity& identity);
    std::int64_t noteCount(const QString& referenceID);
    std::int64_t nowMilliseconds() const;

    bool verifyPending_ = false;  // set by open(), before db_
    DueChecks laterDue_;          // likewise
    const Clock* clock_;
    std::unique_ptr<SQLiteDatabase> db_;
    std::optional<Options> verifyOptions_;  // what verify() needs of the options
    // Keeps the application's own readers and writers of chosen files off this file.
    DatabaseFiles::Open openFile_;
    // Shares each commit's touched emails with the search copy on the organizer's connection.
    std::unique_ptr<WriteWatch> writes_;
    bool mergedFallback_ = false;
    QSet<QString> adoptable_;
    AdoptableChanged adoptableChanged_;
};

}  // namespace vantel
