#include "Notes/Database/WriteWatch.h"

#include <sqlite3.h>

#include "Notes/Database/SQLiteDatabase.h"

#include <QFileInfo>

#include <cstring>
#include <map>

namespace vantel {

namespace {

// Beyond this many touched rows a whole reading costs about as much as the splicing.
constexpr qsizetype touchedLimit = 4096;
// The commits a log keeps for readers that are behind.
constexpr std::size_t keptCommits = 256;

int emailColumn(sqlite3* db, const char* table) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT cid FROM pragma_table_info(?) WHERE name = 'email_reference_id'", -1,
                           &statement, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    const int column = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return column;
}

// The pager's count of the file's changes: its own commits and every change by others it
// noticed when a read started. Reading it touches nothing of the file.
std::optional<std::uint32_t> pagerVersion(sqlite3* db) {
    unsigned int version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return std::uint32_t(version);
}

bool runsStatement(sqlite3* db) {
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement;
         statement = sqlite3_next_stmt(db, statement))
        if (sqlite3_stmt_busy(statement)) return true;
    return false;
}

}  // namespace

void TouchedRows::clear() {
    emails.clear();
    threads.clear();
    tags.clear();
    overflow = false;
}

void TouchedRows::add(const TouchedRows& other) {
    overflow = overflow || other.overflow;
    if (overflow) return;
    emails.unite(other.emails);
    threads.unite(other.threads);
    tags.unite(other.tags);
    if (emails.size() > touchedLimit || threads.size() > touchedLimit || tags.size() > touchedLimit)
        overflow = true;
}

// MARK: CommitLog

std::shared_ptr<CommitLog> CommitLog::of(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return nullptr;
    const QString file = QFileInfo(QString::fromUtf8(name)).canonicalFilePath();
    if (file.isEmpty()) return nullptr;
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<CommitLog>> logs;
    const std::lock_guard lock(mutex);
    auto& slot = logs[file];
    auto log = slot.lock();
    if (!log) {
        log = std::make_shared<CommitLog>();
        slot = log;
    }
    return log;
}

