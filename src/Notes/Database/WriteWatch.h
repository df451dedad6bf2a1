// What this process's watched connections wrote to one database file, and whether any
// other connection (of this process or of another) committed between their commits.
//
// A WriteWatch notes, through a pre-update hook, the emails (by reference id), threads and
// tags whose rows its connection inserted, updated or deleted, cascades included. At each
// commit its commit hook, which runs while the connection holds the write lock, adds the
// commit to the file's CommitLog and tells whether it came straight after the commit
// before it in the log:
// - after its own: when SQLITE_FCNTL_DATA_VERSION moved by that commit alone (the pager
//   counts its own commits and every change of the file it notices when a read starts);
// - after another watched connection's: when that connection, made to look at the file
//   (PRAGMA data_version), notices nothing since its commit: its view of the file was
//   exactly what that commit left.
// A watch that publishes hands its rows on with its commits; the others keep them.
// Nothing here opens SQLite's files: closing any descriptor of one drops its locks.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace vantel {

struct TouchedRows {
    QSet<QByteArray> emails, threads, tags;
    bool overflow = false;  // too much changed, or a row could not be told: read everything

    bool empty() const { return !overflow && emails.isEmpty() && threads.isEmpty() && tags.isEmpty(); }
    void clear();
    void add(const TouchedRows& other);
};

class WriteWatch;

// The commits of the watched connections of one database file, numbered from 1 in commit
// order; only the latest few are kept. `reader` is always the caller's own connection,
// used from its own thread.
class CommitLog {
public:
    // The log of the connection's main database file; null for a database without a file.
    static std::shared_ptr<CommitLog> of(sqlite3* db);

    // The number of the last commit, when every commit so far has finished: a read the
    // reader starts afterwards sees them all. Nothing when that is not known.
    std::optional<std::uint64_t> settled(sqlite3* reader);
    // The number of the last commit, when every commit after `since` was the reader's own.
    std::optional<std::uint64_t> ownRunAfter(std::uint64_t since, sqlite3* reader);
    // Whether every commit after `since`, up to `upTo`, came straight after the one before;
    // adds the rows the other connections published. False too when one is no longer kept.
    bool collect(std::uint64_t since, std::uint64_t upTo, sqlite3* reader, TouchedRows& into);
    // Whether nothing at all was committed after commit `last`: called inside the reader's
    // read transaction, whose snapshot is then the file as that commit left it.
    bool quietAfter(std::uint64_t last, sqlite3* reader);

private:
    friend class WriteWatch;
    struct Entry {
        sqlite3* by = nullptr;
        bool straight = false;
        TouchedRows rows;
    };
    void committing(WriteWatch& watch);
    void rolledBack(WriteWatch& watch);
    void leave(WriteWatch& watch);
    bool quiet(WriteWatch& watch, sqlite3* reader);

    std::mutex mutex_;
    std::deque<Entry> entries_;  // the commits first_ ... last_
    std::uint64_t first_ = 1;
    std::uint64_t last_ = 0;
    WriteWatch* lastBy_ = nullptr;
};

class WriteWatch {
public:
    // With `publishes`, every commit's touched rows go to the log and `touched` starts over.
    explicit WriteWatch(bool publishes = false) : publishes_(publishes) {}
    ~WriteWatch();
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Installs the hooks on the connection and joins its file's log; call detach before
    // the connection closes.
    void attach(sqlite3* db);
    void detach();
    sqlite3* connection() const { return db_; }
    CommitLog* log() const { return log_.get(); }

    TouchedRows touched;  // since the owner last cleared it (or the last commit, when publishing)

private:
    friend class CommitLog;
    static void preUpdate(void* context, sqlite3* db, int op, const char* database, const char* table,
                          long long, long long);
    static int committing(void* context);
    static void rolledBack(void* context);

    const bool publishes_;
    std::shared_ptr<CommitLog> log_;
    sqlite3* db_ = nullptr;
    // The pager's data version the connection has when nothing else committed since its
    // last commit; kept by the log, under its mutex.
    std::optional<std::uint32_t> version_;
    // Where the email id sits in each table that holds one; -1 when it could not be found.
    int labelColumn_ = -1, noteColumn_ = -1, threadItemColumn_ = -1, emailTagColumn_ = -1;
};

}  // namespace vantel
