#include "Notes/Chains/EmailSearchIndex.h"

#include "Notes/Chains/OrganizerStore.h"
#include "Notes/Database/WriteWatch.h"
#include "Support/Allocator.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <cstring>
#include <limits>

namespace vantel {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Entries are grouped in blocks of `blockSize`; each block has a bit set of the byte
// trigrams of its texts, so a scan skips the blocks that cannot hold a word of three bytes
// or more. 16,384 bits keep a block of typical texts about a tenth full.
constexpr std::size_t blockSize = 32;
constexpr std::size_t filterBits = 16'384;
constexpr std::size_t filterWords = filterBits / 64;

// Blocks are grouped by `groupBlocks`; each group has a larger bit set of its own, hashed
// differently, so a rare word skips whole groups and its cost follows its hits, not the
// size of the copy. 131,072 bits keep a group of typical texts about a seventh full.
constexpr std::size_t groupBlocks = 32;
constexpr std::size_t groupBits = 131'072;
constexpr std::size_t groupWords = groupBits / 64;

std::uint32_t groupBit(const char* at) {
    const auto gram = std::uint32_t(static_cast<unsigned char>(at[0])) |
                      std::uint32_t(static_cast<unsigned char>(at[1])) << 8 |
                      std::uint32_t(static_cast<unsigned char>(at[2])) << 16;
    return ((gram ^ 0x5bd1e995u) * 0x85ebca6bu) >> (32 - 17);
}

std::uint32_t gramBit(const char* at) {
    const auto gram = std::uint32_t(static_cast<unsigned char>(at[0])) |
                      std::uint32_t(static_cast<unsigned char>(at[1])) << 8 |
                      std::uint32_t(static_cast<unsigned char>(at[2])) << 16;
    return (gram * 2654435761u) >> (32 - 14);
}

bool isASCII(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

// The statements of a reading, stepped on the raw connection: the copy wants the stored
// UTF-8 bytes, not texts converted to UTF-16 and back.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); code != SQLITE_OK)
            fail(code);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QByteArray& text) {
        sqlite3_reset(statement_);
        if (const int code = sqlite3_bind_text(statement_, index, text.constData(), int(text.size()),
                                               SQLITE_TRANSIENT);
            code != SQLITE_OK)
            fail(code);
    }
    bool step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code != SQLITE_DONE) fail(code);
        return false;
    }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    sqlite3_stmt* handle() const { return statement_; }
    bool isInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }
    std::int64_t int64(int column) const { return sqlite3_column_int64(statement_, column); }
    // Valid until the next step.
    std::string_view view(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(statement_, column)))
                    : std::string_view();
    }
    QByteArray bytes(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        const int length = sqlite3_column_bytes(statement_, column);
        return text ? QByteArray(text, length) : QByteArray("");
    }