// Whether nothing was committed since the watch's own last commit. Another thread's
// connection is looked at only while it does nothing else (its mutex taken without
// waiting, no transaction or statement running, no error pending for its owner to read);
// otherwise the answer is no.
bool CommitLog::quiet(WriteWatch& watch, sqlite3* reader) {
    if (!watch.version_ || !watch.db_) return false;
    if (watch.db_ == reader) return pagerVersion(reader) == watch.version_;
    sqlite3_mutex* mutex = sqlite3_db_mutex(watch.db_);
    if (!mutex || sqlite3_mutex_try(mutex) != SQLITE_OK) return false;
    bool quiet = false;
    const int pending = sqlite3_errcode(watch.db_);
    if (sqlite3_get_autocommit(watch.db_) && !runsStatement(watch.db_) &&
        (pending == SQLITE_OK || pending == SQLITE_ROW || pending == SQLITE_DONE)) {
        // A read makes its pager look at the file; a busy file is no wait but a no.
        sqlite3_busy_timeout(watch.db_, 0);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(watch.db_, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            quiet = pagerVersion(watch.db_) == watch.version_;
        sqlite3_finalize(statement);
        sqlite3_busy_timeout(watch.db_, SQLiteDatabase::busyTimeoutMilliseconds);
    }
    sqlite3_mutex_leave(mutex);
    return quiet;
}

// In the commit hook: the transaction has written everything and holds the write lock.
void CommitLog::committing(WriteWatch& watch) {
    const std::optional<std::uint32_t> version = pagerVersion(watch.db_);
    const std::lock_guard lock(mutex_);
    Entry entry;
    entry.by = watch.db_;
    if (version && lastBy_ == &watch)
        entry.straight = watch.version_ == version;
    else if (version && lastBy_)
        entry.straight = quiet(*lastBy_, watch.db_);
    if (watch.publishes_) {
        entry.rows = std::move(watch.touched);
        watch.touched.clear();
    }
    entries_.push_back(std::move(entry));
    ++last_;
    if (entries_.size() > keptCommits) {
        entries_.pop_front();
        ++first_;
    }
    lastBy_ = &watch;
    // Its own commit moves the pager's count by one.
    watch.version_ = version ? std::optional<std::uint32_t>(*version + 1) : std::nullopt;
}

// A commit that failed after its hook leaves the count where it was.
void CommitLog::rolledBack(WriteWatch& watch) {
    const std::optional<std::uint32_t> version = pagerVersion(watch.db_);
    const std::lock_guard lock(mutex_);
    if (watch.version_ && (!version || *version + 1 == *watch.version_)) watch.version_.reset();
}

void CommitLog::leave(WriteWatch& watch) {
    const std::lock_guard lock(mutex_);
    if (lastBy_ == &watch) lastBy_ = nullptr;
    watch.version_.reset();
}

std::optional<std::uint64_t> CommitLog::settled(sqlite3* reader) {
    const std::lock_guard lock(mutex_);
    if (!lastBy_ || lastBy_->db_ == reader) return last_;
    // Its count moved past the hook's: the commit has finished.
    sqlite3_mutex* mutex = sqlite3_db_mutex(lastBy_->db_);
    if (!mutex || sqlite3_mutex_try(mutex) != SQLITE_OK) return std::nullopt;
    const bool finished = lastBy_->version_ && pagerVersion(lastBy_->db_) == lastBy_->version_;
    sqlite3_mutex_leave(mutex);
    if (!finished) return std::nullopt;
    return last_;
}

std::optional<std::uint64_t> CommitLog::ownRunAfter(std::uint64_t since, sqlite3* reader) {
    const std::lock_guard lock(mutex_);
    if (since + 1 < first_ || since > last_) return std::nullopt;
    for (std::uint64_t commit = since + 1; commit <= last_; ++commit)
        if (entries_[std::size_t(commit - first_)].by != reader) return std::nullopt;
    return last_;
}

bool CommitLog::collect(std::uint64_t since, std::uint64_t upTo, sqlite3* reader, TouchedRows& into) {
    const std::lock_guard lock(mutex_);
    if (since + 1 < first_ || upTo > last_ || since > upTo) return false;
    for (std::uint64_t commit = since + 1; commit <= upTo && !into.overflow; ++commit) {
        const Entry& entry = entries_[std::size_t(commit - first_)];
        if (!entry.straight) return false;
        if (entry.by != reader) into.add(entry.rows);
    }
    return true;
}

bool CommitLog::quietAfter(std::uint64_t last, sqlite3* reader) {
    const std::lock_guard lock(mutex_);
    // Without a watched connection that made the last commit, nobody can tell.
    if (last != last_ || !lastBy_) return false;
    return quiet(*lastBy_, reader);
}

// MARK: WriteWatch

WriteWatch::~WriteWatch() {
    detach();
}

void WriteWatch::attach(sqlite3* db) {
    if (db_ == db) return;
    detach();
    labelColumn_ = emailColumn(db, "email_labels");
    noteColumn_ = emailColumn(db, "notes");
    threadItemColumn_ = emailColumn(db, "thread_items");
    emailTagColumn_ = emailColumn(db, "email_tags");
    sqlite3_preupdate_hook(db, preUpdate, this);
    db_ = db;
    log_ = CommitLog::of(db);
    if (log_) {
        sqlite3_commit_hook(db, committing, this);
        sqlite3_rollback_hook(db, rolledBack, this);
    }
    // A watch that keeps what it saw cannot tell what happened before; a publishing one
    // hands on only commits, and readers count the earlier ones as unknown.
    touched.overflow = !publishes_;
}

void WriteWatch::detach() {
    if (!db_) return;
    sqlite3_preupdate_hook(db_, nullptr, nullptr);
    if (log_) {
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
        log_->leave(*this);
        log_.reset();
    }
    db_ = nullptr;
    touched.overflow = true;
}

int WriteWatch::committing(void* context) {
    auto& watch = *static_cast<WriteWatch*>(context);
    watch.log_->committing(watch);
    return 0;
}

void WriteWatch::rolledBack(void* context) {
    auto& watch = *static_cast<WriteWatch*>(context);
    watch.log_->rolledBack(watch);
}

// Runs inside every insert, update and delete on the connection, cascades included: notes
// the ids of the rows' emails, threads and tags, old and new.
void WriteWatch::preUpdate(void* context, sqlite3* db, int op, const char* database, const char* table,
                           long long, long long) {
    auto& watch = *static_cast<WriteWatch*>(context);
    TouchedRows& rows = watch.touched;
    if (rows.overflow || std::strcmp(database, "main") != 0) return;
    QSet<QByteArray>* into = &rows.emails;
    int column = -1;
    if (std::strcmp(table, "email_references") == 0)
        column = 0;
    else if (std::strcmp(table, "email_labels") == 0)
        column = watch.labelColumn_;
    else if (std::strcmp(table, "notes") == 0)
        column = watch.noteColumn_;
    else if (std::strcmp(table, "thread_items") == 0)
        column = watch.threadItemColumn_;
    else if (std::strcmp(table, "email_tags") == 0)
        column = watch.emailTagColumn_;
    else if (std::strcmp(table, "threads") == 0)
        into = &rows.threads, column = 0;
    else if (std::strcmp(table, "tags") == 0)
        into = &rows.tags, column = 0;
    else
        return;
    if (column < 0) {
        rows.overflow = true;
        return;
    }
    const auto take = [&](bool old) {
        sqlite3_value* value = nullptr;
        const int code =
            old ? sqlite3_preupdate_old(db, column, &value) : sqlite3_preupdate_new(db, column, &value);
        if (code != SQLITE_OK || !value) {
            rows.overflow = true;
            return;
        }
        if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value)))
            into->insert(QByteArray(text, sqlite3_value_bytes(value)));
    };
    if (op != SQLITE_INSERT) take(true);
    if (op != SQLITE_DELETE) take(false);
    if (into->size() > touchedLimit) rows.overflow = true;
}

}  // namespace vantel
