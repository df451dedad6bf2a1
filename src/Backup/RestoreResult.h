// What one restore did, counted inside its transaction. A counter the running mode does
// not fill stays 0 and a flag false; "Kept" and "Removed" counters are live row counts
// taken before those rows were replaced; a replace's "Added" counters are the lengths of
// the backup's sections. Returned only when the transaction committed.
#pragma once

#include <QString>

#include <cstdint>

namespace vantel {

struct RestoreResult {
    std::int64_t added = 0;         // merge: notes inserted; replace: notes in the backup
    std::int64_t updated = 0;       // merge: notes whose text the backup's newer copy replaced
    std::int64_t keptExisting = 0;  // merge: notes whose live copy was as new or newer, and differs
    std::int64_t alreadySame = 0;   // merge: notes whose live copy, as new or newer, holds the same text
    std::int64_t removed = 0;       // replace: notes in the database when the transaction began
    std::int64_t notesAfter = 0;    // notes just before commit
    std::int64_t chainsAdded = 0;
    std::int64_t chainItemsAdded = 0;
    std::int64_t tagsAdded = 0;
    bool organiserKept = false;  // replace with a backup without lists and tags: the live ones stayed
    std::int64_t chainsKept = 0;
    std::int64_t tagsKept = 0;
    std::int64_t statusRemoved = 0;
    std::int64_t tagLinksRemoved = 0;
    std::int64_t remindersAdded = 0;
    std::int64_t savedViewsAdded = 0;
    std::int64_t templatesAdded = 0;
    std::int64_t threadsAdded = 0;
    std::int64_t threadsRemoved = 0;
    std::int64_t applicationsAdded = 0;
    std::int64_t applicationsRemoved = 0;
    bool format3Kept =
        false;  // replace with a backup without saved views and templates: the live ones stayed
    std::int64_t savedViewsKept = 0;
    std::int64_t templatesKept = 0;
    std::int64_t remindersRemoved = 0;
    QString safetyCopyName;  // file name of the verified pre-restore copy

    bool operator==(const RestoreResult&) const = default;
};

}  // namespace vantel
