/*
 * Keeps notes, their versions and attachments in one SQLite file, tied to rows of
 * email_references. Opening takes a lock, then checks, migrates and repairs the file, or leaves
 * the checks to a LaterChecks with its own connection. Operations that take an identity resolve it
 * to a reference row, which can merge the fallback's row into the primary's, so even reading may
 * write and needs a transaction. mergedFallback_ carries the news of such a move out of the
 * transaction, so that a checkpoint can follow once it has ended.
 */
#include "Notes/Stores/NoteStore.h"

#include "Markdown/Checklist.h"
#include "Notes/Database/MigrationError.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/OpenLock.h"
#include "Notes/Database/WriteTransaction.h"
#include "Notes/Stores/MessageIDRepair.h"
#include "Notes/Stores/NoteAttachmentLimits.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Notes/Stores/NoteVersionRows.h"
#include "Support/PrivateFiles.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace vantel {

namespace {

using Row = SQLiteDatabase::Row;

// Any SQLite failure leaves an operation as `database` with the same code and message.
template <typename Body>
auto mapped(Body&& body) -> decltype(body()) {
    // Only SQLiteError is translated; a NoteStoreError thrown inside the body passes through as it
    // is.
    try {
        return body();
    } catch (const SQLiteError& error) {
        throw NoteStoreError::database(error.code(), error.message());
    }
}

// Rounds to the nearest millisecond, halves away from zero. Division cuts towards zero and the
// rest keeps the sign of the time, so times before the epoch need their own branch: 1,500,000 ns
// gives 2, -1,500,000 ns gives -2.
std::int64_t milliseconds(Clock::WallTime time) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const std::int64_t whole = nanoseconds / 1'000'000;
    const std::int64_t rest = nanoseconds % 1'000'000;
    if (rest >= 500'000) return whole + 1;
    if (rest <= -500'000) return whole - 1;
    return whole;
}

Clock::WallTime wallTime(std::int64_t ms) {
    return wallTimeClampedOfMilliseconds(ms);
}

// A missing or unreadable id gets a random one, so the row can still be shown. That id is new at
// each read and cannot be used to look the row up again.
QUuid uuidOrFresh(const std::optional<QString>& text) {
    if (text) {
        if (auto id = parseUUID(*text)) return *id;
    }
    return QUuid::createUuid();
}

// A text whose first UTF-8 byte is 0 would be cut to nothing as text; it goes in as bytes.
SQLValue contentValue(const QString& text) {
    if (!text.isEmpty() && text.at(0).unicode() == 0) return SQLValue::blob(text.toUtf8());
    return SQLValue::text(text);
}

QString sqlID(const QUuid& id) {
    return uuidString(id);
}

// id, content, created, updated, account_key, message_id, fallback_fingerprint from `first`.
Note noteFromRow(const Row& row, int first) {
    // The seven columns must be selected in exactly this order. loadNote starts at 0, noteRecord
    // at 1 because the row id comes first there. A missing text reads as empty, a missing time as
    // 0.
    return Note{uuidOrFresh(row.text(first)),
                MessageIdentity::fromStorage(row.text(first + 4), row.text(first + 5), row.text(first + 6)),
                row.text(first + 1).value_or(QString()), wallTime(row.int64(first + 2).value_or(0)),
                wallTime(row.int64(first + 3).value_or(0))};
}

// Tabs and line breaks are below 32 and so are refused too; a part that is absent passes.
void requireCleanText(const std::optional<QString>& text) {
    if (!text) return;
    for (char32_t scalar : Text::scalars(*text))
        if (scalar < 32 || scalar == 127) throw NoteStoreError::controlCharacterInIdentity();
}

void requireCleanIdentity(const ResolvedIdentity& identity) {
    // The second entry is null when the identity has no fallback, so one loop serves both cases.
    for (const MessageIdentity* part :
         {&identity.primary, identity.fallback ? &*identity.fallback : nullptr}) {
        if (!part) continue;
        requireCleanText(part->account());
        requireCleanText(part->messageID());
        requireCleanText(part->digest());
    }
}

void prepareDirectory(const QString& folder) {
    try {
        ensurePrivateFolder(folder);
    } catch (const FileError&) {
        throw NoteStoreError::cannotPrepareStorage();
    }
}

// The file and whichever of its companions exist end owner-read-write, whatever the umask.
// By path: a descriptor of ours on SQLite's files would drop its locks when closed.
void tightenFiles(const QString& path) {
    // The main file has to exist here, as a failed chmod ends the opening. That is why open asks
    // for the file first and calls this again once SQLite has made it.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) throw NoteStoreError::cannotPrepareStorage();
    for (const QString& suffix : SafetyCopies::companionSuffixes()) {
        const QByteArray companion = QFile::encodeName(path + suffix);
        // A companion that does not exist is no failure; any other error is.
        if (::chmod(companion.constData(), 0600) != 0 && errno != ENOENT)
            throw NoteStoreError::cannotPrepareStorage();
    }
}

NoteStoreError openingError(const MigrationError& error) {
    using Case = MigrationError::Case;
    switch (error.which()) {
        // These three keep the version of the migration they concern, so the caller can name it.
        case Case::verificationFailed:
        case Case::preMigrationBackupUnverified:
        case Case::failed:
            return NoteStoreError::migrationFailed(error.version());
        case Case::unsupportedFutureSchema:
            return NoteStoreError::unsupportedFutureSchema(error.found(), error.supported());
        case Case::preMigrationBackupFailed:
        case Case::invalidMigrationList:
            break;
    }
    // Reached by the two cases that break out above, which are reported without a version.
    return NoteStoreError::cannotPrepareStorage();
}

// Exactly one row reading "ok", or the file is corrupt.
void quickCheck(SQLiteDatabase& db) {
    // The check reads every page of the file once. Through the connection's large cache each
    // page would be a new allocation (half the check's time at 50,000 emails), holding the
    // allocator's lock against the first window built beside it; a small cache reuses its pages.
    const std::int64_t cacheSize = db.scalarInt(QStringLiteral("PRAGMA cache_size")).value_or(-2000);
    // A negative size counts KiB and a positive one pages, so this is 1 MiB, and the size read
    // above is put back with its sign.
    db.exec(QStringLiteral("PRAGMA cache_size = -1024"));
    // Runs on each way out, the throw below included. An exception leaving the guard's destructor
    // would end the program, hence the catch of everything.
    const auto restore = qScopeGuard([&] {
        try {
            db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize));
        } catch (...) {  // a smaller cache is no fault of the file
        }
    });
    const auto check = db.query(QStringLiteral("PRAGMA quick_check"), {}, [](const SQLiteDatabase::Row& row) {
        return row.text(0).value_or(QStringLiteral("?"));
    });
    // A damaged file can give one row for each problem found, so the number of rows is tested as
    // well as the text.
    if (check.size() != 1 || check.front() != QStringLiteral("ok")) throw NoteStoreError::corrupt();
}

