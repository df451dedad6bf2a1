// An in-memory folded copy of what email searches match against: the titles and note
// texts of the Message-ID emails, in the list order of searches (newest mail first, ties
// by reference id, descending), the names of company threads and of tags, and which
// thread and tags each email has. A search word then costs one substring scan over
// pre-folded text that stops as soon as enough emails matched, instead of folding every
// row through vantel_fold() on every query.
//
// Nothing is written to disk and the schema is untouched. Writes on the store's own
// connection are seen as they happen (a pre-update hook notes the emails, threads and tags
// they touch); the note store's connection hands each commit's touched rows on through the
// file's CommitLog. The next refresh reads just those rows again and splices them in, when
// no connection that shares nothing committed since (PRAGMA data_version and the log's
// checks tell, see WriteWatch.h). After any other commit, of any connection or process, the
// ids the schema's triggers left in `search_log` since the copy's reading name the rows to
// read again; only after too many touched rows, or a log that no longer reaches back to the
// copy, is the whole copy read again.
// Folds of non-ASCII texts are kept across readings, so a re-read costs the table scans.
// Blocks of entries, and groups of blocks, carry trigram bit sets, so rare words skip most
// of the text. Each block keeps its own text, so an edit costs a block, not the copy; ids
// are kept as their 16 bytes.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/WriteWatch.h"
#include "Notes/Organizer/EmailSearchSource.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel {

class EmailSearchIndex : public EmailSearchSource {
public:
    // The fold of vantel_fold() on UTF-8 bytes: ASCII texts only lower A to Z; any other
    // text is case folded in full, then composed (NFC).
    static QByteArray fold(const char* bytes, std::size_t length);

    EmailSearchIndex();
    ~EmailSearchIndex();
    EmailSearchIndex(EmailSearchIndex&&) noexcept;
    EmailSearchIndex& operator=(EmailSearchIndex&&) noexcept;

    // Reads the copy again when it was never read or the database changed since.
    void refresh(SQLiteDatabase& db) override;
    // Reads the whole copy on a connection of its own (another thread's, say), watching none:
    // the first refresh on the store's connection then takes what was written since from
    // the search log.
    void readApart(SQLiteDatabase& db);
    // Forgets the copy; the next refresh reads it again.
    void clear();
    // Stops watching the connection's writes; call before the connection closes.
    void detach() override;
    struct Changes;
    std::size_t size() const override { return entries_.size(); }
    std::size_t readings() const override;
    // The bytes the copy keeps: entries, texts, tags, filters and names.
    std::size_t residentBytes() const;

    bool ordersByDate() const override { return plainKeys_; }
    // From the entry at position `from` on.
    Hits matches(const std::vector<QByteArray>& foldedWords, std::size_t from, std::size_t count,
                 const DateRange& dates = {}) const override;
    // An id the copy does not hold is no match.
    std::vector<QByteArray> matchesAmong(const std::vector<QByteArray>& foldedWords,
                                         const std::vector<QByteArray>& ids,
                                         std::size_t count) const override;

private:
    // A reference id: an upper-case UUID text as its 128 bits, whose order is that of the
    // text; any other text by its place in oddIds_.
    struct Id {
        std::uint64_t high = 0, low = 0;
        bool odd = false;
        bool operator==(const Id&) const = default;
    };
    // The id's parts side by side with the rest, not as an Id: its padding would cost every
    // entry eight bytes.
    struct Entry {
        std::int64_t key = 0;  // mail date, else creation time
        std::uint64_t idHigh = 0, idLow = 0;
        std::uint32_t block = 0;
        std::uint32_t title = 0;  // offset of the title in its block's text; the note follows
        std::uint32_t titleLength = 0;
        std::uint32_t noteLength = 0;
        std::int32_t thread = -1;
        std::uint32_t tagsBegin = 0, tagsEnd = 0;  // range of its block's tags
        bool dated = false;                        // the key is the mail date
        bool oddId = false;
        Id id() const { return {idHigh, idLow, oddId}; }
        void setId(const Id& id) {
            idHigh = id.high;
            idLow = id.low;
            oddId = id.odd;
        }
    };
    // Up to blockSize entries side by side: their folded titles and notes end to end, and their
    // tags. An edit rewrites one block, never the text of the whole copy.
    struct Block {
        std::string text;
        std::vector<std::int32_t> tags;
    };
    struct Word;
    struct Row;
    struct Reading;
    // Folded names end to end, so a word is looked for with one scan over all of them.
    struct Names {
        std::string text;
        std::vector<std::size_t> starts;
        void add(const QByteArray& name);
        void set(std::size_t index, const QByteArray& name);
        std::size_t size() const { return starts.size(); }
        // One flag per name: whether it holds `needle`.
        std::vector<char> holding(const QByteArray& needle, bool& any) const;
    };
    void watch(SQLiteDatabase& db);
    void readAll(SQLiteDatabase& db);
    void readNames(sqlite3* db, Reading& reading);
    void readRows(sqlite3* db, Reading& reading);
    std::vector<std::size_t> listOrder(sqlite3* db, const Reading& reading) const;
    void fill(Reading& reading, const std::vector<std::size_t>& order);
    bool readTouched(SQLiteDatabase& db, const TouchedRows& given, std::optional<std::uint64_t> upTo,
                     bool fromLog = false);
    void readNamesAgain(sqlite3* db, const TouchedRows& changes);
    bool readEmailsAgain(sqlite3* db, const QSet<QByteArray>& ids, std::vector<Row>& rows);
    void splice(std::vector<Row>& rows, const QSet<QByteArray>& touched);
    bool replaceInPlace(std::vector<Row>& rows, const QSet<QByteArray>& touched);
    QByteArray folded(std::string_view raw, QHash<QByteArray, QByteArray>& kept) const;
    Id idOf(const QByteArray& text);
    QByteArray idText(const Id& id) const;
    bool before(const Row& row, const Entry& entry) const;
    Word prepare(const QByteArray& folded) const;
    bool holds(const Entry& entry, const Word& word) const;
    std::size_t nextTextHit(const Word& word, std::size_t fromEntry, std::size_t endEntry) const;
    std::size_t nextSideHit(const Word& word, std::size_t from, std::size_t end) const;
    std::size_t entryAt(std::size_t block, std::size_t offset) const;
    std::size_t blockEnd(std::size_t block) const;
    struct Positions;
    // Where each entry is by its id, made at the first look-up after the entries moved.
    const Positions& positions() const;
    std::size_t entryOf(const Positions& places, const QByteArray& id) const;
    void buildFilters();
    void fillFilter(std::size_t block);
    void buildGroupFilters();
    void fillGroupFilter(std::size_t group);

    std::vector<Entry> entries_;
    std::vector<Block> blocks_;
    std::vector<std::size_t> blockStarts_;  // index of each block's first entry
    std::vector<QByteArray> oddIds_;
    Names threadNames_;
    Names tagNames_;
    std::vector<std::uint64_t> filters_;       // trigram bits per block of entries
    std::vector<std::uint64_t> groupFilters_;  // trigram bits per group of blocks
    QHash<QByteArray, int> threadSlots_, tagSlots_;
    QHash<QByteArray, QByteArray> nonASCIIFolds_;
    std::unique_ptr<Changes> changes_;
    mutable std::unique_ptr<Positions> positions_;
    std::int64_t dataVersion_ = -1;
    // The last row of `search_log` the copy holds; none when the file has no log.
    std::optional<std::int64_t> logSeen_;
    bool plainKeys_ = true;
    bool read_ = false;
    bool apart_ = false;  // read on another connection, not yet refreshed on the store's
};

}  // namespace vantel
