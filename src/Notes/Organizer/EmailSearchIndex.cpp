#include "Notes/Organizer/EmailSearchIndex.h"

#include "Notes/Database/WriteWatch.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/SearchLog.h"
#include "Support/Allocator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace vantel {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Entries are grouped in blocks of `blockSize`; each block has a bit set of the byte
// trigrams of its texts, so a scan skips the blocks that cannot hold a word of three bytes
// or more. 4,096 bits keep a block of typical texts about a third full: a word of five
// bytes passes a block without it about once in thirty, one of eight once in seven hundred,
// and the groups' filters below keep a rare word to its few groups; at 16 bytes an entry,
// where the filters were the copy's largest part after the text.
constexpr std::size_t blockSize = 32;
constexpr unsigned filterShift = 12;
constexpr std::size_t filterBits = std::size_t(1) << filterShift;
constexpr std::size_t filterWords = filterBits / 64;

// Blocks are grouped by `groupBlocks`; each group has a larger bit set of its own, hashed
// differently, so a rare word skips whole groups and its cost follows its hits, not the
// size of the copy. 131,072 bits keep a group of typical texts about a seventh full.
constexpr std::size_t groupBlocks = 32;
constexpr unsigned groupShift = 17;
constexpr std::size_t groupBits = std::size_t(1) << groupShift;
constexpr std::size_t groupWords = groupBits / 64;

std::uint32_t groupBit(const char* at) {
    const auto gram = std::uint32_t(static_cast<unsigned char>(at[0])) |
                      std::uint32_t(static_cast<unsigned char>(at[1])) << 8 |
                      std::uint32_t(static_cast<unsigned char>(at[2])) << 16;
    return ((gram ^ 0x5bd1e995u) * 0x85ebca6bu) >> (32 - groupShift);
}

std::uint32_t gramBit(const char* at) {
    const auto gram = std::uint32_t(static_cast<unsigned char>(at[0])) |
                      std::uint32_t(static_cast<unsigned char>(at[1])) << 8 |
                      std::uint32_t(static_cast<unsigned char>(at[2])) << 16;
    return (gram * 2654435761u) >> (32 - filterShift);
}

bool isASCII(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

// An upper-case UUID text as two 64-bit halves, in the text's order; false for any other text.
bool packUUID(std::string_view id, std::uint64_t& high, std::uint64_t& low) {
    if (id.size() != 36) return false;
    high = low = 0;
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
        std::uint64_t& half = digits++ < 16 ? high : low;
        half = half << 4 | value;
    }
    return true;
}

QByteArray unpackUUID(std::uint64_t high, std::uint64_t low) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray text(36, '-');
    int nibble = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        const std::uint64_t half = nibble < 16 ? high : low;
        text[i] = digits[(half >> (60 - 4 * (nibble % 16))) & 15];
        ++nibble;
    }
    return text;
}

std::size_t mix(std::uint64_t high, std::uint64_t low) {
    return std::size_t(((high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull) >> 32);
}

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
        if (!packUUID(id, key.high, key.low)) {
            others_.emplace(std::string(id), value);
            return;
        }
        insert(key.high, key.low, value);
    }
    // A UUID's id by its halves.
    void insert(std::uint64_t high, std::uint64_t low, std::size_t value) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(Key{high, low}, value);
        ++count_;
    }
    std::size_t find(std::string_view id) const {
        Key key;
        if (!packUUID(id, key.high, key.low)) {
            const auto found = others_.find(std::string(id));
            return found == others_.end() ? none : found->second;
        }
        for (std::size_t slot = hash(key); slots_[slot].value != none;
             slot = (slot + 1) & (slots_.size() - 1))
            if (slots_[slot].key.high == key.high && slots_[slot].key.low == key.low)
                return slots_[slot].value;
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
    std::size_t hash(const Key& key) const { return mix(key.high, key.low) & (slots_.size() - 1); }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::unordered_map<std::string, std::size_t> others_;
};

}  // namespace