// The marks of store_checks: a check's name, with the version it last ran to the end at.
const QString fileCheckMark = QStringLiteral("quick_check");
const QString repairMark = QStringLiteral("message_id_repair");

std::int64_t schemaVersion(SQLiteDatabase& db) {
    return db.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
}

// Without the table nothing is remembered: dueChecks returns its defaults and writeMark does
// nothing.
bool marksKept(SQLiteDatabase& db) {
    return MessageIDRepair::tableExists(db, QStringLiteral("store_checks"));
}

// What the marks leave to do at the file's version. A small file's quick check reads it whole
// in tens of milliseconds; a large one's would push the rest of the machine's memory out at
// every launch, so it is checked once a version.
NoteStore::DueChecks dueChecks(SQLiteDatabase& db, std::int64_t checkedAtEveryOpen) {
    NoteStore::DueChecks due;
    if (!marksKept(db)) return due;
    // Only marks at exactly the file's version count. A repair that was begun but not finished at
    // version 7 stands as -7, is not found here and so stays due.
    db.query(QStringLiteral("SELECT name FROM store_checks WHERE version = ?"), {schemaVersion(db)},
             [&](const SQLiteDatabase::Row& row) {
                 const QString name = row.text(0).value_or(QString());
                 if (name == fileCheckMark) due.file = false;
                 if (name == repairMark) due.repair = false;
                 return 0;
             });
    if (!due.file) {
        // Pages times page size gives the size of the file: 2,000 pages of 4,096 bytes are
        // 8,192,000 bytes. A file exactly at the limit is still checked at this open.
        const std::int64_t bytes = db.scalarInt(QStringLiteral("PRAGMA page_count")).value_or(0) *
                                   db.scalarInt(QStringLiteral("PRAGMA page_size")).value_or(0);
        due.file = bytes <= checkedAtEveryOpen;
    }
    return due;
}

// A mark that cannot be written only lets the check run again at the next open.
void writeMark(SQLiteDatabase& db, const QString& sql, const SQLValues& values) {
    if (!marksKept(db)) return;
    try {
        inImmediateTransaction(db, [&] { db.run(sql, values); });
    } catch (const SQLiteError&) {
    }
}

void markChecked(SQLiteDatabase& db) {
    writeMark(db,
              QStringLiteral("INSERT INTO store_checks (name, version) VALUES (?, ?)"
                             " ON CONFLICT (name) DO UPDATE SET version = excluded.version"),
              {fileCheckMark, schemaVersion(db)});
}

// The repair's mark goes in as begun (the version negated) before it reads anything and
// becomes done only if no Message-ID outside ASCII was written meanwhile (that deletes the
// row, the repair's own rewrites too), and the repair left nothing for the next open. A kill
// on the way leaves it begun: the next open runs the repair again.
void repairMessageIDs(SQLiteDatabase& db, const QString& backups, const NoteStore::Options& options) {
    const std::int64_t version = schemaVersion(db);
    writeMark(db,
              QStringLiteral("INSERT INTO store_checks (name, version) VALUES (?, ?)"
                             " ON CONFLICT (name) DO UPDATE SET version = excluded.version"),
              {repairMark, -version});
    const MessageIDRepair::Outcome outcome = MessageIDRepair::canonicalizeStoredMessageIDs(
        db, backups, options.clock->now(), options.identityRepairHook, options.safetyCopyHook);
    // At version 7 the row went in as -7 and turns to 7 here. If it was deleted meanwhile, the
    // WHERE finds nothing and no mark is left, so the repair stays due.
    if (outcome.leftAlone == 0)
        writeMark(db, QStringLiteral("UPDATE store_checks SET version = ? WHERE name = ? AND version = ?"),
                  {version, repairMark, -version});
}

