#include "Notes/Database/WriteWatch.h"

// The system's SQLite is built with the pre-update hook; its declarations want this.
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace vantel {

namespace {

// Beyond this many touched rows a whole reading costs about as much as the splicing.
constexpr qsizetype touchedLimit = 4096;
// The commits a log keeps for readers that are behind.
constexpr std::size_t keptCommits = 256;
// SQLite's own automatic checkpoint threshold, which installing a WAL hook switches off.
constexpr int checkpointFrames = 1000;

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

// MARK: SharedWriteLog

std::shared_ptr<SharedWriteLog> SharedWriteLog::of(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return nullptr;
    const QString file = QFileInfo(QString::fromUtf8(name)).canonicalFilePath();
    if (file.isEmpty()) return nullptr;
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<SharedWriteLog>> logs;
    const std::lock_guard lock(mutex);
    auto& slot = logs[file];
    auto log = slot.lock();
    if (!log) {
        log = std::make_shared<SharedWriteLog>();
        slot = log;
    }
    return log;
}

void SharedWriteLog::publish(const TouchedRows& rows) {
    const std::lock_guard lock(mutex_);
    entries_.push_back(rows);
    ++published_;
    if (entries_.size() > keptCommits) {
        entries_.pop_front();
        ++first_;
    }
}

std::uint64_t SharedWriteLog::published() const {
    const std::lock_guard lock(mutex_);
    return published_;
}

bool SharedWriteLog::collect(std::uint64_t since, std::uint64_t upTo, TouchedRows& into) const {
    const std::lock_guard lock(mutex_);
    if (since < first_ || upTo > published_ || since > upTo) return false;
    for (std::uint64_t commit = since; commit < upTo && !into.overflow; ++commit)
        into.add(entries_[std::size_t(commit - first_)]);
    return true;
}

// MARK: WriteWatch

WriteWatch::WriteWatch(std::shared_ptr<SharedWriteLog> log) : log_(std::move(log)) {}

WriteWatch::~WriteWatch() { detach(); }

void WriteWatch::attach(sqlite3* db) {
    if (db_ == db) return;
    detach();
    labelColumn_ = emailColumn(db, "email_labels");
    noteColumn_ = emailColumn(db, "notes");
    threadItemColumn_ = emailColumn(db, "thread_items");
    emailTagColumn_ = emailColumn(db, "email_tags");
    sqlite3_preupdate_hook(db, preUpdate, this);
    sqlite3_wal_hook(db, committed, this);
    db_ = db;
    // A watch that keeps what it saw cannot tell what happened before; a shared log only
    // hands on commits, and readers count the earlier ones as unknown.
    touched.overflow = !log_;
}

void WriteWatch::detach() {
    if (!db_) return;
    sqlite3_preupdate_hook(db_, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db_, checkpointFrames);
    db_ = nullptr;
    touched.overflow = true;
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
        const int code = old ? sqlite3_preupdate_old(db, column, &value) : sqlite3_preupdate_new(db, column, &value);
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

// After each commit in WAL mode, with the write lock already released: the commit is
// visible to every reader that starts now, so a reader of the log finds it in the database.
int WriteWatch::committed(void* context, sqlite3* db, const char* database, int frames) {
    auto& watch = *static_cast<WriteWatch*>(context);
    if (std::strcmp(database, "main") == 0) {
        ++watch.commits;
        if (watch.log_) {
            watch.log_->publish(watch.touched);
            watch.touched.clear();
        }
    }
    if (frames >= checkpointFrames) sqlite3_wal_checkpoint(db, database);
    return SQLITE_OK;
}

// MARK: The commit counter

std::optional<std::uint32_t> walCommitCounter(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return std::nullopt;
    const QByteArray shm = QByteArray(name) + "-shm";
    const int fd = ::open(shm.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The header is written twice, the second copy first; a reader that finds the two equal
    // and initialised has a whole one.
    unsigned char header[96];
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got != ssize_t(sizeof header) || std::memcmp(header, header + 48, 48) != 0 || header[12] != 1)
        return std::nullopt;
    std::uint32_t version = 0, counter = 0;
    std::memcpy(&version, header, 4);
    if (version != 3007000) return std::nullopt;
    std::memcpy(&counter, header + 8, 4);
    return counter;
}

}  // namespace vantel