// Where each entry is, by its id: entry indices in a flat table, each slot compared through the
// entry's own id (4 bytes a slot), and a map of the odd ids.
struct EmailSearchIndex::Positions {
    std::vector<std::uint32_t> slots;  // entry index + 1; 0: empty
    std::unordered_map<std::string, std::size_t> odd;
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

// One email read again after a write.
struct EmailSearchIndex::Row {
    QByteArray id;
    std::int64_t key = 0;
    bool dated = false;
    QByteArray title, note;
    int thread = -1;
    std::vector<std::int32_t> tags;
};

// A whole reading before it is put in list order: each table's texts end to end, each email's
// by offset, so the reading holds little more than the texts themselves.
struct EmailSearchIndex::Reading {
    struct Email {
        Id id;
        std::int64_t key = 0;
        std::size_t title = 0, note = 0;  // offsets in titles and notes
        std::uint32_t titleLength = 0, noteLength = 0;
        std::int32_t thread = -1;
        bool dated = false;
    };
    explicit Reading(const QHash<QByteArray, QByteArray>& known) : known(known) {}
    // The fold of a stored text; a non-ASCII one's from the last reading when it had it.
    QByteArray fold(std::string_view raw) {
        if (isASCII(raw.data(), raw.size())) return EmailSearchIndex::fold(raw.data(), raw.size());
        const QByteArray key(raw.data(), qsizetype(raw.size()));
        auto found = known.constFind(key);
        QByteArray result =
            found != known.constEnd() ? *found : EmailSearchIndex::fold(raw.data(), raw.size());
        kept.insert(key, result);
        return result;
    }