// Takes the last migration of the list as the newest. An empty list, or a file with a higher
// version than the list knows, counts as not current, so its checks are not put off and the runner
// decides about it.
bool atCurrentVersion(SQLiteDatabase& db, const std::vector<Migration>& migrations) {
    const std::int64_t current = db.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
    return !migrations.empty() && current == migrations.back().version;
}

}  // namespace

// Runs while the constructor is still initializing members, so it is static in manner: what it
// finds out about pending checks goes back through the two references. Errors of the migration and
// of SQLite are turned into NoteStoreError at the end, so the constructor's caller has one kind to
// handle for them.
std::unique_ptr<SQLiteDatabase> NoteStore::open(const QString& path, const Options& options,
                                                bool& verifyPending, DueChecks& later) {
    const QString folder = QFileInfo(path).absolutePath();
    const QString backups = options.backupDirectory.value_or(SafetyCopies::folderFor(path));
    try {
        prepareDirectory(folder);
        // Declared outside the inner try, so the lock outlives the acquiring and is held through
        // check, migration and repair until open returns or throws.
        std::unique_ptr<OpenLock> lock;
        try {
            lock = OpenLock::acquire(path, options.openLockTimeout);
        } catch (const OpenLockError&) {
            throw NoteStoreError::openLockTimedOut();
        }
        SafetyCopies::removeUnfinished(backups);
        // A missing file is created by SQLite itself, inside the owner-only folder.
        if (QFileInfo::exists(path)) tightenFiles(path);
        auto db = std::make_unique<SQLiteDatabase>(path);
        // A file to migrate is checked before the migration, whatever its marks.
        const bool current = atCurrentVersion(*db, options.migrations);
        const DueChecks due = current ? dueChecks(*db, options.checkedAtEveryOpen) : DueChecks{};
        // Checks are put off only for a file at the current version. One that is to be migrated is
        // checked here even with verifyLater set.
        verifyPending = options.verifyLater && current && due.any();
        if (verifyPending) later = due;
        if (!verifyPending && due.file) quickCheck(*db);
        MigrationRunner runner;
        runner.migrations = options.migrations;
        runner.backupDirectory = backups;
        runner.clock = options.clock;
        runner.copyWrittenHook = options.safetyCopyHook;
        runner.migrate(*db);
        // The mark waits until the migration is done, because it records the version the file has
        // at that moment. Written earlier it would carry the old version, and the check would be
        // due again at the next open.
        if (!verifyPending && due.file) markChecked(*db);
        if (!verifyPending && due.repair) repairMessageIDs(*db, backups, options);
        checkpointQuietly(*db);
        tightenFiles(path);  // SQLite made -wal and -shm while opening
        return db;
    } catch (const MigrationError& error) {
        throw openingError(error);
    } catch (const SQLiteError& error) {
        // These two codes are reported like a failed quick check; other codes keep their number
        // and message.
        if (error.code() == 26 || error.code() == 11) throw NoteStoreError::corrupt();
        throw NoteStoreError::database(error.code(), error.message());
    }
}

// open writes verifyPending_ and laterDue_ while db_ is being initialized. Members are initialized
// in the order of their declaration, so those two have to be declared ahead of db_, or an
// initializer of their own would run afterwards and wipe the result.
NoteStore::NoteStore(const QString& path, Options options)
    : clock_(options.clock), db_(open(path, options, verifyPending_, laterDue_)), openFile_(path) {
    // Kept only for the later checks; open has finished with the options by now, so they can be
    // moved.
    if (verifyPending_) verifyOptions_ = std::move(options);
    // Attached after open has returned, so the writes of the migration and of a repair done there
    // come before the watch.
    writes_ = std::make_unique<WriteWatch>(true);
    writes_->attach(db_->handle());
}

// Hands the pending checks out once; a second call gets null. The result holds the path and the
// options, not this store, and so does not depend on the store's connection.
std::unique_ptr<NoteStore::LaterChecks> NoteStore::takeLaterChecks() {
    if (!verifyPending_) return nullptr;
    verifyPending_ = false;
    auto checks = std::make_unique<LaterChecks>(db_->path(), std::move(*verifyOptions_), laterDue_);
    verifyOptions_.reset();
    return checks;
}

// Runs the pending checks on the calling thread and does nothing when there are none. Errors reach
// the caller as exceptions.
void NoteStore::verify() {
    if (auto checks = takeLaterChecks()) checks->run();
}

NoteStore::LaterChecks::LaterChecks(QString path, Options options, DueChecks due)
    : path_(std::move(path)), options_(std::move(options)), due_(due) {}