private:
    [[noreturn]] void fail(int code) const {
        throw SQLiteError(code, QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Ids to positions for the joins of a reading. Stored ids are upper-case UUID texts; those
// become two 64-bit halves in a flat table, any other text goes through a map of the text.
class IdTable {
public:
    explicit IdTable(std::size_t expected) {
        std::size_t slots = 16;
        while (slots < expected * 2) slots *= 2;
        slots_.resize(slots);
    }
    void insert(std::string_view id, std::size_t value) {
        Key key;
        if (!pack(id, key)) {
            others_.emplace(std::string(id), value);
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(key, value);
        ++count_;
    }
    std::size_t find(std::string_view id) const {
        Key key;
        if (!pack(id, key)) {
            const auto found = others_.find(std::string(id));
            return found == others_.end() ? none : found->second;
        }
        for (std::size_t slot = hash(key); slots_[slot].value != none; slot = (slot + 1) & (slots_.size() - 1))
            if (slots_[slot].key.high == key.high && slots_[slot].key.low == key.low) return slots_[slot].value;
        return none;
    }

private:
    struct Key {
        std::uint64_t high = 0, low = 0;
    };
    // Key and value side by side: a look-up costs one cache line.
    struct Slot {
        Key key;
        std::size_t value = none;
    };
    void place(const Key& key, std::size_t value) {
        std::size_t slot = hash(key);
        while (slots_[slot].value != none) slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = Slot{key, value};
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.value != none) place(slot.key, slot.value);
    }
    static bool pack(std::string_view id, Key& key) {
        if (id.size() != 36) return false;
        int digits = 0;
        for (std::size_t i = 0; i < 36; ++i) {
            const char c = id[i];
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (c != '-') return false;
                continue;
            }
            std::uint64_t value;
            if (c >= '0' && c <= '9')
                value = std::uint64_t(c - '0');
            else if (c >= 'A' && c <= 'F')
                value = std::uint64_t(c - 'A' + 10);
            else
                return false;
            std::uint64_t& half = digits++ < 16 ? key.high : key.low;
            half = half << 4 | value;
        }
        return true;
    }
    std::size_t hash(const Key& key) const {
        const std::uint64_t mixed = (key.high ^ (key.low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return std::size_t(mixed >> 32) & (slots_.size() - 1);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::unordered_map<std::string, std::size_t> others_;
};

// The last row of the search log in the current read; none without a log.
std::optional<std::int64_t> logEnd(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT coalesce(max(seq), 0) FROM search_log", -1, &statement, nullptr) !=
        SQLITE_OK)
        return std::nullopt;
    std::optional<std::int64_t> end;
    if (sqlite3_step(statement) == SQLITE_ROW) end = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return end;
}

// Adds the ids logged after row `after` to `into`; false when the log no longer holds every
// row after it (pruned, or started over), or there is no log.
bool readLog(sqlite3* db, std::int64_t after, TouchedRows& into) {
    {
        Statement range(db, "SELECT min(seq), max(seq) FROM search_log");
        if (!range.step()) return false;
        if (range.isNull(0)) {
            // Empty: nothing logged since the copy's reading, unless the log started over.
            Statement sequence(db, "SELECT seq FROM sqlite_sequence WHERE name = 'search_log'");
            return !sequence.step() || sequence.int64(0) <= after;
        }
        if (range.int64(0) > after + 1 || range.int64(1) < after) return false;
    }
    Statement rows(db, "SELECT kind, ref FROM search_log WHERE seq > ?");
    sqlite3_bind_int64(rows.handle(), 1, after);
    TouchedRows logged;
    while (rows.step()) {
        const std::int64_t kind = rows.int64(0);
        QSet<QByteArray>& set = kind == 0 ? logged.emails : kind == 1 ? logged.threads : logged.tags;
        set.insert(rows.bytes(1));
        if (set.size() > 4096) return false;
    }
    into.add(logged);
    return !into.overflow;
}

}  // namespace

struct EmailSearchIndex::Positions {
    IdTable table;
    explicit Positions(std::size_t expected) : table(expected) {}
};

// What the copy knows of the database's writes: the store's own connection is watched,
// and the file's log holds the commits of the watched connections (the note store's
// publishes its rows). `seen` is the last commit of the log that the copy holds; none
// when that is not known.
struct EmailSearchIndex::Changes {
    WriteWatch watch;
    std::optional<std::uint64_t> seen;
    std::size_t readings = 0;
};

struct EmailSearchIndex::Row {
    QByteArray id;
    std::int64_t key = 0;
    bool dated = false;
    QByteArray title, note;
    int thread = -1;
    std::vector<int> tags;
};

struct EmailSearchIndex::Word {
    QByteArray needle;
    std::vector<std::uint32_t> grams;  // filter bits of the needle's trigrams
    std::vector<std::uint32_t> groupGrams;  // the same in the groups' filters
    std::vector<char> threadHits;
    std::vector<char> tagHits;
    bool anyThread = false;
    bool anyTag = false;
};

QByteArray EmailSearchIndex::fold(const char* bytes, std::size_t length) {
    if (isASCII(bytes, length)) {
        QByteArray lowered(bytes, qsizetype(length));
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lowered;
    }
    return OrganizerStore::searchFold(QString::fromUtf8(bytes, qsizetype(length))).toUtf8();
}

QByteArray EmailSearchIndex::folded(std::string_view raw, QHash<QByteArray, QByteArray>& kept) const {
    if (isASCII(raw.data(), raw.size())) return fold(raw.data(), raw.size());
    const QByteArray key(raw.data(), qsizetype(raw.size()));
    auto known = nonASCIIFolds_.constFind(key);
    QByteArray result = known != nonASCIIFolds_.constEnd() ? *known : fold(raw.data(), raw.size());
    kept.insert(key, result);
    return result;
}

EmailSearchIndex::EmailSearchIndex() : changes_(std::make_unique<Changes>()) {}
EmailSearchIndex::~EmailSearchIndex() = default;
EmailSearchIndex::EmailSearchIndex(EmailSearchIndex&&) noexcept = default;
EmailSearchIndex& EmailSearchIndex::operator=(EmailSearchIndex&&) noexcept = default;

std::size_t EmailSearchIndex::readings() const { return changes_->readings; }

void EmailSearchIndex::clear() {
    auto changes = std::move(changes_);
    *this = EmailSearchIndex();
    changes_ = std::move(changes);
    changes_->seen.reset();
}

void EmailSearchIndex::detach() {
    changes_->watch.detach();
    changes_->seen.reset();
}

void EmailSearchIndex::watch(SQLiteDatabase& db) {
    if (changes_->watch.connection() == db.handle()) return;
    changes_->watch.attach(db.handle());
    changes_->seen.reset();
}

void EmailSearchIndex::refresh(SQLiteDatabase& db) {
    if (!db.isOpen()) throw SQLiteError(SQLITE_MISUSE, QStringLiteral("database is closed"));
    watch(db);
    Changes& changes = *changes_;
    CommitLog* log = changes.watch.log();
    // Moves only when another connection, of any process, committed since the copy was read.
    const std::int64_t dataVersion = db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
    const TouchedRows& own = changes.watch.touched;
    if (read_ && dataVersion == dataVersion_) {
        // No other connection committed: only the store's own writes are new.
        if (log && changes.seen)
            if (const auto upTo = log->ownRunAfter(*changes.seen, db.handle())) changes.seen = upTo;
        if (own.empty()) return;
        if (!own.overflow && plainKeys_ && readTouched(db, own, std::nullopt)) return;
    } else if (read_ && plainKeys_ && !own.overflow && log && changes.seen) {
        // Other connections committed: when each commit was a watched connection's, straight
        // after the one before, the rows they published are all that changed.
        if (const auto upTo = log->settled(db.handle())) {
            TouchedRows touched = own;
            if (log->collect(*changes.seen, *upTo, db.handle(), touched) && !touched.overflow &&
                readTouched(db, touched, upTo)) {
                changes.seen = upTo;
                return;
            }
        }
    }
    // Any other commit: the rows the triggers logged since the copy's reading.
    if (read_ && plainKeys_ && !own.overflow && logSeen_ && dataVersion != dataVersion_ &&
        readTouched(db, own, std::nullopt, true))
        return;
    readAll(db);
}

void EmailSearchIndex::readAll(SQLiteDatabase& db) {
    // Every commit up to this one is in the snapshot below.
    CommitLog* log = changes_->watch.log();
    const std::optional<std::uint64_t> seen = log ? log->settled(db.handle()) : std::nullopt;
    // One snapshot for all the readings, and the data version of that snapshot.
    db.exec(QStringLiteral("BEGIN"));
    try {
        const std::int64_t dataVersion = db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
        EmailSearchIndex fresh;
        fresh.logSeen_ = logEnd(db.handle());
        QHash<QByteArray, QByteArray> kept;
        IdTable threadSlots(std::size_t(threadNames_.size())), tagSlots(std::size_t(tagNames_.size()));
        {
            Statement threads(db.handle(), "SELECT id, name FROM threads");
            while (threads.step()) {
                threadSlots.insert(threads.view(0), fresh.threadNames_.size());
                fresh.threadSlots_.insert(threads.bytes(0), int(fresh.threadNames_.size()));
                fresh.threadNames_.add(folded(threads.view(1), kept));
            }
            Statement tags(db.handle(), "SELECT id, name FROM tags");
            while (tags.step()) {
                tagSlots.insert(tags.view(0), fresh.tagNames_.size());
                fresh.tagSlots_.insert(tags.bytes(0), int(fresh.tagNames_.size()));
                fresh.tagNames_.add(folded(tags.view(1), kept));
            }
        }
        // Each table is scanned on its own and joined here: four sequential scans cost far
        // less than one joined and sorted statement.
        std::vector<Row> rows;
        rows.reserve(entries_.size());
        // Keys that are not integers sort by SQLite's rules for mixed types; then SQLite sorts.
        bool plainKeys = true;
        {
            Statement references(db.handle(),
                                 "SELECT id, created_at FROM email_references WHERE identity_method = "
                                 "'rfc_message_id'");
            while (references.step()) {
                Row row;
                row.id = references.bytes(0);
                plainKeys &= references.isInteger(1);
                row.key = references.int64(1);
                rows.push_back(std::move(row));
            }
        }
        IdTable rowOf(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            rowOf.insert(std::string_view(rows[i].id.constData(), std::size_t(rows[i].id.size())), i);
        {
            Statement labels(db.handle(), "SELECT email_reference_id, title, mail_date FROM email_labels");
            while (labels.step()) {
                const std::size_t found = rowOf.find(labels.view(0));
                if (found == none) continue;
                Row& row = rows[found];
                if (!labels.isNull(1)) row.title = folded(labels.view(1), kept);
                if (!labels.isNull(2)) {
                    plainKeys &= labels.isInteger(2);
                    row.key = labels.int64(2);
                    row.dated = true;
                }
            }
            Statement notes(db.handle(), "SELECT email_reference_id, content FROM notes");
            while (notes.step()) {
                const std::size_t found = rowOf.find(notes.view(0));
                if (found == none || notes.isNull(1)) continue;
                rows[found].note = folded(notes.view(1), kept);
            }
            Statement threadItems(db.handle(), "SELECT email_reference_id, thread_id FROM thread_items");
            while (threadItems.step()) {
                const std::size_t found = rowOf.find(threadItems.view(0));
                if (found == none || threadItems.isNull(1)) continue;
                const std::size_t slot = threadSlots.find(threadItems.view(1));
                if (slot != none) rows[found].thread = int(slot);
            }
            Statement emailTags(db.handle(), "SELECT email_reference_id, tag_id FROM email_tags");
            while (emailTags.step()) {
                const std::size_t found = rowOf.find(emailTags.view(0));
                const std::size_t slot = tagSlots.find(emailTags.view(1));
                if (found != none && slot != none) rows[found].tags.push_back(int(slot));
            }
        }
        std::vector<std::size_t> order(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        if (plainKeys) {
            // Newest first, ties by id descending, ids compared bytewise as SQLite's BINARY does.
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (rows[a].key != rows[b].key) return rows[a].key > rows[b].key;
                return rows[a].id > rows[b].id;
            });
        } else {
            order.clear();
            Statement sorted(db.handle(),
                             "SELECT r.id FROM email_references r LEFT JOIN email_labels l ON "
                             "l.email_reference_id = r.id WHERE r.identity_method = 'rfc_message_id' "
                             "ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC");
            while (sorted.step()) order.push_back(rowOf.find(sorted.view(0)));
        }
        fresh.entries_.reserve(rows.size());
        for (const std::size_t index : order) {
            Row& row = rows[index];
            Entry entry;
            entry.id = std::move(row.id);
            entry.key = row.key;
            entry.dated = row.dated;
            entry.title = fresh.text_.size();
            entry.titleLength = std::uint32_t(row.title.size());
            entry.noteLength = std::uint32_t(row.note.size());
            fresh.text_.append(row.title.constData(), std::size_t(row.title.size()));
            fresh.text_.append(row.note.constData(), std::size_t(row.note.size()));
            entry.thread = row.thread;
            entry.tagsBegin = std::uint32_t(fresh.entryTags_.size());
            fresh.entryTags_.insert(fresh.entryTags_.end(), row.tags.begin(), row.tags.end());
            entry.tagsEnd = std::uint32_t(fresh.entryTags_.size());
            fresh.starts_.push_back(entry.title);
            fresh.entries_.push_back(std::move(entry));
        }
        fresh.buildFilters();
        db.exec(QStringLiteral("COMMIT"));
        fresh.nonASCIIFolds_ = std::move(kept);
        fresh.dataVersion_ = dataVersion;
        fresh.plainKeys_ = plainKeys;
        fresh.read_ = true;
        fresh.changes_ = std::move(changes_);
        Changes& changes = *fresh.changes_;
        changes.watch.touched.clear();
        changes.seen = seen;
        ++changes.readings;
        *this = std::move(fresh);
        HeapTrim::afterLargeWork();
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SQLiteError&) {
        }
        clear();
        throw;
    }
}

// Reads the touched threads, tags and emails again and splices them into the copy: the
// untouched entries keep their order, texts and the filters of untouched blocks. With
// `upTo`, the snapshot must be the file as that commit of the log left it, and its data
// version becomes the copy's; without, the copy's stays, so that a commit of another
// connection which this snapshot happens to hold still shows at the next refresh. False
// when the snapshot is not that state, or when a touched email's date is no integer,
// which only SQLite can sort.
bool EmailSearchIndex::readTouched(SQLiteDatabase& db, const TouchedRows& given,
                                   std::optional<std::uint64_t> upTo, bool fromLog) {
    std::vector<Row> rows;
    std::optional<std::int64_t> dataVersion;
    std::optional<std::int64_t> logSeen;
    TouchedRows changes = given;
    db.exec(QStringLiteral("BEGIN"));
    try {
        if (upTo) {
            // The read starts here; then nothing may have followed that commit.
            dataVersion = db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
            if (!changes_->watch.log()->quietAfter(*upTo, db.handle())) {
                db.exec(QStringLiteral("ROLLBACK"));
                return false;
            }
            // This snapshot is the file as that commit left it: all it logged is spliced in.
            logSeen = logEnd(db.handle());
        } else if (fromLog) {
            // The read starts here, and the log in it names every row changed since the copy.
            dataVersion = db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
            logSeen = logEnd(db.handle());
            if (!logSeen || !readLog(db.handle(), *logSeen_, changes)) {
                db.exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
        QHash<QByteArray, QByteArray>& kept = nonASCIIFolds_;
        const auto names = [&](const char* sql, const QSet<QByteArray>& ids, Names& into,
                               QHash<QByteArray, int>& slots) {
            Statement statement(db.handle(), sql);
            for (const QByteArray& id : ids) {
                statement.bind(1, id);
                // A deleted name stays as an empty one: no word of one byte or more is in it.
                const QByteArray name = statement.step() ? folded(statement.view(0), kept) : QByteArray();
                if (const auto slot = slots.constFind(id); slot != slots.constEnd())
                    into.set(std::size_t(*slot), name);
                else if (!name.isEmpty()) {
                    slots.insert(id, int(into.size()));
                    into.add(name);
                }
            }
        };
        names("SELECT name FROM threads WHERE id = ?", changes.threads, threadNames_, threadSlots_);
        names("SELECT name FROM tags WHERE id = ?", changes.tags, tagNames_, tagSlots_);

        Statement reference(db.handle(),
                            "SELECT created_at FROM email_references WHERE id = ? AND identity_method = "
                            "'rfc_message_id'");
        Statement label(db.handle(), "SELECT title, mail_date FROM email_labels WHERE email_reference_id = ?");
        Statement note(db.handle(), "SELECT content FROM notes WHERE email_reference_id = ?");
        Statement thread(db.handle(), "SELECT thread_id FROM thread_items WHERE email_reference_id = ?");
        Statement tags(db.handle(), "SELECT tag_id FROM email_tags WHERE email_reference_id = ?");
        bool plainKeys = true;
        for (const QByteArray& id : changes.emails) {
            reference.bind(1, id);
            if (!reference.step()) continue;
            Row row;
            row.id = id;
            plainKeys &= reference.isInteger(0);
            row.key = reference.int64(0);
            label.bind(1, id);
            if (label.step()) {
                if (!label.isNull(0)) row.title = folded(label.view(0), kept);
                if (!label.isNull(1)) {
                    plainKeys &= label.isInteger(1);
                    row.key = label.int64(1);
                    row.dated = true;
                }
            }
            note.bind(1, id);
            if (note.step() && !note.isNull(0)) row.note = folded(note.view(0), kept);
            thread.bind(1, id);
            if (thread.step() && !thread.isNull(0)) row.thread = threadSlots_.value(thread.bytes(0), -1);
            tags.bind(1, id);
            while (tags.step())
                if (const int slot = tagSlots_.value(tags.bytes(0), -1); slot >= 0) row.tags.push_back(slot);
            rows.push_back(std::move(row));
        }
        db.exec(QStringLiteral("COMMIT"));
        if (!plainKeys) return false;
        if (dataVersion) dataVersion_ = *dataVersion;
        if (logSeen) logSeen_ = logSeen;
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SQLiteError&) {
        }
        clear();
        throw;
    }

    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.key != b.key) return a.key > b.key;
        return a.id > b.id;
    });
    const auto before = [](const Row& row, const Entry& entry) {
        return row.key != entry.key ? row.key > entry.key : row.id > entry.id;
    };
    const QSet<QByteArray>& touched = changes.emails;
    if (replaceInPlace(rows, touched)) {
        changes_->watch.touched.clear();
        return true;
    }

    std::vector<Entry> entries;
    entries.reserve(entries_.size() + rows.size());
    std::string text;
    text.reserve(text_.size());
    std::vector<std::size_t> starts, blockStarts;
    starts.reserve(entries_.size() + rows.size());
    std::vector<std::uint64_t> filters;
    filters.reserve(filters_.size());
    std::vector<int> entryTags;
    entryTags.reserve(entryTags_.size());
    std::vector<std::size_t> dirty;
    const auto push = [&](Entry entry, const char* title, const int* tagsBegin, const int* tagsEnd) {
        const std::size_t offset = text.size();
        text.append(title, entry.titleLength + entry.noteLength);
        entry.title = offset;
        entry.tagsBegin = std::uint32_t(entryTags.size());
        entryTags.insert(entryTags.end(), tagsBegin, tagsEnd);
        entry.tagsEnd = std::uint32_t(entryTags.size());
        starts.push_back(offset);
        entries.push_back(std::move(entry));
    };
    std::size_t next = 0;
    const auto pushRow = [&](Row& row) {
        Entry entry;
        entry.id = std::move(row.id);
        entry.key = row.key;
        entry.dated = row.dated;
        entry.titleLength = std::uint32_t(row.title.size());
        entry.noteLength = std::uint32_t(row.note.size());
        entry.thread = row.thread;
        const QByteArray both = row.title + row.note;
        push(std::move(entry), both.constData(), row.tags.data(), row.tags.data() + row.tags.size());
    };
    const std::size_t blocks = std::max<std::size_t>(blockStarts_.size(), 1);
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t first = entries.size();
        bool changed = false;
        const std::size_t begin = block < blockStarts_.size() ? blockStarts_[block] : 0;
        const std::size_t end = block + 1 < blockStarts_.size() ? blockStarts_[block + 1] : entries_.size();
        for (std::size_t i = begin; i < end; ++i) {
            const Entry& old = entries_[i];
            while (next < rows.size() && before(rows[next], old)) {
                pushRow(rows[next++]);
                changed = true;
            }
            if (touched.contains(old.id)) {
                changed = true;
                continue;
            }
            push(old, text_.data() + old.title, entryTags_.data() + old.tagsBegin, entryTags_.data() + old.tagsEnd);
        }
        if (block + 1 == blocks)
            while (next < rows.size()) {
                pushRow(rows[next++]);
                changed = true;
            }
        if (entries.size() == first) continue;
        if (!changed) {
            blockStarts.push_back(first);
            filters.insert(filters.end(), filters_.begin() + std::ptrdiff_t(block * filterWords),
                           filters_.begin() + std::ptrdiff_t((block + 1) * filterWords));
            continue;
        }
        // A changed block that grew past twice the size is cut into blocks of the usual size.
        const std::size_t count = entries.size() - first;
        const std::size_t step = count > 2 * blockSize ? blockSize : count;
        for (std::size_t at = first; at < entries.size(); at += step) {
            dirty.push_back(blockStarts.size());
            blockStarts.push_back(at);
            filters.insert(filters.end(), filterWords, 0);
        }
    }
    entries_ = std::move(entries);
    positions_.reset();
    text_ = std::move(text);
    starts_ = std::move(starts);
    blockStarts_ = std::move(blockStarts);
    filters_ = std::move(filters);
    entryTags_ = std::move(entryTags);
    for (const std::size_t block : dirty) fillFilter(block);
    buildGroupFilters();
    changes_->watch.touched.clear();
    return true;
}

