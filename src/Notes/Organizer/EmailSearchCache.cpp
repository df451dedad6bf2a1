#include "Notes/Organizer/EmailSearchCache.h"

#include "Notes/Organizer/EmailSearchIndex.h"
#include "Notes/Organizer/SearchLog.h"
#include "Support/Allocator.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

namespace vantel {

namespace {

// Bumped whenever what the cache holds or how it is laid out changes: an older one is built again.
constexpr std::int64_t cacheVersion = 4;

// A key's group of row ids: 2^15 slots, for keys within ±2^47 ms (past the year 6000).
constexpr int slotBits = 15;
constexpr std::int64_t slots = std::int64_t(1) << slotBits;
constexpr std::int64_t keyLimit = std::int64_t(1) << 47;

// A date as the first row id of its key's group, clamped to the keys a row can have.
std::int64_t groupStart(std::int64_t key) {
    return std::clamp(key, -keyLimit, keyLimit) * slots;
}

// A row id as a `next` of Hits, in order, 0 never: a search goes on below it.
std::size_t cursorOf(std::int64_t rowid) {
    return std::size_t(std::uint64_t(rowid) ^ (std::uint64_t(1) << 63));
}
std::int64_t rowidOf(std::size_t cursor) {
    return std::int64_t(std::uint64_t(cursor) ^ (std::uint64_t(1) << 63));
}

// Each row of the emails' texts, with its list key; `WHERE` or `ORDER BY` follows.
constexpr const char* rowsSQL =
    "SELECT r.id, r.created_at, l.mail_date, l.title, n.content, t.name,"
    " (SELECT group_concat(g.name, char(10)) FROM email_tags et JOIN tags g ON g.id = et.tag_id"
    " WHERE et.email_reference_id = r.id), es.status, er.remind_at IS NOT NULL, l.sender_key"
    " FROM email_references r LEFT JOIN email_labels l ON l.email_reference_id = r.id"
    " LEFT JOIN notes n ON n.email_reference_id = r.id"
    " LEFT JOIN email_status es ON es.email_reference_id = r.id"
    " LEFT JOIN email_reminders er ON er.email_reference_id = r.id"
    " LEFT JOIN thread_items ti ON ti.email_reference_id = r.id LEFT JOIN threads t ON t.id = ti.thread_id"
    " WHERE r.identity_method = 'rfc_message_id'";

constexpr const char* insertSQL =
    "INSERT INTO texts (rowid, title, note, thread, tags, id, dated) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* placeSQL = "INSERT OR REPLACE INTO emails (id, pos) VALUES (?, ?)";
constexpr const char* filtersSQL =
    "INSERT OR REPLACE INTO filters (pos, status, reminder, sender) VALUES (?, ?, ?, ?)";
// A sender key's number, the key kept once whatever number of emails it sent.
constexpr const char* senderSQL = "SELECT id FROM senders WHERE key = ?";
constexpr const char* newSenderSQL = "INSERT INTO senders (key) VALUES (?)";

// One row's texts by row id, read from the index's own table of them (FTS5's content table:
// the columns in the order declared) rather than through the index, which would look the row
// up there again; the columns as a search reads them.
constexpr const char* textsAtSQL = "SELECT id, c0, c1, c2, c3, c5, c4 FROM texts_content WHERE id = ?";

QByteArray folded(const RawStatement& statement, int column) {
    const std::string_view text = statement.view(column);
    return EmailSearchIndex::fold(text.data(), text.size());
}

bool holdsIn(std::string_view text, const QByteArray& word) {
    return std::size_t(word.size()) <= text.size() &&
           memmem(text.data(), text.size(), word.constData(), std::size_t(word.size())) != nullptr;
}

// Whether a word is in the title, the note, the thread's name or one of the tag names (one
// a line): never across two of them.
bool holds(std::string_view title, std::string_view note, std::string_view thread, std::string_view tags,
           const QByteArray& word) {
    if (holdsIn(title, word) || holdsIn(note, word) || holdsIn(thread, word)) return true;
    while (!tags.empty()) {
        const std::size_t end = std::min(tags.find('\n'), tags.size());
        if (holdsIn(tags.substr(0, end), word)) return true;
        tags.remove_prefix(std::min(end + 1, tags.size()));
    }
    return false;
}
// Whether the row's texts, in the columns textsAtSQL gives them, hold every word: each column
// is read once, not once for each word.
bool holdsAll(const RawStatement& row, const std::vector<QByteArray>& words) {
    const std::string_view title = row.view(1), note = row.view(2), thread = row.view(3), tags = row.view(4);
    return std::all_of(words.begin(), words.end(),
                       [&](const QByteArray& word) { return holds(title, note, thread, tags, word); });
}

// Where a word's trigrams that cover it side by side begin, as character indexes: every third
// one, and the last. The index only chooses candidates, each checked against its texts, and
// each further trigram ANDed costs its whole list's walk while rarely ruling out a row the
// covering ones let through.
std::vector<std::size_t> coveringTrigrams(std::size_t characters) {
    std::vector<std::size_t> at;
    if (characters < 3) return at;
    for (std::size_t i = 0; i + 3 <= characters; i += 3) at.push_back(i);
    if (at.back() + 3 < characters) at.push_back(characters - 3);
    return at;
}

// A word's covering trigrams as an FTS5 query, each quoted; empty for a word of fewer than
// three characters, which trigrams cannot find.
QByteArray trigramsOf(const QByteArray& word, QSet<QByteArray>& seen) {
    std::vector<qsizetype> starts;  // where each UTF-8 character begins
    for (qsizetype i = 0; i < word.size(); ++i)
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(word.size());
    QByteArray query;
    for (const std::size_t i : coveringTrigrams(starts.size() - 1)) {
        const QByteArray gram = word.mid(starts[i], starts[i + 3] - starts[i]);
        if (seen.contains(gram)) continue;
        seen.insert(gram);
        QByteArray quoted = gram;
        quoted.replace('"', "\"\"");
        if (!query.isEmpty()) query += " AND ";
        query += '"' + quoted + '"';
    }
    return query;
}

// One read transaction for a search's statements on the file: each alone would begin and end
// one of its own, taking the WAL's locks and reading its header again, which cost more than
// reading a row.
class OneRead {
public:
    explicit OneRead(SQLiteDatabase& file) : file_(file) { file_.exec(QStringLiteral("BEGIN")); }
    ~OneRead() {
        try {
            file_.exec(QStringLiteral("COMMIT"));
        } catch (const SQLiteError&) {
            // Nothing was written: a read ends with its connection at the latest.
        }
    }
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;

private:
    SQLiteDatabase& file_;
};

// A store whose emails a cache cannot keep in list order.
struct Unkept {};
// A build left by an earlier run that cannot be gone on with: started over.
struct StartOver {};

// The file's tables, empty.
void createTables(SQLiteDatabase& file) {
    file.exec(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID"));
    file.exec(
        QStringLiteral("CREATE TABLE emails (id TEXT PRIMARY KEY, pos INTEGER NOT NULL) WITHOUT ROWID"));
    file.exec(QStringLiteral(
        "CREATE VIRTUAL TABLE texts USING fts5(title, note, thread, tags, id UNINDEXED,"
        " dated UNINDEXED, tokenize = 'trigram case_sensitive 1', detail = none, columnsize = 0)"));
    // Each row's status, reminder and sender by its row id, with an index of each in list
    // order: an is:, has:reminder or from: search walks its emails newest first and stops
    // at enough. A sender key is kept once, a row names it by its number.
    file.exec(QStringLiteral(
        "CREATE TABLE senders (id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE);"
        "CREATE TABLE filters (pos INTEGER PRIMARY KEY, status TEXT, reminder INTEGER NOT NULL,"
        " sender INTEGER);"
        "CREATE INDEX filters_status ON filters (status, pos) WHERE status IS NOT NULL;"
        "CREATE INDEX filters_reminder ON filters (pos) WHERE reminder = 1;"
        "CREATE INDEX filters_sender ON filters (sender, pos) WHERE sender IS NOT NULL"));
}

void removeFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

// What a build cut short (a quit, a kill) left in its file: the search log's row it began
// at, the list key up to which every email is written, and how many.
struct EmailSearchCache::Resume {
    std::int64_t log = 0;
    std::int64_t through = 0;
    std::int64_t emails = 0;
};

std::optional<EmailSearchCache::Resume> EmailSearchCache::resumable(const QString& part) {
    if (!QFile::exists(part)) return std::nullopt;
    try {
        SQLiteDatabase file(part);
        const auto value = [&](const char* key) {
            return file.scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                                  {QString::fromUtf8(key)});
        };
        if (value("version") != cacheVersion || value("complete")) return std::nullopt;
        const auto log = value("log"), through = value("through"), emails = value("emails");
        if (!log || !through || !emails) return std::nullopt;
        return Resume{*log, *through, *emails};
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

struct EmailSearchCache::Row {
    QByteArray id;
    std::int64_t key = 0;
    bool dated = false;
    bool plain = true;  // both dates integers
    QByteArray title, note, thread, tags;
    std::optional<QByteArray> status;  // as stored
    bool reminder = false;
    std::optional<QByteArray> sender;  // the sender key

    static Row of(const RawStatement& statement) {
        Row row;
        row.id = statement.bytes(0);
        row.plain = statement.isInteger(1) && (statement.isNull(2) || statement.isInteger(2));
        row.dated = !statement.isNull(2);
        row.key = statement.int64(row.dated ? 2 : 1);
        row.title = folded(statement, 3);
        row.note = folded(statement, 4);
        row.thread = folded(statement, 5);
        row.tags = folded(statement, 6);
        if (!statement.isNull(7)) row.status = statement.bytes(7);
        row.reminder = statement.int64(8) != 0;
        if (!statement.isNull(9)) row.sender = statement.bytes(9);
        return row;
    }
    bool passes(const Filters& filters) const {
        return (!filters.status || status == filters.status) && (!filters.reminder || reminder) &&
               (!filters.sender || sender == filters.sender);
    }
    bool keyable() const { return plain && key >= -keyLimit && key < keyLimit; }
    bool holds(const QByteArray& word) const {
        const auto view = [](const QByteArray& text) {
            return std::string_view(text.constData(), std::size_t(text.size()));
        };
        return vantel::holds(view(title), view(note), view(thread), view(tags), word);
    }
};

// The statements that write rows into the file, with the sender keys' numbers known so far.
struct EmailSearchCache::Writers {
    explicit Writers(sqlite3* db)
        : texts(db, insertSQL),
          positions(db, placeSQL),
          filters(db, filtersSQL),
          sender(db, senderSQL),
          newSender(db, newSenderSQL) {}
    Writers(StatementShelf& shelf, sqlite3* db)
        : texts(shelf, db, insertSQL),
          positions(shelf, db, placeSQL),
          filters(shelf, db, filtersSQL),
          sender(shelf, db, senderSQL),
          newSender(shelf, db, newSenderSQL) {}
    // The key's number, the key kept when it is new.
    std::int64_t senderNumber(const QByteArray& key) {
        if (const auto known = senders.constFind(key); known != senders.cend()) return *known;
        sender.bind(1, key);
        std::int64_t number = 0;
        if (sender.step()) {
            number = sender.int64(0);
        } else {
            newSender.bind(1, key);
            newSender.step();
            number = sqlite3_last_insert_rowid(sqlite3_db_handle(newSender.handle()));
        }
        sender.reset();
        senders.insert(key, number);
        return number;
    }
    RawStatement texts, positions, filters, sender, newSender;
    QHash<QByteArray, std::int64_t> senders;
};

// What the file does not hold yet: the rows the log named since the file's mark, by row id,
// and the file's rows they replace or that are gone.
struct EmailSearchCache::Staging {
    std::map<std::int64_t, Row> rows;
    QHash<QByteArray, std::int64_t> at;          // a staged row's id: its row id
    QHash<QByteArray, std::int64_t> superseded;  // an id's row in the file, hidden
    QSet<std::int64_t> hidden;                   // those rows' ids
    bool empty() const { return at.isEmpty() && superseded.isEmpty(); }
    // The emails staged or dropped.
    std::size_t count() const {
        auto count = std::size_t(superseded.size());
        for (auto it = at.cbegin(); it != at.cend(); ++it) count += superseded.contains(it.key()) ? 0 : 1;
        return count;
    }
};

QString EmailSearchCache::pathFor(const QString& storePath) {
    return storePath + QStringLiteral(".search-cache");
}

std::int64_t EmailSearchCache::formatVersion() {
    return cacheVersion;
}

bool EmailSearchCache::whole(const QString& path) {
    if (!QFile::exists(path)) return false;
    try {
        SQLiteDatabase file(path, true);
        const auto value = [&](const char* key) {
            return file.scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                                  {QString::fromUtf8(key)});
        };
        return value("version") == cacheVersion && value("complete") == 1;
    } catch (const SQLiteError&) {
        return false;
    }
}

void EmailSearchCache::remove(const QString& storePath) {
    removeFiles(pathFor(storePath));
    removeFiles(pathFor(storePath) + QStringLiteral(".part"));
}

EmailSearchCache::EmailSearchCache(QString path)
    : path_(std::move(path)), staging_(std::make_unique<Staging>()) {}

EmailSearchCache::~EmailSearchCache() {
    // Else the next opening takes them from the log again.
    try {
        takeStaged();
    } catch (const SQLiteError&) {
    }
}

std::unique_ptr<EmailSearchCache> EmailSearchCache::openOrBuild(const QString& path, SQLiteDatabase& store,
                                                                const std::function<bool()>& stopped,
                                                                const std::function<void()>& building) {
    std::unique_ptr<EmailSearchCache> cache(new EmailSearchCache(path));
    // Brought current here, on this connection, so that the store's own only takes what
    // was written since.
    try {
        cache->open();
        if (cache->file_ && cache->take(store)) {
            // The statements kept were made on this connection, which the caller may close.
            cache->detach();
            return cache;
        }
    } catch (const SQLiteError&) {
        if (stopped && stopped()) throw;
        // Unreadable or of another shape: built again below.
    }
    cache->file_.reset();
    if (building) building();
    if (!cache->build(store, stopped)) return nullptr;
    cache->open();
    if (!cache->file_ || !cache->take(store)) {
        // Gone on from a cut build that no longer fits the store (replaced meanwhile): whole.
        cache->file_.reset();
        if (!cache->build(store, stopped, false)) return nullptr;
        cache->open();
        if (!cache->file_ || !cache->take(store))
            throw SQLiteError(SQLITE_CORRUPT, QStringLiteral("the search cache was not kept"));
    }
    cache->detach();
    return cache;
}

// Opens the file when it is a whole cache of this version; else leaves file_ empty.
void EmailSearchCache::open() {
    fileShelf_.clear();
    file_.reset();
    if (!QFile::exists(path_)) return;
    auto file = std::make_unique<SQLiteDatabase>(path_);
    // Searches read a few pages of the index, but a filter's emails a page each of their places
    // and texts (a few thousand at most, the filters' start being bounded): those stay for the
    // next search. The rest stay in the system's cache; idle, the pages are given back.
    file->exec(QStringLiteral("PRAGMA cache_size = -16384"));
    file->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    const auto value = [&](const char* key) {
        return file->scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                               {QString::fromUtf8(key)});
    };
    if (value("version") != cacheVersion || value("complete") != 1) return;
    file_ = std::move(file);
    reload();
    checked_ = false;
}

// The file as it is now, nothing staged.
void EmailSearchCache::reload() {
    *staging_ = Staging();
    const auto value = [&](const char* key) {
        return file_->scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                                {QString::fromUtf8(key)});
    };
    logSeen_ = value("log").value_or(0);
    fileMark_ = logSeen_;
    size_ = std::size_t(value("emails").value_or(0));
    fileVersion_ = file_->scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
}

// Another connection's commit to the file (another store's cache of it) changes its
// data_version; this one's do not.
bool EmailSearchCache::writtenElsewhere() {
    return file_->scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0) != fileVersion_;
}