// Works on a connection of its own, opened from the path. True means the due checks ran to their
// end, false that stop cut them short; a failure is thrown in the same form as from open.
bool NoteStore::LaterChecks::run() {
    try {
        SQLiteDatabase db(path_);
        {
            // A stop that came earlier is seen in stopped_. From here on stop finds the handle and
            // can interrupt, and the lock leaves no gap between the two.
            const std::lock_guard lock(mutex_);
            if (stopped_) return false;
            running_ = db.handle();
        }
        // Declared after db and so run before db closes: the handle is withdrawn first, and stop
        // cannot interrupt a connection that is already gone.
        const auto done = qScopeGuard([&] {
            const std::lock_guard lock(mutex_);
            running_ = nullptr;
        });
        if (options_.laterChecksHook) options_.laterChecksHook();
        // An interrupt reaches only a statement that runs: a stop between them is asked here.
        if (isStopped()) return false;
        // quickCheck throws on damage, so the mark is written only for a file that passed.
        if (due_.file) {
            quickCheck(db);
            markChecked(db);
        }
        if (isStopped()) return false;
        // This connection only checks and is closed after: the repair's scan of every
        // reference needs no more cache than the quick check had.
        db.exec(QStringLiteral("PRAGMA cache_size = -1024"));
        if (due_.repair)
            repairMessageIDs(db, options_.backupDirectory.value_or(SafetyCopies::folderFor(path_)), options_);
        checkpointQuietly(db);
        return true;
    } catch (const MigrationError& error) {
        throw openingError(error);
    } catch (const SQLiteError& error) {
        // An interrupt comes from stop and says nothing about the file, so it ends the run without
        // an error.
        if (error.code() == SQLITE_INTERRUPT) return false;
        if (error.code() == 26 || error.code() == 11) throw NoteStoreError::corrupt();
        throw NoteStoreError::database(error.code(), error.message());
    } catch (const NoteStoreError&) {
        // The repair's own refusal, or an interrupt it turned into one.
        if (isStopped()) return false;
        throw;
    }
}

bool NoteStore::LaterChecks::isStopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

// The flag serves a run that has not begun or is between statements, the interrupt one that is
// inside a statement. Holding the lock during the interrupt keeps run from withdrawing and closing
// the handle meanwhile.
void NoteStore::LaterChecks::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    if (running_) sqlite3_interrupt(running_);
}

NoteStore::NoteStore(const QString& path) : NoteStore(path, Options()) {}

NoteStore::~NoteStore() = default;

// An XDG_DATA_HOME that is empty or relative is ignored in favour of ~/.local/share. With /data it
// gives /data/Vantel/Notes/vantel.sqlite.
QString NoteStore::defaultURL() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    // Only the base folder is made here; the folders below it are left to prepareDirectory when
    // the store opens.
    if (!QDir().mkpath(data)) throw NoteStoreError::cannotPrepareStorage();
    return data + QStringLiteral("/Vantel/Notes/vantel.sqlite");
}

std::int64_t NoteStore::nowMilliseconds() const {
    return milliseconds(clock_->now());
}