// A few touched emails that kept their place in the list (a note or a title edited, a tag
// added) are rewritten where they are: their texts, tags and block filters change, the later
// entries only move their offsets. False, with nothing changed, when an email is new, gone
// or moved; then the copy is spliced together anew.
bool EmailSearchIndex::replaceInPlace(std::vector<Row>& rows, const QSet<QByteArray>& touched) {
    constexpr std::size_t fewEmails = 16;
    if (rows.size() != std::size_t(touched.size()) || rows.size() > fewEmails) return false;
    std::vector<std::size_t> places;
    for (const Row& row : rows) {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), row, [](const Entry& entry, const Row& r) {
            return entry.key != r.key ? entry.key > r.key : entry.id > r.id;
        });
        if (at == entries_.end() || at->key != row.key || at->id != row.id) return false;
        places.push_back(std::size_t(at - entries_.begin()));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t index = places[r];
        Row& row = rows[r];
        Entry& entry = entries_[index];
        const std::size_t oldLength = entry.titleLength + entry.noteLength;
        text_.replace(entry.title, oldLength, (row.title + row.note).toStdString());
        const auto textShift = std::ptrdiff_t(row.title.size() + row.note.size()) - std::ptrdiff_t(oldLength);
        entry.titleLength = std::uint32_t(row.title.size());
        entry.noteLength = std::uint32_t(row.note.size());
        entry.thread = row.thread;
        entry.dated = row.dated;
        entryTags_.erase(entryTags_.begin() + entry.tagsBegin, entryTags_.begin() + entry.tagsEnd);
        entryTags_.insert(entryTags_.begin() + entry.tagsBegin, row.tags.begin(), row.tags.end());
        const auto tagShift = std::ptrdiff_t(row.tags.size()) - std::ptrdiff_t(entry.tagsEnd - entry.tagsBegin);
        entry.tagsEnd = entry.tagsBegin + std::uint32_t(row.tags.size());
        if (textShift != 0 || tagShift != 0)
            for (std::size_t later = index + 1; later < entries_.size(); ++later) {
                Entry& moved = entries_[later];
                moved.title = std::size_t(std::ptrdiff_t(moved.title) + textShift);
                starts_[later] = moved.title;
                moved.tagsBegin = std::uint32_t(std::ptrdiff_t(moved.tagsBegin) + tagShift);
                moved.tagsEnd = std::uint32_t(std::ptrdiff_t(moved.tagsEnd) + tagShift);
            }
    }
    for (const std::size_t index : places) {
        const std::size_t block =
            std::size_t(std::upper_bound(blockStarts_.begin(), blockStarts_.end(), index) - blockStarts_.begin()) - 1;
        fillFilter(block);
        fillGroupFilter(block / groupBlocks);
    }
    return true;
}

