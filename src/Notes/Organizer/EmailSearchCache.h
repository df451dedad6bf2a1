// The folded texts searches match against, for a store too large to keep them in memory: a
// cache file of its own beside the store, an FTS5 trigram index of each Message-ID email's
// folded title, note text, thread name and tag names (folded as EmailSearchIndex::fold does,
// so both give the same answers). Each email's row id follows the list order: its key (mail
// date, else creation time) times 2^15 plus a slot, the slots of one key in the order of
// the ids. `ORDER BY rowid DESC` then stops at the hits a search wants, and after: and
// before: are row id ranges. Each row's status, whether it has a reminder and its sender are
// kept by row id too, indexed, so an is:, has:reminder or from: search walks just its emails
// in list order (a sender key is kept once, each row names it by a number). A word's
// trigrams that cover it side by side only choose candidates; every hit is checked against
// the texts, and words shorter than three characters walk the texts in list order.
//
// The cache is nothing the store relies on: it is never part of a backup or the store's
// schema, and one that is missing, of another version, not complete or behind what the
// store's search log still holds is built again. A build writes a file of its own, marks
// it complete last and only then takes the cache's name, so a crash never leaves a half
// cache believed; a build cut short (a quit, a kill) goes on from its last committed step
// while the log still names what changed since it began. It is brought current from the rows `search_log`
// names since the last row it holds: every connection's writes, renames of a thread or tag through their
// emails. Those rows are staged in memory first, each at its place in the list, and searches read them over
// the file's; the file takes them with their log mark in one transaction when the store is idle or once many
// are staged, so a search after a commit writes nothing.
#pragma once

#include "Notes/Organizer/EmailSearchSource.h"
#include "Notes/Organizer/StatementShelf.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class RawStatement;

class EmailSearchCache : public EmailSearchSource {
public:
    // The cache's file beside a store's.
    static QString pathFor(const QString& storePath);
    // Removes a store's cache file (and SQLite's files beside it).
    static void remove(const QString& storePath);
    // The version of what the file holds and how: a file of another is built again.
    static std::int64_t formatVersion();
    // Whether the file at `path` is a whole cache of this version (it may still be behind the
    // store, or of another store: opening tells).
    static bool whole(const QString& path);

    // The store's cache at `path`, opened when it is whole and of this version, else built
    // again from `store`, a connection of the calling thread. Null when the store's emails
    // cannot be kept in list order by row id (a date that is no integer, or out of range).
    // Once `stopped` answers true a build ends with an SQLiteError (within a thousand steps).
    // `building` is called when the file has to be built (again), before the build.
    static std::unique_ptr<EmailSearchCache> openOrBuild(const QString& path, SQLiteDatabase& store,
                                                         const std::function<bool()>& stopped = {},
                                                         const std::function<void()>& building = {});
    ~EmailSearchCache() override;

    // Takes the rows the search log names since the cache's last; builds the cache again when
    // the log no longer reaches back to it or the store is not the one it was built from.
    void refresh(SQLiteDatabase& db) override;
    // Finalizes the statements kept for the store's connection.
    void detach() override { storeShelf_.clear(); }
    // False once a row could not be kept in list order: the caller searches another way.
    bool usable() const { return usable_; }
    // Also writes the staged rows into the file.
    void releaseMemory() override;
    // More emails staged or dropped than this are written at once, as are rows staged from
    // further back in the log than half of what it keeps (7,168 rows), so that a file left
    // by a crash is still brought current from it.
    static constexpr std::size_t stagedLimit = 256;
    // A build commits its file a step of this many emails at a time, so that one a quit
    // or a kill cut short goes on from its last step at the next build.
    static inline std::int64_t buildStep = 50'000;
    static constexpr std::int64_t stagedLogLimit = 3584;
    std::size_t size() const override { return size_; }
    std::size_t readings() const override { return readings_; }
    bool ordersByDate() const override { return true; }
    Hits matches(const std::vector<QByteArray>& foldedWords, std::size_t from, std::size_t count,
                 const DateRange& dates = {}) const override;
    std::vector<QByteArray> matchesAmong(const std::vector<QByteArray>& foldedWords,
                                         const std::vector<QByteArray>& ids,
                                         std::size_t count) const override;
    std::optional<Hits> matchesWhere(const std::vector<QByteArray>& foldedWords, const Filters& filters,
                                     std::size_t count, const DateRange& dates = {}) const override;

    struct Row;

private:
    struct Staging;
    explicit EmailSearchCache(QString path);
    void open();
    struct Resume;
    static std::optional<Resume> resumable(const QString& part);
    // With `goOn`, after what a build cut short wrote, when the store's log still reaches it.
    bool build(SQLiteDatabase& store, const std::function<bool()>& stopped, bool goOn = true);
    bool write(SQLiteDatabase& store, const std::function<bool()>& stopped, const QString& part,
               const std::optional<Resume>& resume);
    bool take(SQLiteDatabase& store);
    // The log's rows taken in memory: the touched emails hidden, the rows placed among the
    // file's and the staged ones; false when a row found no free place there.
    bool stage(const std::vector<QByteArray>& touched, const std::vector<Row>& rows);
    bool place(const Row& row);
    // Writes the staged rows into the file with the staged mark; false when another
    // connection wrote the file since it was read, which is then read again instead.
    bool takeStaged();
    // In one transaction: the touched emails dropped, the rows put, the log's mark.
    bool writeRows(const std::vector<QByteArray>& touched, const std::vector<Row>& rows, std::int64_t mark);
    bool writtenElsewhere();
    void reload();
    bool hidden(std::int64_t rowid) const;
    void put(const Row& row);
    struct Writers;
    // A row's texts at `rowid`, its id's place, its filters and its sender's key.
    static void insert(Writers& writers, const Row& row, std::int64_t rowid);
    // Whether the email was in the cache.
    bool drop(const QByteArray& id);

    struct StagedHits;
    StagedHits stagedHits(const std::vector<QByteArray>& words, std::int64_t lowest, std::int64_t below,
                          bool dated, const Filters& filters) const;
    struct Probe;
    // The newest hits of each word with trigrams, between `lowest` and before `below`: the
    // rarest word's when it has at most a few, else which words the index is asked for.
    Probe probe(const std::vector<QByteArray>& words, std::int64_t lowest, std::int64_t below) const;

    QString path_;
    std::unique_ptr<SQLiteDatabase> file_;
    // Statements kept for the next search: of the file (after file_, so they go first) and
    // of the store's connection.
    mutable StatementShelf fileShelf_;
    StatementShelf storeShelf_;
    std::int64_t logSeen_ = 0;  // the last log row taken, staged or in the file
    std::unique_ptr<Staging> staging_;
    std::int64_t fileVersion_ = 0;  // the file's data_version when it was last read
    std::int64_t fileMark_ = 0;     // the last log row the file holds
    std::size_t size_ = 0;
    std::size_t readings_ = 0;
    bool checked_ = false;  // the store was found to be the one the cache was built from
    bool usable_ = true;
};

}  // namespace vantel
