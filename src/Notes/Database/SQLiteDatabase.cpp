/*
 * Runs SQL on one SQLite connection and keeps compiled statements for reuse. Queries go through
 * forEachRow: prepare takes a statement from the cache or compiles it and binds the values, the
 * loop steps it, and a Checkout gives it back on return or throw. exec joins that path for a
 * single plain statement and otherwise calls sqlite3_exec. The cache holds idle statements alone,
 * so clearing it cannot finalize one that is being stepped.
 */
#include "Notes/Database/SQLiteDatabase.h"

#include <sqlite3.h>

#include <algorithm>

namespace vantel {

// Hands a statement back to the cache when the operation that took it leaves, on every
// path: reset (ending its read) and unbound, so no caller's values stay in SQLite memory.
class SQLiteDatabase::Checkout {
public:
    Checkout(SQLiteDatabase& db, const QString& sql, sqlite3_stmt* statement)
        : db_(db), sql_(sql), statement_(statement) {}
    // Passes true even after a failed step, since the reset in giveBack makes the statement fit to
    // run again.
    ~Checkout() { db_.giveBack(sql_, statement_, true); }
    Checkout(const Checkout&) = delete;
    Checkout& operator=(const Checkout&) = delete;

private:
    SQLiteDatabase& db_;
    // A reference, not a copy: the string must outlive this object, as forEachRow's parameter
    // does.
    const QString& sql_;
    sqlite3_stmt* statement_;
};

namespace {

// A text of exactly one statement, starting with its keyword (a transaction's BEGIN,
// COMMIT, SAVEPOINT and the like, run for every write): kept like the rest. Anything
// else goes to sqlite3_exec as written.
bool isOneStatement(const QString& sql) {
    // "BEGIN" qualifies; "BEGIN;" does not, because of its semicolon. A semicolon inside a string
    // literal also fails the test, which costs no more than the reuse of the statement.
    if (sql.isEmpty() || !sql.front().isLetter()) return false;
    return !sql.contains(u';') && !sql.contains(QLatin1String("--")) && !sql.contains(QLatin1String("/*"));
}

// Kept statements of a changed schema would only be compiled again at their next step.
bool mayChangeSchema(const QString& sql) {
    // Errs towards yes: an UPDATE of a column called "created" matches CREATE too, and merely
    // empties the cache without need.
    return sql.contains(QLatin1String("CREATE"), Qt::CaseInsensitive) ||
           sql.contains(QLatin1String("DROP"), Qt::CaseInsensitive) ||
           sql.contains(QLatin1String("ALTER"), Qt::CaseInsensitive);
}

QString connectionMessage(sqlite3* handle) {
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

}  // namespace

// MARK: Row

std::optional<QString> SQLiteDatabase::Row::text(int column) const {
    // The type is asked first, because reading a column as text may convert it and make a later
    // type answer meaningless.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length must be read after sqlite3_column_text, so that it counts the bytes of the UTF-8
    // form.
    const int length = sqlite3_column_bytes(statement_, column);
    // Builds an empty but non-null string, so a stored '' stays distinct from the absent value
    // that stands for NULL.
    if (bytes == nullptr || length == 0) return QString(QLatin1String(""));
    return QString::fromUtf8(bytes, length);
}

std::optional<QByteArray> SQLiteDatabase::Row::blob(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int length = sqlite3_column_bytes(statement_, column);
    // SQLite returns a null pointer for a zero-length blob; the result is still present, since
    // NULL was ruled out above.
    if (bytes == nullptr || length == 0) return QByteArray("");
    return QByteArray(static_cast<const char*>(bytes), length);
}

// NULL and a zero-length value both come back as an empty view; use isNull to tell them apart.
QByteArrayView SQLiteDatabase::Row::bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    return QByteArrayView(static_cast<const char*>(data),
                          data ? sqlite3_column_bytes(statement_, column) : 0);
}

std::int64_t SQLiteDatabase::Row::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> SQLiteDatabase::Row::int64(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement_, column);
}

bool SQLiteDatabase::Row::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// MARK: Opening and closing

SQLiteDatabase::SQLiteDatabase(const QString& path, bool readOnly) : path_(path) {
    const int flags = readOnly ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX)
                               : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    sqlite3* handle = nullptr;
    const QByteArray utf8Path = path.toUtf8();
    const int result = sqlite3_open_v2(utf8Path.constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        QString message = QStringLiteral("cannot open database");
        // A failed open can still leave a handle, which carries the message and has to be closed.
        // The message is copied out before the close frees it.
        if (handle != nullptr) {
            message = connectionMessage(handle);
            sqlite3_close(handle);
        }
        throw SQLiteError(result, message);
    }
    if (handle == nullptr) throw SQLiteError(result, QStringLiteral("cannot open database"));

    handle_ = handle;
    sqlite3_busy_timeout(handle_, busyTimeoutMilliseconds);
    try {
        if (readOnly) {
            exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
        } else {
            exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
            exec(QStringLiteral("PRAGMA secure_delete = ON"));
            exec(QStringLiteral("PRAGMA synchronous = FULL"));
            // Home's refresh reads the same index pages again and again, which SQLite's
            // default 2 MiB cache reads from the file each time; 32 MiB holds the indexes
            // of a store of 100,000 emails. (A connection that reads pages from all over a
            // larger file maps it as well: mapFile.)
            exec(QStringLiteral("PRAGMA cache_size = -32768"));
            // The mode in force is read and ignored: a file that cannot use WAL still opens.
            forEachRow(QStringLiteral("PRAGMA journal_mode = WAL"), {}, [](const Row&) {});
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        close();
        throw;
    }
}