void EmailSearchIndex::Names::add(const QByteArray& name) {
    starts.push_back(text.size());
    text.append(name.constData(), std::size_t(name.size()));
}

void EmailSearchIndex::Names::set(std::size_t index, const QByteArray& name) {
    const std::size_t begin = starts[index];
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
    text.replace(begin, end - begin, name.constData(), std::size_t(name.size()));
    const auto shift = std::ptrdiff_t(name.size()) - std::ptrdiff_t(end - begin);
    for (std::size_t i = index + 1; i < starts.size(); ++i) starts[i] = std::size_t(std::ptrdiff_t(starts[i]) + shift);
}

std::vector<char> EmailSearchIndex::Names::holding(const QByteArray& needle, bool& any) const {
    std::vector<char> flags(starts.size());
    any = false;
    const auto length = std::size_t(needle.size());
    std::size_t from = 0;
    while (from + length <= text.size()) {
        const void* found = memmem(text.data() + from, text.size() - from, needle.constData(), length);
        if (!found) break;
        const auto at = std::size_t(static_cast<const char*>(found) - text.data());
        const auto index = std::size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
        if (at + length <= end) {
            flags[index] = 1;
            any = true;
            from = end;  // on to the next name
        } else {
            from = at + 1;
        }
    }
    return flags;
}