bool EmailSearchCache::hidden(std::int64_t rowid) const {
    return !staging_->hidden.isEmpty() && staging_->hidden.contains(rowid);
}

bool EmailSearchCache::build(SQLiteDatabase& store, const std::function<bool()>& stopped, bool goOn) {
    fileShelf_.clear();
    file_.reset();
    const QString part = path_ + QStringLiteral(".part");
    // A build a quit or a kill cut short goes on from what it wrote; one that cannot is
    // started over.
    std::optional<Resume> resume = goOn ? resumable(part) : std::nullopt;
    if (!resume) removeFiles(part);
    try {
        bool whole = false;
        try {
            whole = write(store, stopped, part, resume);
        } catch (const StartOver&) {
            removeFiles(part);
            whole = write(store, stopped, part, std::nullopt);
        }
        if (!whole) {
            removeFiles(part);
            return false;
        }
    } catch (...) {
        // Stopped, the steps written stay for the next build to go on from.
        if (!stopped || !stopped() || !resumable(part)) removeFiles(part);
        throw;
    }
    // On the disk before it takes the cache's name.
    const QByteArray partName = QFile::encodeName(part);
    if (const int descriptor = ::open(partName.constData(), O_RDONLY | O_CLOEXEC); descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
    if (std::rename(partName.constData(), QFile::encodeName(path_).constData()) != 0)
        throw SQLiteError(SQLITE_CANTOPEN, QStringLiteral("the search cache could not be kept"));
    ++readings_;
    HeapTrim::afterLargeWork();
    return true;
}

// The whole cache into `part`, after what `resume` says an earlier build wrote there;
// false when the store's emails cannot be kept in list order. Each step of emails is
// committed with the key it reached, so a quit or a kill loses at most one step.
bool EmailSearchCache::write(SQLiteDatabase& store, const std::function<bool()>& stopped, const QString& part,
                             const std::optional<Resume>& resume) {
    std::int64_t emails = resume ? resume->emails : 0;
    bool whole = true;
    {
        SQLiteDatabase file(part);
        // Its long steps (the merge at the end) end too when the build is stopped.
        if (stopped)
            sqlite3_progress_handler(
                file.handle(), 1000,
                [](void* context) -> int {
                    return (*static_cast<const std::function<bool()>*>(context))() ? 1 : 0;
                },
                const_cast<std::function<bool()>*>(&stopped));
        // Nothing of the file counts until it is complete and renamed, but what a cut build
        // committed is gone on from: a log that a kill or a power loss never leaves torn.
        file.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        file.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        file.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
        file.exec(QStringLiteral("PRAGMA cache_size = -16384"));
        QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!resume) createTables(file);
        file.exec(QStringLiteral("BEGIN"));
        std::int64_t logSeen = 0;
        store.exec(QStringLiteral("BEGIN"));
        try {
            const auto end = searchLogEnd(store.handle());
            // Without a log nothing could keep the cache current.
            if (!end) throw Unkept{};
            logSeen = *end;
            if (resume) {
                // What changed since the first part was written is brought in from the log
                // once the cache is whole: the log must still reach back to it.
                TouchedRows logged;
                if (*end < resume->log || !readSearchLog(store.handle(), resume->log, logged,
                                                         std::numeric_limits<std::size_t>::max()))
                    throw StartOver{};
                // Each email changed since leaves the part written: the log brings it back at
                // its place now, so one whose date moved is never in the file twice.
                RawStatement at(file.handle(), "SELECT pos FROM emails WHERE id = ?");
                RawStatement dropText(file.handle(), "DELETE FROM texts WHERE rowid = ?");
                RawStatement dropFilter(file.handle(), "DELETE FROM filters WHERE pos = ?");
                RawStatement dropPlace(file.handle(), "DELETE FROM emails WHERE id = ?");
                for (const QByteArray& id : logged.emails) {
                    at.bind(1, id);
                    if (!at.step()) continue;
                    const std::int64_t pos = at.int64(0);
                    at.reset();
                    dropText.bind(1, pos);
                    dropText.step();
                    dropFilter.bind(1, pos);
                    dropFilter.step();
                    dropPlace.bind(1, id);
                    dropPlace.step();
                    --emails;
                }
                logSeen = resume->log;
            } else {
                file.run(QStringLiteral("INSERT INTO meta (key, value) VALUES ('version', ?), ('log', ?)"),
                         {cacheVersion, logSeen});
            }
            Writers writers(file.handle());
            const std::string sql = std::string(rowsSQL) +
                                    (resume ? " AND coalesce(l.mail_date, r.created_at) > ?" : "") +
                                    " ORDER BY coalesce(l.mail_date, r.created_at), r.id";
            RawStatement rows(store.handle(), sql.c_str());
            if (resume) rows.bind(1, resume->through);
            std::vector<Row> group;
            std::int64_t committed = emails;
            const auto write = [&] {
                // The slots of a key spread over its group, in the order of the ids.
                const auto count = std::int64_t(group.size());
                for (std::int64_t i = 0; i < count; ++i) {
                    const Row& row = group[std::size_t(i)];
                    insert(writers, row, row.key * slots + (i + 1) * slots / (count + 1));
                }
                emails += count;
                if (emails - committed >= buildStep && count > 0) {
                    file.run(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('through', ?), "
                                            "('emails', ?)"),
                             {group.front().key, emails});
                    file.exec(QStringLiteral("COMMIT"));
                    file.exec(QStringLiteral("BEGIN"));
                    committed = emails;
                }
                group.clear();
            };
            while (rows.step()) {
                if (stopped && stopped()) throw SQLiteError(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
                Row row = Row::of(rows);
                if (!row.keyable()) throw Unkept{};
                if (!group.empty() && group.front().key != row.key) write();
                if (std::int64_t(group.size()) + 1 >= slots) throw Unkept{};
                group.push_back(std::move(row));
            }
            write();
            store.exec(QStringLiteral("COMMIT"));
        } catch (const Unkept&) {
            store.exec(QStringLiteral("ROLLBACK"));
            whole = false;
        } catch (...) {
            try {
                store.exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLiteError&) {
            }
            throw;
        }
        if (!whole) return false;
        // One segment: a query reads each trigram's list once.
        file.exec(QStringLiteral("INSERT INTO texts (texts) VALUES ('optimize')"));
        file.run(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('log', ?), ('emails', ?)"),
                 {logSeen, emails});
        file.exec(QStringLiteral("DELETE FROM meta WHERE key = 'through'"));
        // Last: a file without this row is no cache.
        file.run(QStringLiteral("INSERT INTO meta (key, value) VALUES ('complete', 1)"));
        file.exec(QStringLiteral("COMMIT"));
        // The log taken in, so that the file alone is the cache when it takes the name.
        file.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    return true;
}

void EmailSearchCache::releaseMemory() {
    if (!file_) return;
    takeStaged();
    file_->releaseCache();
}

void EmailSearchCache::refresh(SQLiteDatabase& db) {
    if (!db.isOpen()) throw SQLiteError(SQLITE_MISUSE, QStringLiteral("database is closed"));
    if (!usable_) return;
    if (file_ && take(db)) return;
    // Behind what the log holds, or not this store's: built again.
    if (!build(db, {})) {
        usable_ = false;
        return;
    }
    open();
    if (!file_ || !take(db))
        throw SQLiteError(SQLITE_CORRUPT, QStringLiteral("the search cache was not kept"));
}

// Brings the cache current from the search log; false when the log does not reach back.
bool EmailSearchCache::take(SQLiteDatabase& store) {
    sqlite3* db = store.handle();
    // Another store's cache wrote the file: what this one staged may be older than that.
    if (writtenElsewhere()) reload();
    std::vector<Row> rows;
    QSet<QByteArray> touched;
    std::int64_t end = 0;
    store.exec(QStringLiteral("BEGIN"));
    try {
        const auto last = searchLogEnd(db, &storeShelf_);
        if (!last) {
            store.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        end = *last;
        if (end == logSeen_ && checked_) {
            store.exec(QStringLiteral("COMMIT"));
            return true;
        }
        TouchedRows logged;
        if (end < logSeen_ ||
            !readSearchLog(db, logSeen_, logged, std::numeric_limits<std::size_t>::max(), &storeShelf_)) {
            store.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        touched = logged.emails;
        // A renamed thread or tag: its emails' rows hold its name.
        {
            RawStatement threadEmails(storeShelf_, db,
                                      "SELECT email_reference_id FROM thread_items WHERE thread_id = ?");
            for (const QByteArray& thread : logged.threads) {
                threadEmails.bind(1, thread);
                while (threadEmails.step()) touched.insert(threadEmails.bytes(0));
            }
            RawStatement tagEmails(storeShelf_, db,
                                   "SELECT email_reference_id FROM email_tags WHERE tag_id = ?");
            for (const QByteArray& tag : logged.tags) {
                tagEmails.bind(1, tag);
                while (tagEmails.step()) touched.insert(tagEmails.bytes(0));
            }
        }
        const std::string sql = std::string(rowsSQL) + " AND r.id = ?";
        RawStatement row(storeShelf_, db, sql.c_str());
        for (const QByteArray& id : touched) {
            row.bind(1, id);
            if (row.step()) rows.push_back(Row::of(row));
        }
        if (!checked_) {
            // A cache of another store, or of this one before it was replaced, holds other
            // emails: once the log is taken, the counts must agree.
            // The Message-ID emails are those with a Message-ID (the table's check): counted
            // through its index, a fraction of the table's pages.
            const auto stored = store.scalarInt(
                QStringLiteral("SELECT count(*) FROM email_references WHERE message_id IS NOT NULL"));
            RawStatement known(fileShelf_, file_->handle(), "SELECT 1 FROM emails WHERE id = ?");
            std::int64_t count = std::int64_t(size_);
            for (const QByteArray& id : touched) {
                known.bind(1, id);
                if (known.step()) --count;
            }
            count += std::int64_t(rows.size());
            if (stored != count) {
                store.exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
        store.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            store.exec(QStringLiteral("ROLLBACK"));
        } catch (const SQLiteError&) {
        }
        throw;
    }
    if (std::any_of(rows.begin(), rows.end(), [](const Row& row) { return !row.keyable(); })) {
        usable_ = false;
        return true;
    }
    // In one order whatever the hash's: where a row lands must not depend on it.
    std::vector<QByteArray> ids(touched.begin(), touched.end());
    std::sort(ids.begin(), ids.end());
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    if (ids.size() > stagedLimit || !stage(ids, rows)) {
        // Many, or no free place among the staged rows: the file takes those, then these,
        // the way that numbers a full group again.
        if (!takeStaged() || !writeRows(ids, rows, end)) return take(store);
    }
    logSeen_ = end;
    checked_ = true;
    if (staging_->count() > stagedLimit || logSeen_ - fileMark_ > stagedLogLimit) takeStaged();
    return true;
}

bool EmailSearchCache::stage(const std::vector<QByteArray>& touched, const std::vector<Row>& rows) {
    Staging& staging = *staging_;
    RawStatement position(fileShelf_, file_->handle(), "SELECT pos FROM emails WHERE id = ?");
    for (const QByteArray& id : touched) {
        if (const auto at = staging.at.find(id); at != staging.at.end()) {
            // Staged before: its file row, if any, is hidden already.
            staging.rows.erase(*at);
            staging.at.erase(at);
            --size_;
        } else if (!staging.superseded.contains(id)) {
            position.bind(1, id);
            if (!position.step()) continue;
            staging.superseded.insert(id, position.int64(0));
            staging.hidden.insert(position.int64(0));
            --size_;
        }
    }
    for (const Row& row : rows)
        if (!place(row)) return false;
    return true;
}

// Its file row's id when that still lies between its neighbours (an edit that keeps the
// date), else one halfway between them, as put() does in the file.
bool EmailSearchCache::place(const Row& row) {
    Staging& staging = *staging_;
    const std::int64_t base = row.key * slots;
    std::vector<std::pair<std::int64_t, QByteArray>> group;
    {
        RawStatement members(fileShelf_, file_->handle(),
                             "SELECT rowid, id FROM texts WHERE rowid >= ? AND rowid < ?");
        members.bind(1, base);
        sqlite3_bind_int64(members.handle(), 2, base + slots);
        while (members.step())
            if (!hidden(members.int64(0))) group.emplace_back(members.int64(0), members.bytes(1));
    }
    for (auto it = staging.rows.lower_bound(base); it != staging.rows.end() && it->first < base + slots; ++it)
        group.emplace_back(it->first, it->second.id);
    // In a group the row ids follow the ids.
    std::sort(group.begin(), group.end());
    const auto after =
        std::lower_bound(group.begin(), group.end(), row.id,
                         [](const auto& held, const QByteArray& id) { return held.second < id; });
    const std::int64_t low = after == group.begin() ? base : std::prev(after)->first;
    const std::int64_t high = after == group.end() ? base + slots : after->first;
    std::int64_t rowid = 0;
    if (const auto old = staging.superseded.find(row.id);
        old != staging.superseded.end() && *old > low && *old < high)
        rowid = *old;
    else if (high - low >= 2)
        rowid = low + (high - low) / 2;
    else
        return false;
    staging.rows.insert_or_assign(rowid, row);
    staging.at.insert(row.id, rowid);
    ++size_;
    return true;
}

bool EmailSearchCache::takeStaged() {
    if (!file_ || staging_->empty()) return true;
    std::vector<QByteArray> ids;
    for (auto it = staging_->superseded.cbegin(); it != staging_->superseded.cend(); ++it)
        ids.push_back(it.key());
    for (auto it = staging_->at.cbegin(); it != staging_->at.cend(); ++it)
        if (!staging_->superseded.contains(it.key())) ids.push_back(it.key());
    std::sort(ids.begin(), ids.end());
    std::vector<Row> rows;
    rows.reserve(staging_->rows.size());
    for (const auto& [rowid, row] : staging_->rows) rows.push_back(row);
    if (!writeRows(ids, rows, logSeen_)) return false;
    *staging_ = Staging();
    return true;
}

bool EmailSearchCache::writeRows(const std::vector<QByteArray>& touched, const std::vector<Row>& rows,
                                 std::int64_t mark) {
    const auto rollBack = [&] {
        try {
            file_->exec(QStringLiteral("ROLLBACK"));
        } catch (const SQLiteError&) {
        }
    };
    std::int64_t size = 0;
    file_->exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (writtenElsewhere()) {
            rollBack();
            reload();
            return false;
        }
        size = file_->scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = 'emails'")).value_or(0);
        for (const QByteArray& id : touched) size -= drop(id) ? 1 : 0;
        for (const Row& row : rows) put(row);
        size += std::int64_t(rows.size());
        file_->run(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'log'"), {mark});
        file_->run(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'emails'"), {size});
        file_->exec(QStringLiteral("COMMIT"));
    } catch (const Unkept&) {
        // A date with no free slot left: nothing of it is kept, and the caller searches another way.
        rollBack();
        usable_ = false;
        return true;
    } catch (...) {
        rollBack();
        throw;
    }
    size_ = std::size_t(size);
    fileMark_ = mark;
    return true;
}

bool EmailSearchCache::drop(const QByteArray& id) {
    RawStatement position(fileShelf_, file_->handle(), "SELECT pos FROM emails WHERE id = ?");
    position.bind(1, id);
    if (!position.step()) return false;
    const std::int64_t rowid = position.int64(0);
    RawStatement text(fileShelf_, file_->handle(), "DELETE FROM texts WHERE rowid = ?");
    text.bind(1, rowid);
    text.step();
    RawStatement filters(fileShelf_, file_->handle(), "DELETE FROM filters WHERE pos = ?");
    filters.bind(1, rowid);
    filters.step();
    RawStatement email(fileShelf_, file_->handle(), "DELETE FROM emails WHERE id = ?");
    email.bind(1, id);
    email.step();
    return true;
}

// A row in its place: a free slot between its neighbours of the same key, else the key's
// group numbered again with even gaps.
void EmailSearchCache::put(const Row& row) {
    sqlite3* db = file_->handle();
    const std::int64_t base = row.key * slots;
    struct Held {
        std::int64_t rowid;
        QByteArray id;
    };
    std::vector<Held> group;
    {
        RawStatement members(fileShelf_, db,
                             "SELECT rowid, id FROM texts WHERE rowid >= ? AND rowid < ? ORDER BY rowid");
        members.bind(1, base);
        sqlite3_bind_int64(members.handle(), 2, base + slots);
        while (members.step()) group.push_back({members.int64(0), members.bytes(1)});
    }
    const auto after = std::lower_bound(group.begin(), group.end(), row.id,
                                        [](const Held& held, const QByteArray& id) { return held.id < id; });
    const std::int64_t low = after == group.begin() ? base : std::prev(after)->rowid;
    const std::int64_t high = after == group.end() ? base + slots : after->rowid;
    Writers writers(fileShelf_, db);
    const auto place = [&](const Row& placed, std::int64_t rowid) {
        EmailSearchCache::insert(writers, placed, rowid);
    };
    // Slot 0 of a group is never used: a free slot lies strictly between its neighbours.
    if (high - low >= 2) {
        place(row, low + (high - low) / 2);
        return;
    }
    // Full between its neighbours: the group again, this row among them, with even gaps.
    std::vector<Row> members;
    {
        RawStatement read(
            fileShelf_, db,
            "SELECT t.id, t.title, t.note, t.thread, t.tags, t.dated, f.status, f.reminder, s.key FROM "
            "texts t LEFT JOIN filters f ON f.pos = t.rowid LEFT JOIN senders s ON s.id = f.sender "
            "WHERE t.rowid = ?");
        for (const Held& held : group) {
            read.bind(1, held.rowid);
            if (!read.step()) continue;
            Row member;
            member.id = read.bytes(0);
            member.title = read.bytes(1);
            member.note = read.bytes(2);
            member.thread = read.bytes(3);
            member.tags = read.bytes(4);
            member.dated = read.int64(5) != 0;
            if (!read.isNull(6)) member.status = read.bytes(6);
            member.reminder = read.int64(7) != 0;
            if (!read.isNull(8)) member.sender = read.bytes(8);
            member.key = row.key;
            members.push_back(std::move(member));
        }
    }
    if (std::int64_t(members.size()) + 2 >= slots) throw Unkept{};
    RawStatement remove(fileShelf_, db, "DELETE FROM texts WHERE rowid >= ? AND rowid < ?");
    remove.bind(1, base);
    sqlite3_bind_int64(remove.handle(), 2, base + slots);
    remove.step();
    RawStatement unfilter(fileShelf_, db, "DELETE FROM filters WHERE pos >= ? AND pos < ?");
    unfilter.bind(1, base);
    sqlite3_bind_int64(unfilter.handle(), 2, base + slots);
    unfilter.step();
    members.insert(members.begin() + (after - group.begin()), row);
    const auto count = std::int64_t(members.size());
    for (std::int64_t i = 0; i < count; ++i)
        place(members[std::size_t(i)], base + (i + 1) * slots / (count + 1));
}

void EmailSearchCache::insert(Writers& writers, const Row& row, std::int64_t rowid) {
    RawStatement& texts = writers.texts;
    RawStatement& positions = writers.positions;
    RawStatement& filters = writers.filters;
    texts.bind(1, rowid);
    const auto text = [&](int index, const QByteArray& value) {
        sqlite3_bind_text(texts.handle(), index, value.constData(), int(value.size()), SQLITE_STATIC);
    };
    text(2, row.title);
    text(3, row.note);
    text(4, row.thread);
    text(5, row.tags);
    text(6, row.id);
    sqlite3_bind_int(texts.handle(), 7, row.dated ? 1 : 0);
    texts.step();
    positions.bind(1, row.id);
    sqlite3_bind_int64(positions.handle(), 2, rowid);
    positions.step();
    filters.bind(1, rowid);
    if (row.status)
        sqlite3_bind_text(filters.handle(), 2, row.status->constData(), int(row.status->size()),
                          SQLITE_STATIC);
    else
        sqlite3_bind_null(filters.handle(), 2);
    sqlite3_bind_int(filters.handle(), 3, row.reminder ? 1 : 0);
    if (row.sender)
        sqlite3_bind_int64(filters.handle(), 4, writers.senderNumber(*row.sender));
    else
        sqlite3_bind_null(filters.handle(), 4);
    filters.step();
}

// The staged rows between `lowest` and `below` that hold the words (dated, with a range) and
// pass the filters, newest first, handed out among the file's rows in list order: each one
// before the file's rows below it.
struct EmailSearchCache::StagedHits {
    std::vector<std::pair<std::int64_t, QByteArray>> rows;
    std::size_t next = 0;
    // Takes the staged hits above `rowid` into `hits`; true once `count` is down to none.
    bool above(std::int64_t rowid, Hits& hits, std::size_t& count) {
        for (; next < rows.size() && rows[next].first > rowid; ++next) {
            hits.next = cursorOf(rows[next].first);
            hits.ids.push_back(rows[next].second);
            if (--count == 0) return true;
        }
        return false;
    }
};

EmailSearchCache::StagedHits EmailSearchCache::stagedHits(const std::vector<QByteArray>& words,
                                                          std::int64_t lowest, std::int64_t below, bool dated,
                                                          const Filters& filters) const {
    StagedHits staged;
    const auto& rows = staging_->rows;
    for (auto it = rows.lower_bound(below); it != rows.begin();) {
        --it;
        if (it->first < lowest) break;
        const Row& row = it->second;
        if ((!dated || row.dated) && row.passes(filters) &&
            std::all_of(words.begin(), words.end(), [&](const QByteArray& word) { return row.holds(word); }))
            staged.rows.emplace_back(it->first, row.id);
    }
    return staged;
}

struct EmailSearchCache::Probe {
    // The row ids, newest first, of the candidates of a word with at most a few hits.
    std::optional<std::vector<std::int64_t>> few;
    // Else the words whose trigrams the index is asked for, the rarest first.
    std::vector<QByteArray> asked;
};

EmailSearchSource::Hits EmailSearchCache::matches(const std::vector<QByteArray>& foldedWords,
                                                  std::size_t from, std::size_t count,
                                                  const DateRange& dates) const {
    Hits hits;
    std::vector<QByteArray> words;
    for (const QByteArray& word : foldedWords)
        if (!word.isEmpty()) words.push_back(word);
    // Newest first: a range's dates are the row ids from its start's group to before its end's.
    std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t below = std::numeric_limits<std::int64_t>::max();
    if (dates.after) lowest = groupStart(*dates.after);
    if (dates.before) below = groupStart(*dates.before);
    if (from != 0) below = std::min(below, rowidOf(from));
    hits.next = from;
    if (count == 0) return hits;
    const OneRead reading(*file_);
    // The staged hits come among the file's in list order, each before the file's rows below it.
    StagedHits staged = stagedHits(words, lowest, below, dates.any(), {});
    const auto stagedAbove = [&](std::int64_t rowid) { return staged.above(rowid, hits, count); };
    // Whether the row holds every word (and, for a range, has a mail date): then it is a hit.
    const auto hit = [&](const RawStatement& row) {
        if (stagedAbove(row.int64(0))) return true;
        if (hidden(row.int64(0))) return false;
        hits.next = cursorOf(row.int64(0));
        if (dates.any() && row.int64(5) == 0) return false;
        if (!holdsAll(row, words)) return false;
        hits.ids.push_back(row.bytes(6));
        return --count == 0;
    };
    // Beside a common word, the trigrams of all of them walk the common word's long lists:
    // when one word has few hits, those are the candidates.
    const Probe probed = probe(words, lowest, below);
    if (const auto& few = probed.few) {
        RawStatement row(fileShelf_, file_->handle(), textsAtSQL);
        for (const std::int64_t rowid : *few) {
            row.bind(1, rowid);
            if (row.step() && hit(row)) return hits;
        }
        if (stagedAbove(std::numeric_limits<std::int64_t>::min())) return hits;
        hits.exhausted = true;
        return hits;
    }
    QByteArray query;
    QSet<QByteArray> seen;
    for (const QByteArray& word : probed.asked) {
        const QByteArray grams = trigramsOf(word, seen);
        if (grams.isEmpty()) continue;
        query += (query.isEmpty() ? "" : " AND ") + grams;
    }
    // The hits' texts joined from the index's own table of them (as textsAtSQL reads them):
    // through the index, each hit's columns cost about twice the join's look-up.
    const char* sql = query.isEmpty()
                          ? "SELECT id, c0, c1, c2, c3, c5, c4 FROM texts_content WHERE id >= ?1 AND id < ?2"
                            " ORDER BY id DESC"
                          : "SELECT t.rowid, c.c0, c.c1, c.c2, c.c3, c.c5, c.c4 FROM texts t"
                            " CROSS JOIN texts_content c ON c.id = t.rowid"
                            " WHERE texts MATCH ?3 AND t.rowid >= ?1 AND t.rowid < ?2 ORDER BY t.rowid DESC";
    RawStatement rows(fileShelf_, file_->handle(), sql);
    rows.bind(1, lowest);
    sqlite3_bind_int64(rows.handle(), 2, below);
    if (!query.isEmpty())
        sqlite3_bind_text(rows.handle(), 3, query.constData(), int(query.size()), SQLITE_TRANSIENT);
    while (rows.step())
        if (hit(rows)) return hits;
    if (stagedAbove(std::numeric_limits<std::int64_t>::min())) return hits;
    hits.exhausted = true;
    return hits;
}

std::optional<EmailSearchSource::Hits> EmailSearchCache::matchesWhere(
    const std::vector<QByteArray>& foldedWords, const Filters& filters, std::size_t count,
    const DateRange& dates) const {
    if (!filters.any()) return std::nullopt;
    Hits hits;
    std::vector<QByteArray> words;
    for (const QByteArray& word : foldedWords)
        if (!word.isEmpty()) words.push_back(word);
    std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t below = std::numeric_limits<std::int64_t>::max();
    if (dates.after) lowest = groupStart(*dates.after);
    if (dates.before) below = groupStart(*dates.before);
    if (count == 0) return hits;
    const OneRead reading(*file_);
    // The staged rows that pass come among the file's in list order, as in matches().
    StagedHits staged = stagedHits(words, lowest, below, dates.any(), filters);
    const auto stagedAbove = [&](std::int64_t rowid) { return staged.above(rowid, hits, count); };
    // A sender's emails are the fewest to walk; then a status's; the other filters are
    // checked on each row the walk reads.
    std::optional<std::int64_t> sender;
    if (filters.sender) {
        RawStatement number(fileShelf_, file_->handle(), senderSQL);
        number.bind(1, *filters.sender);
        // A sender of no email in the file: only staged rows can pass.
        sender = number.step() ? number.int64(0) : 0;
    }
    // One statement walks the places and reads each one's texts beside it (the columns as
    // textsAtSQL gives them): a look-up of its own for each place cost more in its resets
    // and bindings than in its reads.
    std::string sql =
        "SELECT f.pos, t.c0, t.c1, t.c2, t.c3, t.c5, t.c4 FROM filters f" +
        std::string(filters.sender   ? " INDEXED BY filters_sender CROSS JOIN texts_content t ON t.id = f.pos"
                                       " WHERE f.sender = ?4"
                    : filters.status ? " CROSS JOIN texts_content t ON t.id = f.pos WHERE f.status = ?3"
                                     : " CROSS JOIN texts_content t ON t.id = f.pos WHERE f.reminder = 1");
    if (filters.sender && filters.status) sql += " AND f.status = ?3";
    if ((filters.sender || filters.status) && filters.reminder) sql += " AND f.reminder = 1";
    sql += " AND f.pos >= ?1 AND f.pos < ?2 ORDER BY f.pos DESC";
    RawStatement row(fileShelf_, file_->handle(), sql.c_str());
    row.bind(1, lowest);
    sqlite3_bind_int64(row.handle(), 2, below);
    if (filters.status)
        sqlite3_bind_text(row.handle(), 3, filters.status->constData(), int(filters.status->size()),
                          SQLITE_STATIC);
    if (sender) sqlite3_bind_int64(row.handle(), 4, *sender);
    while (row.step()) {
        const std::int64_t rowid = row.int64(0);
        if (stagedAbove(rowid)) return hits;
        if (hidden(rowid)) continue;
        hits.next = cursorOf(rowid);
        if (dates.any() && row.int64(5) == 0) continue;
        if (!holdsAll(row, words)) continue;
        hits.ids.push_back(row.bytes(6));
        if (--count == 0) return hits;
    }
    if (stagedAbove(std::numeric_limits<std::int64_t>::min())) return hits;
    hits.exhausted = true;
    return hits;
}

EmailSearchCache::Probe EmailSearchCache::probe(const std::vector<QByteArray>& words, std::int64_t lowest,
                                                std::int64_t below) const {
    constexpr std::size_t few = 256;
    // A candidate's texts read and tested cost about as much as walking this many entries of
    // a trigram's list (the words taken as independent overstate what a further one rules out).
    constexpr double candidateCost = 30;
    struct Probed {
        QByteArray word, query;
        double share = 1;  // of the newest rows, those that hold the word's trigrams
    };
    std::vector<Probed> probed;
    for (const QByteArray& word : words) {
        QSet<QByteArray> seen;
        if (QByteArray grams = trigramsOf(word, seen); !grams.isEmpty()) probed.push_back({word, grams});
    }
    Probe found;
    if (probed.size() < 2) {
        for (const Probed& word : probed) found.asked.push_back(word.word);
        return found;
    }
    // The longest first: it is the likeliest to be rare.
    std::stable_sort(probed.begin(), probed.end(),
                     [](const Probed& a, const Probed& b) { return a.query.size() > b.query.size(); });
    RawStatement probe(fileShelf_, file_->handle(),
                       "SELECT rowid FROM texts WHERE texts MATCH ?3 AND rowid >= ?1 AND rowid < ?2"
                       " ORDER BY rowid DESC LIMIT ?4");
    std::vector<std::int64_t> lasts;  // each word's last hit read
    for (const Probed& word : probed) {
        probe.bind(1, lowest);
        sqlite3_bind_int64(probe.handle(), 2, below);
        sqlite3_bind_text(probe.handle(), 3, word.query.constData(), int(word.query.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(probe.handle(), 4, std::int64_t(few) + 1);
        std::vector<std::int64_t> rowids;
        while (probe.step()) rowids.push_back(probe.int64(0));
        if (rowids.size() <= few) {
            found.few = std::move(rowids);
            return found;
        }
        lasts.push_back(rowids.back());
    }
    // How far down the list as many rows of any texts reach: a word's share of the rows is
    // that span over its own.
    RawStatement newest(fileShelf_, file_->handle(),
                        "SELECT id FROM texts_content WHERE id >= ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3");
    newest.bind(1, lowest);
    sqlite3_bind_int64(newest.handle(), 2, below);
    sqlite3_bind_int64(newest.handle(), 3, std::int64_t(few) + 1);
    // Each word's probe read more than a few rows, so there are more than as many here.
    std::int64_t top = 0, last = 0;
    for (bool first = true; newest.step(); first = false) {
        last = newest.int64(0);
        if (first) top = last;
    }
    for (std::size_t i = 0; i < probed.size(); ++i)
        probed[i].share = std::clamp(
            (double(top) - double(last)) / std::max(double(top) - double(lasts[i]), 1.0), 0.0, 1.0);
    // The rarest word leads; each further one is asked while the candidates it rules out (the
    // words taken as independent) save more than the walks of its trigrams' lists cost: a
    // word in nearly every email narrows nothing and walks every list to the end of the search.
    std::stable_sort(probed.begin(), probed.end(),
                     [](const Probed& a, const Probed& b) { return a.share < b.share; });
    QSet<QByteArray> seen;
    double passing = 1;  // the share of the rows the asked words let through
    for (const Probed& word : probed) {
        const qsizetype before = seen.size();
        trigramsOf(word.word, seen);
        const double walked = double(seen.size() - before) * word.share;
        if (!found.asked.empty() && passing * (1 - word.share) * candidateCost <= walked) continue;
        found.asked.push_back(word.word);
        passing *= word.share;
    }
    return found;
}

std::vector<QByteArray> EmailSearchCache::matchesAmong(const std::vector<QByteArray>& foldedWords,
                                                       const std::vector<QByteArray>& ids,
                                                       std::size_t count) const {
    std::vector<QByteArray> words;
    for (const QByteArray& word : foldedWords)
        if (!word.isEmpty()) words.push_back(word);
    // The ids' places first, newest first, then each one's texts in that order until `count`
    // held the words: a common word's matches among them come early and the rest go unread.
    // A held row stands for its email; the file's row of a held or dropped email is hidden.
    const OneRead reading(*file_);
    std::vector<std::pair<std::int64_t, bool>> places;  // the row id, and whether it is held
    places.reserve(ids.size());
    {
        // The places of plain ids (UUIDs) in one statement over their JSON list: stepping one
        // statement for each id cost more in its starts than in its look-ups. Any other id,
        // which JSON might not carry byte for byte, is looked up alone.
        const auto plain = [](const QByteArray& id) {
            return std::all_of(id.begin(), id.end(),
                               [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
        };
        QByteArray list = "[";
        list.reserve(qsizetype(ids.size()) * 39 + 2);
        RawStatement position(fileShelf_, file_->handle(), "SELECT pos FROM emails WHERE id = ?");
        for (const QByteArray& id : ids) {
            if (const auto at = staging_->at.constFind(id); at != staging_->at.cend()) {
                places.emplace_back(*at, true);
            } else if (plain(id)) {
                list += list.size() > 1 ? ",\"" : "\"";
                list += id;
                list += '"';
            } else {
                position.bind(1, id);
                if (position.step() && !hidden(position.int64(0)))
                    places.emplace_back(position.int64(0), false);
            }
        }
        list += ']';
        if (list.size() > 2) {
            RawStatement listed(fileShelf_, file_->handle(),
                                "SELECT e.pos FROM json_each(?) j CROSS JOIN emails e ON e.id = j.value");
            listed.bind(1, list);
            while (listed.step())
                if (!hidden(listed.int64(0))) places.emplace_back(listed.int64(0), false);
        }
    }
    std::sort(places.begin(), places.end(), std::greater<>());
    places.erase(std::unique(places.begin(), places.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 places.end());
    std::vector<QByteArray> chosen;
    if (count == 0) return chosen;
    // The file's texts in that order from one statement over the row ids' JSON list, stepped
    // only as far as needed. Its rows are matched to the places by row id: a place it does not
    // answer in turn is read alone, so the answer never rests on the order SQLite walks in.
    QByteArray rowids = "[";
    rowids.reserve(qsizetype(places.size()) * 20 + 2);
    for (const auto& [place, held] : places)
        if (!held) rowids += (rowids.size() > 1 ? "," : "") + QByteArray::number(place);
    rowids += ']';
    RawStatement listed(fileShelf_, file_->handle(),
                        "SELECT t.id, t.c0, t.c1, t.c2, t.c3, t.c5, t.c4 FROM json_each(?) j"
                        " CROSS JOIN texts_content t ON t.id = j.value");
    listed.bind(1, rowids);
    bool more = rowids.size() > 2 && listed.step();
    RawStatement alone(fileShelf_, file_->handle(), textsAtSQL);
    for (const auto& [place, held] : places) {
        if (held) {
            const Row& staged = staging_->rows.at(place);
            if (std::all_of(words.begin(), words.end(),
                            [&](const QByteArray& word) { return staged.holds(word); })) {
                chosen.push_back(staged.id);
                if (chosen.size() == count) break;
            }
            continue;
        }
        const bool inTurn = more && listed.int64(0) == place;
        if (!inTurn) {
            alone.bind(1, place);
            if (!alone.step()) continue;
        }
        const RawStatement& row = inTurn ? listed : alone;
        const bool hit = holdsAll(row, words);
        if (hit) chosen.push_back(row.bytes(6));
        if (hit && chosen.size() == count) break;
        if (inTurn) more = listed.step();
    }
    return chosen;
}

}  // namespace vantel