    const QHash<QByteArray, QByteArray>& known;
    QHash<QByteArray, QByteArray> kept;
    std::vector<Email> emails;
    std::string titles, notes;
    std::vector<std::pair<std::uint32_t, std::int32_t>> tags;  // email, tag slot
    std::vector<QByteArray> oddIds;
    IdTable rowOf{0}, threadSlots{0}, tagSlots{0};
    bool plainKeys = true;  // every key an integer
};

struct EmailSearchIndex::Word {
    QByteArray needle;
    std::vector<std::uint32_t> grams;       // filter bits of the needle's trigrams
    std::vector<std::uint32_t> groupGrams;  // the same in the groups' filters
    std::vector<char> threadHits;
    std::vector<char> tagHits;
    bool anyThread = false;
    bool anyTag = false;
    std::size_t groups = 0;  // groups whose filters hold every trigram: how far its scan goes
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

EmailSearchIndex::Id EmailSearchIndex::idOf(const QByteArray& text) {
    Id id;
    if (packUUID(std::string_view(text.constData(), std::size_t(text.size())), id.high, id.low)) return id;
    id.odd = true;
    id.high = oddIds_.size();
    oddIds_.push_back(text);
    return id;
}

QByteArray EmailSearchIndex::idText(const Id& id) const {
    return id.odd ? oddIds_[id.high] : unpackUUID(id.high, id.low);
}

// Whether the row comes before the entry in list order: newest first, ties by id descending,
// ids compared bytewise as SQLite's BINARY does (a UUID's halves in the order of its text).
bool EmailSearchIndex::before(const Row& row, const Entry& entry) const {
    if (row.key != entry.key) return row.key > entry.key;
    std::uint64_t high = 0, low = 0;
    if (!entry.oddId && packUUID(std::string_view(row.id.constData(), std::size_t(row.id.size())), high, low))
        return high != entry.idHigh ? high > entry.idHigh : low > entry.idLow;
    return row.id > idText(entry.id());
}

EmailSearchIndex::EmailSearchIndex() : changes_(std::make_unique<Changes>()) {}
EmailSearchIndex::~EmailSearchIndex() = default;
EmailSearchIndex::EmailSearchIndex(EmailSearchIndex&&) noexcept = default;
EmailSearchIndex& EmailSearchIndex::operator=(EmailSearchIndex&&) noexcept = default;

std::size_t EmailSearchIndex::readings() const {
    return changes_->readings;
}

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
    if (apart_) {
        // Read on another connection: what was written since, this one's writes included, is
        // in the search log (read below); nothing was written here since the watch began.
        apart_ = false;
        changes.watch.touched.clear();
    }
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

void EmailSearchIndex::readApart(SQLiteDatabase& db) {
    detach();
    readAll(db);
    // No data version of that connection means anything on another: the first refresh
    // takes the search log's rows since the reading.
    dataVersion_ = -1;
    apart_ = true;
}

std::size_t EmailSearchIndex::residentBytes() const {
    std::size_t bytes = entries_.capacity() * sizeof(Entry) + blocks_.capacity() * sizeof(Block) +
                        blockStarts_.capacity() * sizeof(std::size_t) +
                        (filters_.capacity() + groupFilters_.capacity()) * sizeof(std::uint64_t) +
                        threadNames_.text.capacity() + tagNames_.text.capacity() +
                        (threadNames_.starts.capacity() + tagNames_.starts.capacity()) * sizeof(std::size_t);
    for (const Block& block : blocks_)
        bytes += block.text.capacity() + block.tags.capacity() * sizeof(std::int32_t);
    for (const QByteArray& id : oddIds_) bytes += std::size_t(id.capacity()) + sizeof(QByteArray);
    return bytes;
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
        fresh.logSeen_ = searchLogEnd(db.handle());
        std::optional<std::vector<std::size_t>> order;
        bool plainKeys = true;
        {
            Reading reading(nonASCIIFolds_);
            reading.threadSlots = IdTable(std::size_t(threadNames_.size()));
            reading.tagSlots = IdTable(std::size_t(tagNames_.size()));
            reading.emails.reserve(entries_.size());
            fresh.readNames(db.handle(), reading);
            fresh.readRows(db.handle(), reading);
            fresh.fill(reading, fresh.listOrder(db.handle(), reading));
            fresh.nonASCIIFolds_ = std::move(reading.kept);
            plainKeys = reading.plainKeys;
        }
        db.exec(QStringLiteral("COMMIT"));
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

void EmailSearchIndex::readNames(sqlite3* db, Reading& reading) {
    RawStatement threads(db, "SELECT id, name FROM threads");
    while (threads.step()) {
        reading.threadSlots.insert(threads.view(0), threadNames_.size());
        threadSlots_.insert(threads.bytes(0), int(threadNames_.size()));
        threadNames_.add(reading.fold(threads.view(1)));
    }
    RawStatement tags(db, "SELECT id, name FROM tags");
    while (tags.step()) {
        reading.tagSlots.insert(tags.view(0), tagNames_.size());
        tagSlots_.insert(tags.bytes(0), int(tagNames_.size()));
        tagNames_.add(reading.fold(tags.view(1)));
    }
}

// Each table is scanned on its own and joined here: five sequential scans cost far less than
// one joined and sorted statement.
void EmailSearchIndex::readRows(sqlite3* db, Reading& reading) {
    std::vector<Reading::Email>& emails = reading.emails;
    {
        RawStatement references(db,
                                "SELECT id, created_at FROM email_references WHERE identity_method = "
                                "'rfc_message_id'");
        while (references.step()) {
            Reading::Email email;
            email.id = idOf(references.bytes(0));
            // Keys that are not integers sort by SQLite's rules for mixed types; then SQLite sorts.
            reading.plainKeys &= references.isInteger(1);
            email.key = references.int64(1);
            emails.push_back(email);
        }
    }
    reading.rowOf = IdTable(emails.size());
    for (std::size_t i = 0; i < emails.size(); ++i) {
        const Id& id = emails[i].id;
        if (id.odd)
            reading.rowOf.insert(
                std::string_view(oddIds_[id.high].constData(), std::size_t(oddIds_[id.high].size())), i);
        else
            reading.rowOf.insert(id.high, id.low, i);
    }
    RawStatement labels(db, "SELECT email_reference_id, title, mail_date FROM email_labels");
    while (labels.step()) {
        const std::size_t found = reading.rowOf.find(labels.view(0));
        if (found == none) continue;
        Reading::Email& email = emails[found];
        if (!labels.isNull(1)) {
            const QByteArray title = reading.fold(labels.view(1));
            email.title = reading.titles.size();
            email.titleLength = std::uint32_t(title.size());
            reading.titles.append(title.constData(), std::size_t(title.size()));
        }
        if (!labels.isNull(2)) {
            reading.plainKeys &= labels.isInteger(2);
            email.key = labels.int64(2);
            email.dated = true;
        }
    }
    RawStatement notes(db, "SELECT email_reference_id, content FROM notes");
    while (notes.step()) {
        const std::size_t found = reading.rowOf.find(notes.view(0));
        if (found == none || notes.isNull(1)) continue;
        const QByteArray note = reading.fold(notes.view(1));
        emails[found].note = reading.notes.size();
        emails[found].noteLength = std::uint32_t(note.size());
        reading.notes.append(note.constData(), std::size_t(note.size()));
    }
    RawStatement threadItems(db, "SELECT email_reference_id, thread_id FROM thread_items");
    while (threadItems.step()) {
        const std::size_t found = reading.rowOf.find(threadItems.view(0));
        if (found == none || threadItems.isNull(1)) continue;
        const std::size_t slot = reading.threadSlots.find(threadItems.view(1));
        if (slot != none) emails[found].thread = std::int32_t(slot);
    }
    RawStatement emailTags(db, "SELECT email_reference_id, tag_id FROM email_tags");
    while (emailTags.step()) {
        const std::size_t found = reading.rowOf.find(emailTags.view(0));
        const std::size_t slot = reading.tagSlots.find(emailTags.view(1));
        if (found != none && slot != none)
            reading.tags.emplace_back(std::uint32_t(found), std::int32_t(slot));
    }
}

// The emails' places in list order: newest first, ties by id descending.
std::vector<std::size_t> EmailSearchIndex::listOrder(sqlite3* db, const Reading& reading) const {
    const std::vector<Reading::Email>& emails = reading.emails;
    std::vector<std::size_t> order(emails.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (reading.plainKeys) {
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const Reading::Email& x = emails[a];
            const Reading::Email& y = emails[b];
            if (x.key != y.key) return x.key > y.key;
            if (!x.id.odd && !y.id.odd)
                return x.id.high != y.id.high ? x.id.high > y.id.high : x.id.low > y.id.low;
            return idText(x.id) > idText(y.id);
        });
        return order;
    }
    order.clear();
    RawStatement sorted(db,
                        "SELECT r.id FROM email_references r LEFT JOIN email_labels l ON "
                        "l.email_reference_id = r.id WHERE r.identity_method = 'rfc_message_id' "
                        "ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id DESC");
    while (sorted.step()) order.push_back(reading.rowOf.find(sorted.view(0)));
    return order;
}

// The entries in `order`, blockSize to a block, and the blocks' filters.
void EmailSearchIndex::fill(Reading& reading, const std::vector<std::size_t>& order) {
    // Each email's tags, in the order they were read.
    std::vector<std::uint32_t> tagsAt(reading.emails.size() + 1, 0);
    for (const auto& [email, tag] : reading.tags) ++tagsAt[email + 1];
    for (std::size_t i = 1; i < tagsAt.size(); ++i) tagsAt[i] += tagsAt[i - 1];
    std::vector<std::int32_t> tags(reading.tags.size());
    {
        std::vector<std::uint32_t> next(tagsAt.begin(), tagsAt.end() - 1);
        for (const auto& [email, tag] : reading.tags) tags[next[email]++] = tag;
    }
    entries_.reserve(order.size());
    blocks_.reserve((order.size() + blockSize - 1) / blockSize);
    for (const std::size_t index : order) {
        if (entries_.size() % blockSize == 0) {
            blockStarts_.push_back(entries_.size());
            blocks_.emplace_back();
        }
        Block& block = blocks_.back();
        const Reading::Email& email = reading.emails[index];
        Entry entry;
        entry.key = email.key;
        entry.setId(email.id);
        entry.dated = email.dated;
        entry.thread = email.thread;
        entry.block = std::uint32_t(blocks_.size() - 1);
        entry.title = std::uint32_t(block.text.size());
        entry.titleLength = email.titleLength;
        entry.noteLength = email.noteLength;
        block.text.append(reading.titles, email.title, email.titleLength);
        block.text.append(reading.notes, email.note, email.noteLength);
        entry.tagsBegin = std::uint32_t(block.tags.size());
        block.tags.insert(block.tags.end(), tags.begin() + tagsAt[index], tags.begin() + tagsAt[index + 1]);
        entry.tagsEnd = std::uint32_t(block.tags.size());
        entries_.push_back(entry);
    }
    for (Block& block : blocks_) block.text.shrink_to_fit();
    buildFilters();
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
            logSeen = searchLogEnd(db.handle());
        } else if (fromLog) {
            // The read starts here, and the log in it names every row changed since the copy.
            dataVersion = db.scalarInt(QStringLiteral("PRAGMA data_version")).value_or(0);
            logSeen = searchLogEnd(db.handle());
            if (!logSeen || !readSearchLog(db.handle(), *logSeen_, changes, 4096)) {
                db.exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
        readNamesAgain(db.handle(), changes);
        const bool plainKeys = readEmailsAgain(db.handle(), changes.emails, rows);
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
    if (!replaceInPlace(rows, changes.emails)) splice(rows, changes.emails);
    changes_->watch.touched.clear();
    return true;
}

void EmailSearchIndex::readNamesAgain(sqlite3* db, const TouchedRows& changes) {
    const auto names = [&](const char* sql, const QSet<QByteArray>& ids, Names& into,
                           QHash<QByteArray, int>& slots) {
        RawStatement statement(db, sql);
        for (const QByteArray& id : ids) {
            statement.bind(1, id);
            // A deleted name stays as an empty one: no word of one byte or more is in it.
            const QByteArray name =
                statement.step() ? folded(statement.view(0), nonASCIIFolds_) : QByteArray();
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
}

// The touched emails that still are, into `rows`; false when a date is no integer.
bool EmailSearchIndex::readEmailsAgain(sqlite3* db, const QSet<QByteArray>& ids, std::vector<Row>& rows) {
    RawStatement reference(db,
                           "SELECT created_at FROM email_references WHERE id = ? AND identity_method = "
                           "'rfc_message_id'");
    RawStatement label(db, "SELECT title, mail_date FROM email_labels WHERE email_reference_id = ?");
    RawStatement note(db, "SELECT content FROM notes WHERE email_reference_id = ?");
    RawStatement thread(db, "SELECT thread_id FROM thread_items WHERE email_reference_id = ?");
    RawStatement tags(db, "SELECT tag_id FROM email_tags WHERE email_reference_id = ?");
    QHash<QByteArray, QByteArray>& kept = nonASCIIFolds_;
    bool plainKeys = true;
    for (const QByteArray& id : ids) {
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
    return plainKeys;
}

// The copy with the touched entries out and `rows` in, in list order. Blocks that neither lose
// nor gain an entry move over whole, with their filters; the others are laid out again.
void EmailSearchIndex::splice(std::vector<Row>& rows, const QSet<QByteArray>& touched) {
    std::vector<std::size_t> gone;
    {
        const Positions& places = positions();
        for (const QByteArray& id : touched)
            if (const std::size_t at = entryOf(places, id); at != none) gone.push_back(at);
        std::sort(gone.begin(), gone.end());
    }
    std::vector<Entry> entries;
    entries.reserve(entries_.size() + rows.size());
    std::vector<Block> blocks;
    std::vector<std::size_t> blockStarts;
    std::vector<std::uint64_t> filters;
    filters.reserve(filters_.size());
    std::vector<std::size_t> dirty;
    // The entries of a block being laid out again, their offsets in `open`.
    Block open;
    std::vector<Entry> opened;
    const auto add = [&](Entry entry, const char* text, const std::int32_t* tagsBegin,
                         const std::int32_t* tagsEnd) {
        entry.title = std::uint32_t(open.text.size());
        open.text.append(text, entry.titleLength + entry.noteLength);
        entry.tagsBegin = std::uint32_t(open.tags.size());
        open.tags.insert(open.tags.end(), tagsBegin, tagsEnd);
        entry.tagsEnd = std::uint32_t(open.tags.size());
        opened.push_back(entry);
    };
    const auto addRow = [&](Row& row) {
        Entry entry;
        entry.setId(idOf(row.id));
        entry.key = row.key;
        entry.dated = row.dated;
        entry.titleLength = std::uint32_t(row.title.size());
        entry.noteLength = std::uint32_t(row.note.size());
        entry.thread = row.thread;
        const QByteArray both = row.title + row.note;
        add(entry, both.constData(), row.tags.data(), row.tags.data() + row.tags.size());
    };
    // The opened entries as blocks; one that grew past twice the size is cut into blocks of the
    // usual size.
    const auto close = [&] {
        const std::size_t count = opened.size();
        const std::size_t step = count > 2 * blockSize ? blockSize : count;
        for (std::size_t first = 0; first < count; first += step) {
            const std::size_t last = std::min(first + step, count);
            const Entry& head = opened[first];
            const std::size_t textEnd = last < count ? opened[last].title : open.text.size();
            const std::size_t tagsEnd = last < count ? opened[last].tagsBegin : open.tags.size();
            Block block;
            block.text = open.text.substr(head.title, textEnd - head.title);
            block.tags.assign(open.tags.begin() + head.tagsBegin,
                              open.tags.begin() + std::ptrdiff_t(tagsEnd));
            const std::uint32_t textBase = head.title, tagBase = head.tagsBegin;
            dirty.push_back(blocks.size());
            blockStarts.push_back(entries.size());
            for (std::size_t i = first; i < last; ++i) {
                Entry entry = opened[i];
                entry.block = std::uint32_t(blocks.size());
                entry.title -= textBase;
                entry.tagsBegin -= tagBase;
                entry.tagsEnd -= tagBase;
                entries.push_back(entry);
            }
            blocks.push_back(std::move(block));
            filters.insert(filters.end(), filterWords, 0);
        }
        open = Block();
        opened.clear();
    };
    std::size_t next = 0;
    auto goneAt = gone.begin();
    const std::size_t count = blockStarts_.size();
    for (std::size_t block = 0; block < count; ++block) {
        const std::size_t begin = blockStarts_[block], end = blockEnd(block);
        const bool last = block + 1 == count;
        const bool loses = goneAt != gone.end() && *goneAt < end;
        const bool gains = next < rows.size() && (last || before(rows[next], entries_[end - 1]));
        if (!loses && !gains) {
            blockStarts.push_back(entries.size());
            for (std::size_t i = begin; i < end; ++i) {
                Entry entry = entries_[i];
                entry.block = std::uint32_t(blocks.size());
                entries.push_back(entry);
            }
            blocks.push_back(std::move(blocks_[block]));
            filters.insert(filters.end(), filters_.begin() + std::ptrdiff_t(block * filterWords),
                           filters_.begin() + std::ptrdiff_t((block + 1) * filterWords));
            continue;
        }
        const Block& old = blocks_[block];
        for (std::size_t i = begin; i < end; ++i) {
            const Entry& entry = entries_[i];
            while (next < rows.size() && before(rows[next], entry)) addRow(rows[next++]);
            if (goneAt != gone.end() && *goneAt == i) {
                ++goneAt;
                continue;
            }
            add(entry, old.text.data() + entry.title, old.tags.data() + entry.tagsBegin,
                old.tags.data() + entry.tagsEnd);
        }
        if (last)
            while (next < rows.size()) addRow(rows[next++]);
        close();
    }
    while (next < rows.size()) addRow(rows[next++]);  // into a copy that had no entries
    close();
    entries_ = std::move(entries);
    positions_.reset();
    blocks_ = std::move(blocks);
    blockStarts_ = std::move(blockStarts);
    filters_ = std::move(filters);
    for (const std::size_t block : dirty) fillFilter(block);
    buildGroupFilters();
}

// A few touched emails that kept their place in the list (a note or a title edited, a tag
// added) are rewritten where they are: their block's text, tags and filters change, the later
// entries of the block only move their offsets. False, with nothing changed, when an email is
// new, gone or moved; then the copy is spliced together anew.
bool EmailSearchIndex::replaceInPlace(std::vector<Row>& rows, const QSet<QByteArray>& touched) {
    constexpr std::size_t fewEmails = 16;
    if (rows.size() != std::size_t(touched.size()) || rows.size() > fewEmails) return false;
    std::vector<std::size_t> places;
    for (const Row& row : rows) {
        // The first entry that is not before the row; the row's own when it kept its place.
        const auto at = std::partition_point(entries_.begin(), entries_.end(),
                                             [&](const Entry& entry) { return !before(row, entry); });
        if (at == entries_.begin()) return false;
        const Entry& found = *(at - 1);
        if (found.key != row.key || idText(found.id()) != row.id) return false;
        places.push_back(std::size_t(at - 1 - entries_.begin()));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t index = places[r];
        Row& row = rows[r];
        Entry& entry = entries_[index];
        Block& block = blocks_[entry.block];
        const std::size_t oldLength = entry.titleLength + entry.noteLength;
        const QByteArray both = row.title + row.note;
        block.text.replace(entry.title, oldLength, both.constData(), std::size_t(both.size()));
        const auto textShift = std::ptrdiff_t(both.size()) - std::ptrdiff_t(oldLength);
        entry.titleLength = std::uint32_t(row.title.size());
        entry.noteLength = std::uint32_t(row.note.size());
        entry.thread = row.thread;
        entry.dated = row.dated;
        block.tags.erase(block.tags.begin() + entry.tagsBegin, block.tags.begin() + entry.tagsEnd);
        block.tags.insert(block.tags.begin() + entry.tagsBegin, row.tags.begin(), row.tags.end());
        const auto tagShift =
            std::ptrdiff_t(row.tags.size()) - std::ptrdiff_t(entry.tagsEnd - entry.tagsBegin);
        entry.tagsEnd = entry.tagsBegin + std::uint32_t(row.tags.size());
        for (std::size_t later = index + 1; later < blockEnd(entry.block); ++later) {
            Entry& moved = entries_[later];
            moved.title = std::uint32_t(std::ptrdiff_t(moved.title) + textShift);
            moved.tagsBegin = std::uint32_t(std::ptrdiff_t(moved.tagsBegin) + tagShift);
            moved.tagsEnd = std::uint32_t(std::ptrdiff_t(moved.tagsEnd) + tagShift);
        }
    }
    for (const std::size_t index : places) {
        fillFilter(entries_[index].block);
        fillGroupFilter(entries_[index].block / groupBlocks);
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
    for (std::size_t i = index + 1; i < starts.size(); ++i)
        starts[i] = std::size_t(std::ptrdiff_t(starts[i]) + shift);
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
        const auto index =
            std::size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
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
    filters_.assign(blocks_.size() * filterWords, 0);
    for (std::size_t block = 0; block < blocks_.size(); ++block) fillFilter(block);
    buildGroupFilters();
}

void EmailSearchIndex::buildGroupFilters() {
    const std::size_t groups = (blocks_.size() + groupBlocks - 1) / groupBlocks;
    groupFilters_.assign(groups * groupWords, 0);
    for (std::size_t group = 0; group < groups; ++group) fillGroupFilter(group);
}

void EmailSearchIndex::fillGroupFilter(std::size_t group) {
    std::uint64_t* bits = groupFilters_.data() + group * groupWords;
    std::fill(bits, bits + groupWords, 0);
    const std::size_t end = std::min((group + 1) * groupBlocks, blocks_.size());
    // Block by block: no trigram runs over the end of a block.
    for (std::size_t block = group * groupBlocks; block < end; ++block) {
        const std::string& text = blocks_[block].text;
        for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
            const std::uint32_t bit = groupBit(text.data() + at);
            bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
        }
    }
}

void EmailSearchIndex::fillFilter(std::size_t block) {
    std::uint64_t* bits = filters_.data() + block * filterWords;
    std::fill(bits, bits + filterWords, 0);
    const std::string& text = blocks_[block].text;
    for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
        const std::uint32_t bit = gramBit(text.data() + at);
        bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

std::size_t EmailSearchIndex::blockEnd(std::size_t block) const {
    return block + 1 < blockStarts_.size() ? blockStarts_[block + 1] : entries_.size();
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
    const std::size_t groups = groupFilters_.size() / groupWords;
    for (std::size_t group = 0; group < groups; ++group) {
        const std::uint64_t* bits = groupFilters_.data() + group * groupWords;
        word.groups += std::all_of(word.groupGrams.begin(), word.groupGrams.end(),
                                   [&](std::uint32_t bit) { return bits[bit / 64] >> (bit % 64) & 1; });
    }
    // A word in names is in the emails of those threads and tags too: as many groups as the
    // share of the names it is in, were their emails spread evenly.
    const auto share = [](const std::vector<char>& hits) {
        return hits.empty() ? 0.0 : double(std::count(hits.begin(), hits.end(), 1)) / double(hits.size());
    };
    if (word.anyThread || word.anyTag)
        word.groups = std::min(
            groups,
            word.groups + std::size_t(double(groups) * (share(word.threadHits) + share(word.tagHits))) + 1);
    return word;
}

const EmailSearchIndex::Positions& EmailSearchIndex::positions() const {
    if (!positions_) {
        auto made = std::make_unique<Positions>();
        std::size_t size = 16;
        while (size < entries_.size() * 2) size *= 2;
        made->slots.assign(size, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Id id = entries_[i].id();
            if (id.odd) {
                made->odd.emplace(oddIds_[id.high].toStdString(), i);
                continue;
            }
            std::size_t slot = mix(id.high, id.low) & (size - 1);
            while (made->slots[slot] != 0) slot = (slot + 1) & (size - 1);
            made->slots[slot] = std::uint32_t(i + 1);
        }
        positions_ = std::move(made);
    }
    return *positions_;
}

std::size_t EmailSearchIndex::entryOf(const Positions& places, const QByteArray& id) const {
    std::uint64_t high = 0, low = 0;
    if (!packUUID(std::string_view(id.constData(), std::size_t(id.size())), high, low)) {
        const auto found = places.odd.find(id.toStdString());
        return found == places.odd.end() ? none : found->second;
    }
    const std::size_t mask = places.slots.size() - 1;
    for (std::size_t slot = mix(high, low) & mask; places.slots[slot] != 0; slot = (slot + 1) & mask) {
        const Entry& held = entries_[places.slots[slot] - 1];
        if (!held.oddId && held.idHigh == high && held.idLow == low) return places.slots[slot] - 1;
    }
    return none;
}

// The entry of `block` whose text holds byte `offset` of the block's text.
std::size_t EmailSearchIndex::entryAt(std::size_t block, std::size_t offset) const {
    const auto first = entries_.begin() + std::ptrdiff_t(blockStarts_[block]);
    const auto last = entries_.begin() + std::ptrdiff_t(blockEnd(block));
    return std::size_t(std::upper_bound(first, last, offset,
                                        [](std::size_t at, const Entry& entry) { return at < entry.title; }) -
                       entries_.begin()) -
           1;
}

// The first entry from `fromEntry` on, before entry `endEntry`, whose title or note holds the
// word; a hit that runs over the end of a title or a note is no hit. Every field lies inside
// one block, so each block is searched on its own.
std::size_t EmailSearchIndex::nextTextHit(const Word& word, std::size_t fromEntry,
                                          std::size_t endEntry) const {
    const auto length = std::size_t(word.needle.size());
    if (fromEntry >= std::min(endEntry, entries_.size())) return none;
    const std::size_t blocks = blockStarts_.size();
    const std::size_t start = entries_[fromEntry].block;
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
        if (!holdsAll(filters_.data() + block * filterWords, word.grams)) continue;
        const std::string& text = blocks_[block].text;
        std::size_t from = block == start ? entries_[fromEntry].title : 0;
        while (from + length <= text.size()) {
            const void* found =
                memmem(text.data() + from, text.size() - from, word.needle.constData(), length);
            if (!found) break;
            const auto at = std::size_t(static_cast<const char*>(found) - text.data());
            const std::size_t index = entryAt(block, at);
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
        if (word.anyTag) {
            const std::vector<std::int32_t>& tags = blocks_[entry.block].tags;
            for (std::uint32_t t = entry.tagsBegin; t < entry.tagsEnd; ++t)
                if (word.tagHits[std::size_t(tags[t])]) return i;
        }
    }
    return none;
}

bool EmailSearchIndex::holds(const Entry& entry, const Word& word) const {
    const auto length = std::size_t(word.needle.size());
    const Block& block = blocks_[entry.block];
    const char* title = block.text.data() + entry.title;
    if (length <= entry.titleLength && memmem(title, entry.titleLength, word.needle.constData(), length))
        return true;
    if (length <= entry.noteLength &&
        memmem(title + entry.titleLength, entry.noteLength, word.needle.constData(), length))
        return true;
    if (entry.thread >= 0 && word.threadHits[std::size_t(entry.thread)]) return true;
    for (std::uint32_t t = entry.tagsBegin; t < entry.tagsEnd; ++t)
        if (word.tagHits[std::size_t(block.tags[t])]) return true;
    return false;
}

std::vector<QByteArray> EmailSearchIndex::matchesAmong(const std::vector<QByteArray>& foldedWords,
                                                       const std::vector<QByteArray>& ids,
                                                       std::size_t count) const {
    std::vector<Word> words;
    for (const QByteArray& folded : foldedWords)
        if (!folded.isEmpty()) words.push_back(prepare(folded));
    const Positions& places = positions();
    std::vector<std::size_t> found;
    for (const QByteArray& id : ids) {
        const std::size_t index = entryOf(places, id);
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
    for (const std::size_t index : found) chosen.push_back(idText(entries_[index].id()));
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
    // The rarest word leads, by the groups that may hold it, then the longest: it has the
    // fewest hits to test the others against. A common word's scan with a rare word beside it
    // would walk nearly every block.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return a.groups != b.groups ? a.groups < b.groups : a.needle.size() > b.needle.size();
    });

    std::size_t textHit = none, sideHit = none;
    if (!words.empty() && from < end) {
        textHit = nextTextHit(words.front(), from, end);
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
            hits.ids.push_back(idText(entry.id()));
            --count;
        }
        if (!words.empty()) {
            if (textHit == index) textHit = nextTextHit(words.front(), index + 1, end);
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
