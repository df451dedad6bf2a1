// Counts the SQL statements every connection opened after it was made runs while it is
// armed, through SQLite's statement trace: an automatic extension puts the trace on each
// new connection, so the stores' own connections are followed without a seam in them.
// One at a time per process.
#pragma once

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace vantel::test {

class StatementTrace {
public:
    struct Counts {
        int statements = 0;
        int reads = 0;
        int writeTransactions = 0;
    };

    StatementTrace() {
        instance() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementTrace::traceConnection));
    }
    ~StatementTrace() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StatementTrace::traceConnection));
        instance() = nullptr;
    }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    void arm() {
        std::lock_guard lock(mutex_);
        counts_ = {};
        texts_.clear();
        armed_ = true;
    }
    void disarm() { armed_ = false; }

    Counts counts() const {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    // Every statement counted, in order, with "read" or "write" before it.
    QStringList texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    // Read on the stores' threads.
    static std::atomic<StatementTrace*>& instance() {
        static std::atomic<StatementTrace*> current = nullptr;
        return current;
    }

    static int traceConnection(sqlite3* db, char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementTrace::traced, nullptr);
        return SQLITE_OK;
    }

    static int traced(unsigned, void*, void* statement, void* sqlText) {
        StatementTrace* self = instance();
        if (!self || !self->armed_) return 0;
        const QString sql = QString::fromUtf8(static_cast<const char*>(sqlText)).trimmed();
        // A trigger's program is traced as a comment; it is part of its statement.
        if (sql.startsWith(QStringLiteral("--"))) return 0;
        const QString head = sql.section(QLatin1Char(' '), 0, 0).toUpper();
        const bool control = head == QStringLiteral("BEGIN") || head == QStringLiteral("COMMIT") ||
                             head == QStringLiteral("ROLLBACK") || head == QStringLiteral("SAVEPOINT") ||
                             head == QStringLiteral("RELEASE") || head == QStringLiteral("PRAGMA");
        const bool read = !control && sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement));
        std::lock_guard lock(self->mutex_);
        ++self->counts_.statements;
        if (read) ++self->counts_.reads;
        // Writes open "BEGIN IMMEDIATE"; a plain "BEGIN" holds one snapshot for reads.
        const QString kind = sql.section(QLatin1Char(' '), 1, 1).toUpper();
        if (head == QStringLiteral("BEGIN") &&
            (kind == QStringLiteral("IMMEDIATE") || kind == QStringLiteral("EXCLUSIVE")))
            ++self->counts_.writeTransactions;
        self->texts_ << (read ? QStringLiteral("read  ") : QStringLiteral("write ")) + sql.simplified();
        return 0;
    }

    mutable std::mutex mutex_;
    std::atomic<bool> armed_ = false;
    Counts counts_;
    QStringList texts_;
};

}  // namespace vantel::test