void EmailSearchIndex::buildFilters() {
    blockStarts_.clear();
    for (std::size_t at = 0; at < entries_.size(); at += blockSize) blockStarts_.push_back(at);
    filters_.assign(blockStarts_.size() * filterWords, 0);
    for (std::size_t block = 0; block < blockStarts_.size(); ++block) fillFilter(block);
    buildGroupFilters();
}

void EmailSearchIndex::buildGroupFilters() {
    const std::size_t groups = (blockStarts_.size() + groupBlocks - 1) / groupBlocks;
    groupFilters_.assign(groups * groupWords, 0);
    for (std::size_t group = 0; group < groups; ++group) fillGroupFilter(group);
}

void EmailSearchIndex::fillGroupFilter(std::size_t group) {
    std::uint64_t* bits = groupFilters_.data() + group * groupWords;
    std::fill(bits, bits + groupWords, 0);
    const std::size_t firstBlock = group * groupBlocks;
    const std::size_t lastBlock = std::min(firstBlock + groupBlocks, blockStarts_.size()) - 1;
    // Block by block: no trigram runs over the end of a block.
    for (std::size_t block = firstBlock; block <= lastBlock; ++block) {
        const std::size_t end = blockEnd(block);
        for (std::size_t at = blockBegin(block); at + 3 <= end; ++at) {
            const std::uint32_t bit = groupBit(text_.data() + at);
            bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
        }
    }
}