// The unique indexes of email_references are on COALESCE(account_key, ''), so every lookup
// states that expression too (and keeps SQLite from rewriting it away with the unary plus);
// the plain account_key condition alone would scan the whole table.
std::optional<NoteStore::Reference> NoteStore::find(const MessageIdentity& identity) {
    QString condition;
    SQLValues values;
    switch (identity.which()) {
        case MessageIdentity::Case::rfc:
            condition =
                QStringLiteral("COALESCE(account_key, '') = ? AND +account_key = ? AND message_id = ?");
            // The account is bound twice, once for the indexed expression and once for the plain
            // column.
            values = {*identity.account(), *identity.account(), *identity.messageID()};
            break;
        // The COALESCE alone would also match an account stored as an empty string; IS NULL keeps
        // to rows that have no account.
        case MessageIdentity::Case::unscopedRFC:
            condition =
                QStringLiteral("COALESCE(account_key, '') = '' AND +account_key IS NULL AND message_id = ?");
            values = {*identity.messageID()};
            break;
        case MessageIdentity::Case::fingerprint:
            condition = QStringLiteral(
                "COALESCE(account_key, '') = ? AND +account_key = ? AND fallback_fingerprint = ?");
            values = {*identity.account(), *identity.account(), *identity.digest()};
            break;
    }
    const auto rows =
        db_->query(QStringLiteral("SELECT id, identity_method FROM email_references WHERE ") + condition,
                   values, [](const Row& row) {
                       return Reference{row.text(0).value_or(QString()),
                                        row.text(1) == QStringLiteral("composite_fingerprint")};
                   });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// The -1 for a missing answer equals neither 0 nor 1, so a caller that moves or deletes rows on
// those counts leaves them alone.
std::int64_t NoteStore::noteCount(const QString& referenceID) {
    return db_
        ->scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes WHERE email_reference_id = ?"), {referenceID})
        .value_or(-1);
}

// Prefers the primary's row and takes the fallback's only when the primary has none. With two
// different rows, the fallback's is merged into the primary's if the primary has no note and the
// fallback has exactly one; otherwise both stay and the primary's is used. Because of that merge
// it may write, so it has to be called inside a transaction.
std::optional<NoteStore::Reference> NoteStore::findReference(const ResolvedIdentity& identity) {
    const auto primary = find(identity.primary);
    if (!identity.fallback) return primary;
    const auto fallback = find(*identity.fallback);
    if (!fallback) return primary;
    if (!primary) return fallback;
    if (primary->id == fallback->id) return primary;
    if (noteCount(primary->id) != 0) return primary;
    if (noteCount(fallback->id) != 1) return primary;
    // The counts above make sure that the primary has no note yet, so this cannot give it a second
    // one. The note is moved before mergeReference deals with the rest of the fallback's row.
    db_->run(QStringLiteral("UPDATE notes SET email_reference_id = ? WHERE email_reference_id = ?"),
             {primary->id, fallback->id});
    MessageIDRepair::mergeReference(fallback->id, primary->id, *db_);
    // Read after the transaction by the callers that then checkpoint.
    mergedFallback_ = true;
    return primary;
}

// Listing reads run outside a transaction, except that a possible fallback merge must
// not be left half done: an identity with a fallback resolves inside a write.
std::optional<NoteStore::Reference> NoteStore::resolveForReading(const ResolvedIdentity& identity) {
    if (!identity.fallback) return find(identity.primary);
    // The flag is cleared to learn whether this very call merges. The earlier value is joined in
    // again below, so a merge that note has yet to checkpoint is not forgotten.
    const bool mergedBefore = mergedFallback_;
    mergedFallback_ = false;
    const auto reference = inImmediateTransaction(*db_, [&] { return findReference(identity); });
    if (mergedFallback_) checkpointQuietly(*db_);
    mergedFallback_ = mergedFallback_ || mergedBefore;
    return reference;
}

// referenceForWriting comes here only when the lookup found nothing; a second row for the same
// identity would run against the unique indexes.
QString NoteStore::createReference(const MessageIdentity& identity, std::int64_t now) {
    const QString id = newUUIDString();
    db_->run(
        QStringLiteral("INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                       "identity_method, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {id, identity.accountKeyColumn(), identity.messageIDColumn(), identity.fallbackFingerprintColumn(),
         rawValue(identity.method()), now, now});
    return id;
}

// A new row is made for the primary identity, even when a fallback was given too. Needs a
// transaction, as the lookup may merge.
QString NoteStore::referenceForWriting(const ResolvedIdentity& identity, std::int64_t now) {
    if (const auto reference = findReference(identity)) {
        upgradeIfNeeded(*reference, identity.primary);
        return reference->id;
    }
    return createReference(identity.primary, now);
}

// Turns a row known by its fingerprint into one known by its Message-ID once the email's identity
// has one. The fingerprint is cleared, so later lookups find the row through the primary identity
// only. Returns whether it wrote, which note uses to decide on a checkpoint.
bool NoteStore::upgradeIfNeeded(const Reference& reference, const MessageIdentity& identity) {
    if (!reference.isFingerprint || identity.which() == MessageIdentity::Case::fingerprint) return false;
    db_->run(QStringLiteral(
                 "UPDATE email_references SET account_key = ?, message_id = ?, fallback_fingerprint = NULL, "
                 "identity_method = 'rfc_message_id', updated_at = ? WHERE id = ?"),
             {identity.account(), *identity.messageID(), nowMilliseconds(), reference.id});
    return true;
}

// Empty when the reference has no note, for example when it was created for an attachment.
std::optional<Note> NoteStore::loadNote(const QString& referenceID) {
    const auto rows = db_->query(
        QStringLiteral(
            "SELECT n.id, n.content, n.created_at, n.updated_at, r.account_key, r.message_id, "
            "r.fallback_fingerprint FROM notes n JOIN email_references r ON r.id = n.email_reference_id "
            "WHERE n.email_reference_id = ?"),
        {referenceID}, [](const Row& row) { return noteFromRow(row, 0); });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Keeps the text that is about to be replaced, so it must be called before the UPDATE of the note.
// It may keep nothing, because versions are spaced by versionInterval.
void NoteStore::recordVersion(const Note& note, const QString& referenceID, std::int64_t now) {
    const auto newest = db_->scalarInt(
        QStringLiteral("SELECT MAX(updated_at) FROM note_versions WHERE email_reference_id = ?"),
        {referenceID});
    // If the interval were 500 and the newest version were kept at 1,000, a change at 1,400 would
    // keep nothing and one at 1,500 would. A clock set back gives a negative difference, which
    // also counts as too soon.
    if (newest && now - *newest < versionInterval) return;
    // In a version, updated_at is the moment it was kept and created_at the time its text was last
    // saved. The latter is capped at now, so that after a clock was set back no version seems
    // written later than it was kept.
    db_->run(
        QStringLiteral("INSERT INTO note_versions (id, email_reference_id, content, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {newUUIDString(), referenceID, contentValue(note.content),
         std::min(now, milliseconds(note.updatedAt)), now});
    // Trimming follows the insert, so the new version is counted with the others.
    NoteVersionRows::keepNewest(*db_, referenceID);
}

// Loading can adopt, merge or upgrade the reference on the way, so it takes a write transaction
// from the start although the caller only reads.
std::optional<Note> NoteStore::note(const ResolvedIdentity& identity) {
    requireCleanIdentity(identity);
    return mapped([&] {
        bool upgraded = false;
        auto note = inImmediateTransaction(*db_, [&]() -> std::optional<Note> {
            // Adoption comes first, so that the lookup below already finds the adopted row under
            // the live account.
            adoptRestored(identity.primary);
            const auto reference = findReference(identity);
            if (!reference) return std::nullopt;
            upgraded = upgradeIfNeeded(*reference, identity.primary);
            return loadNote(reference->id);
        });
        // The checkpoint waits for the end of the transaction. The flag is cleared first, so the
        // same move is not checkpointed again by the next load.
        if (upgraded || mergedFallback_) {
            mergedFallback_ = false;
            checkpointQuietly(*db_);
        }
        return note;
    });
}

namespace {

// White space alone counts as empty. Length is counted in scalars, so an emoji that takes two
// UTF-16 units can count as one.
void requireStorable(const QString& content) {
    if (Text::trimmedWhitespaceAndNewlines(content).isEmpty()) throw NoteStoreError::emptyContent();
    if (Text::scalarCount(content) > NoteStore::maxContentScalars)
        throw NoteStoreError::contentTooLong(NoteStore::maxContentScalars);
}

}  // namespace

// Both checks come before the transaction, so refused input touches nothing in the file.
Note NoteStore::save(const QString& content, const ResolvedIdentity& identity) {
    requireStorable(content);
    requireCleanIdentity(identity);
    return mapped([&] { return writeTransaction(*db_, [&] { return writeContent(content, identity); }); });
}

// The shared writing step of save and change. It opens no transaction itself and relies on the
// caller's, as it writes to several tables that must agree.
Note NoteStore::writeContent(const QString& content, const ResolvedIdentity& identity) {
    const std::int64_t now = nowMilliseconds();
    const QString referenceID = referenceForWriting(identity, now);
    if (const auto existing = loadNote(referenceID)) {
        // Texts that differ only in composition, such as "é" as one scalar or as "e" with a
        // combining accent, are the same text and keep no version. The note is still written with
        // the new form and time.
        if (!Text::canonicallyEqual(existing->content, content)) recordVersion(*existing, referenceID, now);
        db_->run(QStringLiteral("UPDATE notes SET content = ?, updated_at = ? WHERE id = ?"),
                 {contentValue(content), now, sqlID(existing->id)});
    } else {
        db_->run(QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {newUUIDString(), referenceID, contentValue(content), now, now});
    }
    db_->run(QStringLiteral("UPDATE email_references SET updated_at = ? WHERE id = ?"), {now, referenceID});
    // Read back rather than put together from the arguments, so the caller gets the id, identity
    // and creation time as stored.
    auto saved = loadNote(referenceID);
    if (!saved) throw NoteStoreError::notFound();
    return *saved;
}

// Reads the note, lets the callback compute the new text and writes it in one transaction, so no
// other writer can get in between and have its text overwritten unseen.
std::optional<Note> NoteStore::change(const ResolvedIdentity& identity, const NoteChange& change) {
    requireCleanIdentity(identity);
    return mapped([&] {
        auto changed = writeTransaction(*db_, [&]() -> std::optional<Note> {
            adoptRestored(identity.primary);
            std::optional<QString> current;
            if (const auto reference = findReference(identity)) {
                upgradeIfNeeded(*reference, identity.primary);
                if (const auto note = loadNote(reference->id)) current = note->content;
            }
            // This calls the parameter, which hides the method of the same name. It runs with the
            // write transaction open, so it should only compute and not turn to the store.
            const std::optional<QString> content = change(current);
            // No new text leaves the note as it is, but an adoption, merge or upgrade done above
            // still stands. The result is then empty even if a note exists.
            if (!content) return std::nullopt;
            requireStorable(*content);
            return writeContent(*content, identity);
        });
        // A merge made here is not left for the next load to checkpoint.
        mergedFallback_ = false;
        return changed;
    });
}

// The id is that of the email's reference row, not of the note, so no identity has to be resolved
// and nothing is merged or upgraded.
std::optional<Note> NoteStore::tickTask(const QUuid& email, const QString& item, int occurrence) {
    return mapped([&] {
        return writeTransaction(*db_, [&]() -> std::optional<Note> {
            const QString referenceID = sqlID(email);
            const auto note = loadNote(referenceID);
            if (!note) return std::nullopt;
            // The tick is applied to the stored text, not to a copy the caller may have had for a
            // while. When it yields nothing, the result is empty, as with a missing note, and
            // nothing is written.
            const auto ticked = Checklist::tick(item, occurrence, note->content);
            if (!ticked) return std::nullopt;
            const std::int64_t now = nowMilliseconds();
            // Kept before the update, from the text as it was before the tick, and under the same
            // interval as for other changes.
            recordVersion(*note, referenceID, now);
            db_->run(QStringLiteral("UPDATE notes SET content = ?, updated_at = ? WHERE id = ?"),
                     {contentValue(*ticked), now, sqlID(note->id)});
            return loadNote(referenceID);
        });
    });
}

// Deletes the reference row and not just the note. The result tells whether there was a note: for
// a reference without one the row goes too, but the answer is false.
bool NoteStore::deleteNote(const ResolvedIdentity& identity) {
    requireCleanIdentity(identity);
    return mapped([&] {
        const bool deleted = inImmediateTransaction(*db_, [&] {
            const auto reference = findReference(identity);
            if (!reference) return false;
            // Counted before the delete, since afterwards there is nothing left to count.
            const std::int64_t count = noteCount(reference->id);
            db_->run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {reference->id});
            return count > 0;
        });
        if (deleted) checkpointQuietly(*db_);
        return deleted;
    });
}

// One statement reads everything, so no transaction is needed. The id is the note's own, unlike in
// tickTask.
std::optional<NoteRecord> NoteStore::noteRecord(const QUuid& id) {
    return mapped([&]() -> std::optional<NoteRecord> {
        const auto rows = db_->query(
            QStringLiteral(
                "SELECT n.rowid, n.id, n.content, n.created_at, n.updated_at, r.account_key, r.message_id, "
                "r.fallback_fingerprint FROM notes n JOIN email_references r ON r.id = n.email_reference_id "
                "WHERE n.id = ?"),
            {sqlID(id)}, [](const Row& row) {
                const Note note = noteFromRow(row, 1);
                return NoteRecord{note.id,      row.int64(0).value_or(0), note.identity,
                                  note.content, note.createdAt,           note.updatedAt};
            });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    });
}

// Resolves through resolveForReading, so a fallback merge is the one thing it may write. An
// unknown email gives an empty list.
std::vector<NoteVersion> NoteStore::versions(const ResolvedIdentity& identity) {
    requireCleanIdentity(identity);
    return mapped([&]() -> std::vector<NoteVersion> {
        const auto reference = resolveForReading(identity);
        if (!reference) return {};
        // Newest means kept last, not written last. The id settles ties in both times, so the
        // order is the same at each read.
        return db_->query(
            QStringLiteral("SELECT id, content, created_at FROM note_versions WHERE email_reference_id = ? "
                           "ORDER BY updated_at DESC, created_at DESC, id DESC"),
            {reference->id}, [](const Row& row) {
                return NoteVersion{uuidOrFresh(row.text(0)), row.text(1).value_or(QString()),
                                   wallTime(row.int64(2).value_or(0))};
            });
    });
}

// Works on the stored text; anything not yet saved is not part of it. False means that nothing was
// added: no reference, no note, or a newest version that already has this text.
bool NoteStore::keepVersion(const ResolvedIdentity& identity) {
    requireCleanIdentity(identity);
    return mapped([&] {
        return writeTransaction(*db_, [&] {
            const auto reference = findReference(identity);
            if (!reference) return false;
            const auto stored = loadNote(reference->id);
            if (!stored) return false;
            // The same order as in versions, so the comparison is with the version listed first
            // there.
            const auto newest =
                db_->query(QStringLiteral("SELECT content FROM note_versions WHERE email_reference_id = ? "
                                          "ORDER BY updated_at DESC, created_at DESC, id DESC LIMIT 1"),
                           {reference->id}, [](const Row& row) { return row.text(0).value_or(QString()); });
            if (!newest.empty() && Text::canonicallyEqual(newest.front(), stored->content)) return false;
            const std::int64_t now = nowMilliseconds();
            db_->run(QStringLiteral("INSERT INTO note_versions (id, email_reference_id, content, created_at, "
                                    "updated_at) VALUES (?, ?, ?, ?, ?)"),
                     {newUUIDString(), reference->id, contentValue(stored->content),
                      std::min(now, milliseconds(stored->updatedAt)), now});
            // A version kept on request counts towards the number kept like the others.
            NoteVersionRows::keepNewest(*db_, reference->id);
            return true;
        });
    });
}

// Size, name and type are settled before the transaction begins. The returned attachment carries
// the cleaned name and type as stored, which may differ from those passed in.
NoteAttachment NoteStore::addAttachment(const QString& name, const QString& type, const QByteArray& data,
                                        const ResolvedIdentity& identity) {
    if (data.isEmpty()) throw NoteStoreError::emptyContent();
    // Exactly 10 MiB, 10,485,760 bytes, is accepted; one byte more is refused. The size is that of
    // the raw data.
    if (data.size() > NoteAttachmentLimits::maxBytes)
        throw NoteStoreError::contentTooLong(NoteAttachmentLimits::maxBytes);
    const QString cleanName = NoteAttachmentLimits::cleanName(name);
    const QString cleanType = NoteAttachmentLimits::cleanType(type);
    requireCleanIdentity(identity);
    return mapped([&] {
        return writeTransaction(*db_, [&] {
            const std::int64_t now = nowMilliseconds();
            // An email without a note gets a reference row here, which then exists for the
            // attachment alone.
            const QString referenceID = referenceForWriting(identity, now);
            const QUuid id = QUuid::createUuid();
            db_->run(QStringLiteral(
                         "INSERT INTO note_attachments (id, email_reference_id, name, type, data, added_at) "
                         "VALUES (?, ?, ?, ?, ?, ?)"),
                     {sqlID(id), referenceID, cleanName, cleanType, SQLValue::blob(data), now});
            return NoteAttachment{id, cleanName, cleanType, data.size(), wallTime(now)};
        });
    });
}

// May merge a fallback's row on the way, like versions.
std::vector<NoteAttachment> NoteStore::attachments(const ResolvedIdentity& identity) {
    requireCleanIdentity(identity);
    return mapped([&]() -> std::vector<NoteAttachment> {
        const auto reference = resolveForReading(identity);
        if (!reference) return {};
        // Only the length of the data is selected, so the bytes themselves are not handed over for
        // a listing. The id settles the order of attachments added in the same millisecond.
        return db_->query(
            QStringLiteral("SELECT id, name, type, length(data), added_at FROM note_attachments WHERE "
                           "email_reference_id = ? ORDER BY added_at, id"),
            {reference->id}, [](const Row& row) {
                return NoteAttachment{uuidOrFresh(row.text(0)), row.text(1).value_or(QString()),
                                      row.text(2).value_or(QString()), row.int64(3).value_or(0),
                                      wallTime(row.int64(4).value_or(0))};
            });
    });
}

// No value means that there is no such attachment; an empty array would mean a row without data.
std::optional<QByteArray> NoteStore::attachmentData(const QUuid& id) {
    return mapped([&]() -> std::optional<QByteArray> {
        const auto rows =
            db_->query(QStringLiteral("SELECT data FROM note_attachments WHERE id = ?"), {sqlID(id)},
                       [](const Row& row) { return row.blob(0).value_or(QByteArray()); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    });
}

bool NoteStore::removeAttachment(const QUuid& id) {
    return mapped([&] {
        const bool removed = inImmediateTransaction(*db_, [&] {
            // The reference has to be read before the delete, as the attachment's row is the only
            // link to it from this id.
            const auto references =
                db_->query(QStringLiteral("SELECT email_reference_id FROM note_attachments WHERE id = ?"),
                           {sqlID(id)}, [](const Row& row) { return row.text(0).value_or(QString()); });
            if (references.empty()) return false;
            db_->run(QStringLiteral("DELETE FROM note_attachments WHERE id = ?"), {sqlID(id)});
            if (noteCount(references.front()) == 0)
                db_->run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {references.front()});
            return true;
        });
        if (removed) checkpointQuietly(*db_);
        return removed;
    });
}

// Returns the number of notes there were, which has to be counted before they go. Both deletes
// share a transaction, so notes and references cannot be left half cleared.
std::int64_t NoteStore::deleteEverything() {
    return mapped([&] {
        return writeTransaction(*db_, [&] {
            const std::int64_t count =
                db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes")).value_or(0);
            // Notes go before the references they point to.
            db_->run(QStringLiteral("DELETE FROM notes"));
            db_->run(QStringLiteral("DELETE FROM email_references"));
            return count;
        });
    });
}

// Sets the account keys whose rows adoptRestored may hand to a live account. The callback is
// stored, not called here; it later receives the keys that remain whenever one drops out.
void NoteStore::setAdoptableAccounts(const QSet<QString>& accounts, AdoptableChanged onChange) {
    adoptable_ = accounts;
    adoptableChanged_ = std::move(onChange);
}

// Lists accounts that have references by Message-ID. Rows known by fingerprint and rows without an
// account are left out.
QSet<QString> NoteStore::accountKeys() {
    return mapped([&] {
        QSet<QString> keys;
        for (const QString& key : db_->query(
                 QStringLiteral("SELECT DISTINCT account_key FROM email_references WHERE identity_method = "
                                "'rfc_message_id' AND account_key IS NOT NULL"),
                 {}, [](const Row& row) { return row.text(0).value_or(QString()); }))
            keys.insert(key);
        return keys;
    });
}

// Moves a reference from an adoptable account to the live account that now shows the same
// Message-ID. If "old" is adoptable and an email of "new" is opened, the row of "old" with that
// Message-ID becomes one of "new". It writes, so it belongs inside the caller's transaction, ahead
// of findReference.
void NoteStore::adoptRestored(const MessageIdentity& identity) {
    if (adoptable_.isEmpty() || identity.which() != MessageIdentity::Case::rfc) return;
    const QString account = *identity.account();
    // An adoptable account that turns up live is in use itself, so its rows stay with it and it
    // leaves the set. The callback runs while the caller's transaction is still open.
    if (adoptable_.remove(account)) {
        if (adoptableChanged_) adoptableChanged_(adoptable_);
        return;
    }
    QStringList keys(adoptable_.begin(), adoptable_.end());
    // A QSet has no fixed order; sorting binds the keys in the same order each time.
    keys.sort();
    SQLValues values{*identity.messageID()};
    QStringList marks;
    for (const QString& key : keys) {
        values.push_back(key);
        marks.append(QStringLiteral("?"));
    }
    // The keys are bound again for the second IN list. With two keys that makes five values: the
    // Message-ID, then both keys twice, in the order of the placeholders.
    for (const QString& key : keys) values.push_back(key);
    const QString list = marks.join(QStringLiteral(", "));
    const auto restored = db_->query(
        QStringLiteral(
            "SELECT id FROM email_references WHERE identity_method = 'rfc_message_id' AND message_id = ?\n"
            "AND +account_key IN (") +
            list + QStringLiteral(") AND COALESCE(account_key, '') IN (") + list + QStringLiteral(")"),
        values, [](const Row& row) { return row.text(0).value_or(QString()); });
    // With rows under several adoptable accounts it is not clear which one is meant, so none is
    // moved.
    if (restored.size() != 1) return;
    const QString target = restored.front();
    // A live row that has a note wins, and the restored one stays where it is. Without a note it
    // is absorbed first, as the update below would otherwise give two rows the same account and
    // Message-ID, which the unique index refuses.
    if (const auto live = find(identity)) {
        if (noteCount(live->id) != 0) return;
        MessageIDRepair::absorb(live->id, target, *db_);
    }
    db_->run(QStringLiteral("UPDATE email_references SET account_key = ?, updated_at = ? WHERE id = ?"),
             {account, nowMilliseconds(), target});
    // No fallback was merged, but the flag serves here too: it makes note checkpoint after the
    // transaction.
    mergedFallback_ = true;
}

}  // namespace vantel