SQLiteDatabase::~SQLiteDatabase() {
    close();
}

void SQLiteDatabase::mapFile(std::int64_t bytes) {
    const std::int64_t wanted = std::max<std::int64_t>(bytes, 0);
    exec(QStringLiteral("PRAGMA mmap_size = %1").arg(wanted));
    mappedBytes_ = wanted;
}

void SQLiteDatabase::releaseCache() {
    if (!handle_) return;
    sqlite3_db_release_memory(handle_);
    releaseMapping();
}

void SQLiteDatabase::releaseMapping() {
    if (!handle_ || mappedBytes_ == 0) return;
    // Unmapped now and mapped again by the next read. A statement still holding a mapped page
    // keeps the mapping.
    try {
        exec(QStringLiteral("PRAGMA mmap_size = 0"));
        // Setting the size to 0 drops the mapping, and setting it back permits a new one. An error
        // in either step is swallowed, as giving memory back is optional work.
        exec(QStringLiteral("PRAGMA mmap_size = %1").arg(mappedBytes_));
    } catch (const SQLiteError&) {
    }
}

std::int64_t SQLiteDatabase::cacheBytes() const {
    int current = 0, highest = 0;
    if (!handle_ ||
        sqlite3_db_status(handle_, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK)
        return 0;
    return current;
}

void SQLiteDatabase::close() {
    if (handle_ == nullptr) return;
    clearStatementCache();
    // The v2 close tolerates statements still in use: the connection lives on inside SQLite until
    // the last is finalized. A row callback may therefore close the database, and giveBack then
    // sees the null handle and finalizes its statement.
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

// MARK: Operations

void SQLiteDatabase::clearStatementCache() {
    for (sqlite3_stmt* statement : std::as_const(cache_)) sqlite3_finalize(statement);
    cache_.clear();
}

void SQLiteDatabase::exec(const QString& sql) {
    if (handle_ == nullptr) throw SQLiteError::closed();
    // Tested before isOneStatement, so a schema change empties the cache and then runs through
    // sqlite3_exec, without being cached itself.
    if (mayChangeSchema(sql)) {
        clearStatementCache();
    } else if (isOneStatement(sql)) {
        forEachRow(sql, {}, [](const Row&) {});
        return;
    }
    char* errorMessage = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int result = sqlite3_exec(handle_, utf8.constData(), nullptr, nullptr, &errorMessage);
    if (result != SQLITE_OK) {
        // The message is copied into a QString first, because the buffer belongs to SQLite and is
        // freed before the throw.
        QString message =
            errorMessage != nullptr ? QString::fromUtf8(errorMessage) : QStringLiteral("exec failed");
        sqlite3_free(errorMessage);
        throw SQLiteError(result, message);
    }
    sqlite3_free(errorMessage);
}

void SQLiteDatabase::failWithConnectionError(int code) {
    throw SQLiteError(code, connectionMessage(handle_));
}

sqlite3_stmt* SQLiteDatabase::compile(const QString& sql) {
    if (const auto kept = cache_.find(sql); kept != cache_.end()) {
        sqlite3_stmt* statement = *kept;
        // Taken out while in use, so one statement is never stepped by two nested runs. Whoever
        // receives it must pass it to giveBack.
        cache_.erase(kept);
        return statement;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept for long. Just the first
    // statement of the text is compiled, and anything after it is ignored.
    const int result =
        sqlite3_prepare_v3(handle_, utf8.constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK) failWithConnectionError(result);
    if (statement == nullptr) failWithConnectionError(0);  // only blanks or comments
    return statement;
}

void SQLiteDatabase::giveBack(const QString& sql, sqlite3_stmt* statement, bool reusable) {
    // The result of reset is ignored: it repeats the error of the last step, which forEachRow has
    // already reported.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // A nested run of the same text gave its own back first, or the connection closed.
    if (!reusable || handle_ == nullptr || cache_.contains(sql)) {
        sqlite3_finalize(statement);
        return;
    }
    // With 128 statements kept, the next one returned finalizes them all and becomes the sole
    // entry. There is no tracking of which were used last.
    if (cache_.size() >= statementCacheLimit) clearStatementCache();
    cache_.insert(sql, statement);
}

sqlite3_stmt* SQLiteDatabase::prepare(const QString& sql, const SQLValues& values) {
    if (handle_ == nullptr) throw SQLiteError::closed();
    sqlite3_stmt* statement = compile(sql);

    // SQLite counts parameters from 1. Parameters beyond the given values read as NULL, because
    // giveBack cleared the former bindings; more values than parameters make a bind fail.
    int position = 1;
    for (const SQLValue& value : values) {
        int bound = SQLITE_OK;
        switch (value.kind()) {
            case SQLValue::Kind::text: {
                // This UTF-8 buffer dies at the end of the case, so the bind below asks SQLite to
                // make its own copy.
                const QByteArray text = value.asText()->toUtf8();
                // A null pointer would bind NULL; the empty text must stay ''.
                bound = text.isEmpty() ? sqlite3_bind_text(statement, position, "", 0, SQLITE_STATIC)
                                       : sqlite3_bind_text64(statement, position, text.constData(),
                                                             static_cast<sqlite3_uint64>(text.size()),
                                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case SQLValue::Kind::int64:
                bound = sqlite3_bind_int64(statement, position, *value.asInt());
                break;
            case SQLValue::Kind::blob: {
                const QByteArray& bytes = *value.asBlob();
                // A zero-length blob is bound as such, since a null data pointer would turn it
                // into NULL.
                bound = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, position, 0)
                                        : sqlite3_bind_blob64(statement, position, bytes.constData(),
                                                              static_cast<sqlite3_uint64>(bytes.size()),
                                                              SQLITE_TRANSIENT);
                break;
            }
            case SQLValue::Kind::null:
                bound = sqlite3_bind_null(statement, position);
                break;
        }
        if (bound != SQLITE_OK) {
            // Captures the message before giveBack, whose calls on the same connection could
            // replace it. No Checkout exists yet, so the statement is returned by hand, and is
            // finalized rather than kept.
            const SQLiteError error(bound, connectionMessage(handle_));
            giveBack(sql, statement, false);
            throw error;
        }
        ++position;
    }
    return statement;
}

void SQLiteDatabase::forEachRow(const QString& sql, const SQLValues& values,
                                const std::function<void(const Row&)>& body) {
    sqlite3_stmt* statement = prepare(sql, values);
    // Declared before the first step, so that a throwing body or a failed step still returns the
    // statement. The error text is read before unwinding reaches this object.
    const Checkout checkout(*this, sql, statement);
    const Row row(statement);
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            body(row);
            continue;
        }
        if (result == SQLITE_DONE) return;
        failWithConnectionError(result);
    }
}

std::int64_t SQLiteDatabase::run(const QString& sql, const SQLValues& values) {
    forEachRow(sql, values, [](const Row&) {});
    // SQLite reports the rows changed by the latest INSERT, UPDATE or DELETE. After another kind
    // of statement, such as BEGIN, this is still the count of that earlier change.
    return sqlite3_changes64(handle_);
}

std::optional<std::int64_t> SQLiteDatabase::scalarInt(const QString& sql, const SQLValues& values) {
    std::optional<std::int64_t> first;
    bool seen = false;
    forEachRow(sql, values, [&](const Row& row) {
        // The separate flag matters when the first row holds NULL: first is then still empty, and
        // a second row must not fill it. The remaining rows are stepped all the same.
        if (!seen) first = row.int64(0);
        seen = true;
    });
    return first;
}

std::int64_t SQLiteDatabase::foreignKeyViolations() {
    std::int64_t count = 0;
    forEachRow(QStringLiteral("PRAGMA foreign_key_check"), {}, [&](const Row&) { ++count; });
    return count;
}

bool SQLiteDatabase::checkpointTruncate() {
    std::optional<bool> busy;
    try {
        forEachRow(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [&](const Row& row) {
            // The first column is 0 when the checkpoint was not blocked. A NULL there counts as
            // busy, and no row at all gives false below.
            if (!busy) busy = row.int64(0).value_or(1) != 0;
        });
    } catch (const SQLiteError& error) {
        if (error.code() == SQLITE_BUSY || error.code() == SQLITE_LOCKED) return false;
        throw;
    }
    return busy.has_value() && !*busy;
}

bool SQLiteDatabase::checkpointWithoutWaiting() {
    // On a closed connection this call throws the usual closed error before any handle is touched.
    if (!handle_) return checkpointTruncate();
    // A busy handler that gives up at once turns the wait for readers into a passive pass.
    sqlite3_busy_timeout(handle_, 0);
    // The destructor puts the normal time-out back on return and on throw alike; otherwise later
    // statements would fail at the first lock they meet.
    struct Restore {
        sqlite3* handle;
        ~Restore() { sqlite3_busy_timeout(handle, busyTimeoutMilliseconds); }
    } restore{handle_};
    return checkpointTruncate();
}

}  // namespace vantel