void EmailSearchIndex::fillFilter(std::size_t block) {
    std::uint64_t* bits = filters_.data() + block * filterWords;
    std::fill(bits, bits + filterWords, 0);
    const std::size_t begin = blockBegin(block), end = blockEnd(block);
    for (std::size_t at = begin; at + 3 <= end; ++at) {
        const std::uint32_t bit = gramBit(text_.data() + at);
        bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

std::size_t EmailSearchIndex::blockBegin(std::size_t block) const {
    return entries_[blockStarts_[block]].title;
}

std::size_t EmailSearchIndex::blockEnd(std::size_t block) const {
    return block + 1 < blockStarts_.size() ? entries_[blockStarts_[block + 1]].title : text_.size();
}

EmailSearchIndex::Word EmailSearchIndex::prepare(const QByteArray& folded) const {
    Word word;
    word.needle = folded;
    for (qsizetype at = 0; at + 3 <= folded.size(); ++at) {
        word.grams.push_back(gramBit(folded.constData() + at));
        word.groupGrams.push_back(groupBit(folded.constData() + at));
    }
    word.threadHits = threadNames_.holding(folded, word.anyThread);
    word.tagHits = tagNames_.holding(folded, word.anyTag);
    return word;
}

const EmailSearchIndex::Positions& EmailSearchIndex::positions() const {
    if (!positions_) {
        auto made = std::make_unique<Positions>(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            made->table.insert(std::string_view(entries_[i].id.constData(), std::size_t(entries_[i].id.size())), i);
        positions_ = std::move(made);
    }
    return *positions_;
}

std::size_t EmailSearchIndex::entryAt(std::size_t offset) const {
    return std::size_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

// The first entry at or after the one holding byte `offset`, before entry `endEntry`, whose
// title or note holds the word; a hit that runs over the end of a title or a note is no hit.
// Every field lies inside one block, so each block is searched on its own.
std::size_t EmailSearchIndex::nextTextHit(const Word& word, std::size_t offset, std::size_t endEntry) const {
    const auto length = std::size_t(word.needle.size());
    if (offset >= text_.size()) return none;
    const std::size_t blocks = blockStarts_.size();
    const std::size_t first = entryAt(offset);
    const std::size_t start =
        std::size_t(std::upper_bound(blockStarts_.begin(), blockStarts_.end(), first) - blockStarts_.begin()) - 1;
    const auto holdsAll = [](const std::uint64_t* bits, const std::vector<std::uint32_t>& grams) {
        return std::all_of(grams.begin(), grams.end(),
                           [&](std::uint32_t bit) { return bits[bit / 64] >> (bit % 64) & 1; });
    };
    for (std::size_t block = start; block < blocks && blockStarts_[block] < endEntry; ++block) {
        if ((block == start || block % groupBlocks == 0) &&
            !holdsAll(groupFilters_.data() + (block / groupBlocks) * groupWords, word.groupGrams)) {
            block = (block / groupBlocks + 1) * groupBlocks - 1;  // on to the next group
            continue;
        }
        const std::uint64_t* bits = filters_.data() + block * filterWords;
        if (!std::all_of(word.grams.begin(), word.grams.end(),
                         [&](std::uint32_t bit) { return bits[bit / 64] >> (bit % 64) & 1; }))
            continue;
        std::size_t from = std::max(offset, blockBegin(block));
        const std::size_t end = blockEnd(block);
        while (from + length <= end) {
            const void* found = memmem(text_.data() + from, end - from, word.needle.constData(), length);
            if (!found) break;
            const auto at = std::size_t(static_cast<const char*>(found) - text_.data());
            const std::size_t index = entryAt(at);
            const Entry& entry = entries_[index];
            const std::size_t titleEnd = entry.title + entry.titleLength;
            if (at + length <= titleEnd || (at >= titleEnd && at + length <= titleEnd + entry.noteLength))
                return index;
            from = at + 1;
        }
    }
    return none;
}

// The first entry from `from` on, before `end`, whose thread or one of whose tags holds the word.
std::size_t EmailSearchIndex::nextSideHit(const Word& word, std::size_t from, std::size_t end) const {
    if (!word.anyThread && !word.anyTag) return none;
    for (std::size_t i = from; i < end; ++i) {
        const Entry& entry = entries_[i];
        if (word.anyThread && entry.thread >= 0 && word.threadHits[std::size_t(entry.thread)]) return i;
        if (word.anyTag)
            for (std::uint32_t t = entry.tagsBegin; t < entry.tagsEnd; ++t)
                if (word.tagHits[std::size_t(entryTags_[t])]) return i;
    }
    return none;
}

bool EmailSearchIndex::holds(const Entry& entry, const Word& word) const {
    const auto length = std::size_t(word.needle.size());
    const char* title = text_.data() + entry.title;
    if (length <= entry.titleLength && memmem(title, entry.titleLength, word.needle.constData(), length))
        return true;
    if (length <= entry.noteLength &&
        memmem(title + entry.titleLength, entry.noteLength, word.needle.constData(), length))
        return true;
    if (entry.thread >= 0 && word.threadHits[std::size_t(entry.thread)]) return true;
    for (std::uint32_t t = entry.tagsBegin; t < entry.tagsEnd; ++t)
        if (word.tagHits[std::size_t(entryTags_[t])]) return true;
    return false;
}

std::vector<QByteArray> EmailSearchIndex::matchesAmong(const std::vector<QByteArray>& foldedWords,
                                                       const std::vector<QByteArray>& ids, std::size_t count) const {
    std::vector<Word> words;
    for (const QByteArray& folded : foldedWords)
        if (!folded.isEmpty()) words.push_back(prepare(folded));
    const IdTable& table = positions().table;
    std::vector<std::size_t> found;
    for (const QByteArray& id : ids) {
        const std::size_t index = table.find(std::string_view(id.constData(), std::size_t(id.size())));
        if (index == none) continue;
        const Entry& entry = entries_[index];
        if (std::all_of(words.begin(), words.end(), [&](const Word& word) { return holds(entry, word); }))
            found.push_back(index);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.size() > count) found.resize(count);
    std::vector<QByteArray> chosen;
    chosen.reserve(found.size());
    for (const std::size_t index : found) chosen.push_back(entries_[index].id);
    return chosen;
}

EmailSearchIndex::Hits EmailSearchIndex::matches(const std::vector<QByteArray>& foldedWords, std::size_t from,
                                                 std::size_t count, const DateRange& dates) const {
    Hits hits;
    // Newest first: the dates of a range are the entries between the first before its end and
    // the first before its start; an entry there keyed by its creation time has no mail date.
    std::size_t end = entries_.size();
    if (dates.any()) {
        const auto older = [](const Entry& entry, std::int64_t date) { return entry.key >= date; };
        if (dates.before)
            from = std::max(
                from, std::size_t(std::lower_bound(entries_.begin(), entries_.end(), *dates.before, older) -
                                  entries_.begin()));
        if (dates.after)
            end = std::size_t(std::lower_bound(entries_.begin(), entries_.end(), *dates.after, older) -
                              entries_.begin());
        from = std::min(from, end);
    }
    hits.next = from;
    // An empty word is in every text, the empty title of an email without a label included.
    std::vector<Word> words;
    for (const QByteArray& folded : foldedWords)
        if (!folded.isEmpty()) words.push_back(prepare(folded));
    // The longest word leads: it has the fewest hits to test the others against.
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.needle.size() > b.needle.size(); });

    std::size_t textHit = none, sideHit = none;
    if (!words.empty() && from < end) {
        textHit = nextTextHit(words.front(), entries_[from].title, end);
        sideHit = nextSideHit(words.front(), from, end);
    }
    std::size_t index = from;
    while (count > 0 && index < end) {
        if (!words.empty()) {
            index = std::min(textHit, sideHit);
            if (index >= end) break;
        }
        const Entry& entry = entries_[index];
        if ((!dates.any() || entry.dated) &&
            std::all_of(words.begin() + (words.empty() ? 0 : 1), words.end(),
                        [&](const Word& word) { return holds(entry, word); })) {
            hits.ids.push_back(entry.id);
            --count;
        }
        if (!words.empty()) {
            if (textHit == index)
                textHit = nextTextHit(words.front(), entry.title + entry.titleLength + entry.noteLength, end);
            if (sideHit == index) sideHit = nextSideHit(words.front(), index + 1, end);
        }
        ++index;
        hits.next = index;
    }
    if (count > 0) {
        hits.exhausted = true;
        hits.next = entries_.size();
    }
    return hits;
}

}  // namespace vantel
