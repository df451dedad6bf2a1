// What a connection's writes touched of the texts email searches read: the emails (by
// reference id), the threads and the tags whose rows were inserted, updated or deleted,
// cascades included. A pre-update hook notes them as they happen; a write-ahead-log hook
// counts the connection's commits and, for a connection that shares its writes, hands
// each commit's rows to the database file's SharedWriteLog, so a folded copy kept on
// another connection of the same process can read just those rows again.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

namespace vantel {

struct TouchedRows {
    QSet<QByteArray> emails, threads, tags;
    bool overflow = false;  // too much changed, or a row could not be told: read everything

    bool empty() const { return !overflow && emails.isEmpty() && threads.isEmpty() && tags.isEmpty(); }
    void clear();
    void add(const TouchedRows& other);
};

// The commits that connections of this process shared for one database file, in commit
// order. Only the latest few are kept; a reader that fell further behind reads everything.
class SharedWriteLog {
public:
    // The log of the connection's main database file; null for a database without a file.
    static std::shared_ptr<SharedWriteLog> of(sqlite3* db);

    void publish(const TouchedRows& rows);
    std::uint64_t published() const;
    // Adds what the commits numbered `since` (exclusive) to `upTo` (inclusive) touched;
    // false when some of them are no longer kept.
    bool collect(std::uint64_t since, std::uint64_t upTo, TouchedRows& into) const;

private:
    mutable std::mutex mutex_;
    std::deque<TouchedRows> entries_;  // the commits first_ + 1 ... published_
    std::uint64_t first_ = 0;
    std::uint64_t published_ = 0;
};

class WriteWatch {
public:
    // With a log, every commit's touched rows go to it and `touched` starts over.
    explicit WriteWatch(std::shared_ptr<SharedWriteLog> log = nullptr);
    ~WriteWatch();
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Installs the hooks on the connection (replacing the automatic checkpoint hook, whose
    // work the commit hook then does); call detach before the connection closes.
    void attach(sqlite3* db);
    void detach();
    sqlite3* connection() const { return db_; }

    TouchedRows touched;        // since the owner last cleared it (or the last commit, with a log)
    std::uint64_t commits = 0;  // of the main database, in write-ahead-log mode

private:
    static void preUpdate(void* context, sqlite3* db, int op, const char* database, const char* table,
                          long long, long long);
    static int committed(void* context, sqlite3* db, const char* database, int frames);

    std::shared_ptr<SharedWriteLog> log_;
    sqlite3* db_ = nullptr;
    // Where the email id sits in each table that holds one; -1 when it could not be found.
    int labelColumn_ = -1, noteColumn_ = -1, threadItemColumn_ = -1, emailTagColumn_ = -1;
};

// The count of commits in the database's write-ahead-log index (the "iChange" member of the
// wal-index header in the -shm file, which SQLite increments with every commit by any
// connection of any process). Nothing when the database is not in WAL mode or the header
// is being written just now.
std::optional<std::uint32_t> walCommitCounter(sqlite3* db);

}  // namespace vantel
