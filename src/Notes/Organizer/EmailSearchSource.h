// What email searches ask of the folded texts they match words against, whether those are
// held in memory (EmailSearchIndex, small stores) or in a cache file beside the store
// (EmailSearchCache, large ones): the matching emails in list order (newest mail first,
// ties by reference id, descending), and which of some chosen emails match.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantel {

class EmailSearchSource {
public:
    virtual ~EmailSearchSource() = default;

    // Brings the texts up to what the store's connection sees now.
    virtual void refresh(SQLiteDatabase& db) = 0;
    // Stops watching the connection's writes; call before the connection closes.
    virtual void detach() {}
    // Gives back what refills on use (a connection's page cache).
    virtual void releaseMemory() {}
    virtual std::size_t size() const = 0;
    // How often the texts were read whole (the rest of their updates read only touched rows).
    virtual std::size_t readings() const = 0;

    // Mail dates as a search's after: and before: give them, in milliseconds since 1970: at or
    // after `after`, strictly before `before`. An email without a mail date is in no range.
    struct DateRange {
        std::optional<std::int64_t> after, before;
        bool any() const { return after || before; }
    };
    // Whether a DateRange can be asked: every stored date and creation time is an integer, so
    // the list order is the order of the dates.
    virtual bool ordersByDate() const = 0;

    struct Hits {
        std::vector<QByteArray> ids;  // reference ids, in search order
        std::size_t next = 0;         // where a further call would go on
        bool exhausted = false;       // no email after the last hit matches
    };
    // The emails from `from` on (0, or a `next` of an earlier call) whose title, note text,
    // thread name or one of whose tag names holds every folded word as a substring, and
    // whose mail date lies in `dates` (asked only when ordersByDate()); at most `count`.
    virtual Hits matches(const std::vector<QByteArray>& foldedWords, std::size_t from, std::size_t count,
                         const DateRange& dates = {}) const = 0;

    // The filters a store keeps beside the texts, as stored: a sender key, a status, a reminder.
    struct Filters {
        std::optional<QByteArray> sender, status;
        bool reminder = false;
        bool any() const { return sender || status || reminder; }
    };
    // The emails that pass `filters`, from the newest on, whose texts hold every folded word
    // and whose mail date lies in `dates`; at most `count`. None when these texts keep no
    // filter in list order: the caller then finds them another way.
    virtual std::optional<Hits> matchesWhere(const std::vector<QByteArray>& /*foldedWords*/,
                                             const Filters& /*filters*/, std::size_t /*count*/,
                                             const DateRange& /*dates*/ = {}) const {
        return std::nullopt;
    }

    // Of the emails with these reference ids (chosen by a filter's index, say, in any order),
    // those whose texts hold every folded word, in search order and at most `count`. An id
    // of no Message-ID email is no match.
    virtual std::vector<QByteArray> matchesAmong(const std::vector<QByteArray>& foldedWords,
                                                 const std::vector<QByteArray>& ids,
                                                 std::size_t count) const = 0;
};

}  // namespace vantel
