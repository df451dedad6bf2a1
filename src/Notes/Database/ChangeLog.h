// The store's change log: every connection's writes, of any process, leave the table they
// changed in `change_log`, so a reader that keeps lists between reads learns which of them
// a write can have changed. The numbers are stored by the log's triggers and never change.
#pragma once

#include <QSet>
#include <QUuid>

#include <cstdint>
#include <initializer_list>

namespace vantel {

struct StoreChanges {
    enum Table : int {
        emailReferences = 0,
        emailLabels = 1,
        notes = 2,
        threadItems = 3,
        emailTags = 4,
        emailStatus = 5,
        emailReminders = 6,
        emailPins = 7,
        emailViews = 8,
        threads = 9,
        threadCounts = 10,
        chains = 11,
        chainItems = 12,
        tags = 13,
        applications = 14,
        applicationEmails = 15,
        itemChecklist = 16,
        customStages = 17,
        trackerFields = 18,
        itemFieldValues = 19,
        trackers = 20,
        savedViews = 21,
        companyNotes = 22,
        // A note's text rewritten: its email's row changed, not which emails have a note.
        noteTexts = 23,
        tableCount = 24,
    };
    using Tables = std::uint32_t;
    static constexpr Tables of(std::initializer_list<Table> tables) {
        Tables mask = 0;
        for (const Table table : tables) mask |= Tables(1) << table;
        return mask;
    }
    // What an email's row shows: its label, note, company, tags, status, reminder and pin.
    static constexpr Tables emailRows =
        Tables(1) << emailReferences | Tables(1) << emailLabels | Tables(1) << notes |
        Tables(1) << threadItems | Tables(1) << emailTags | Tables(1) << emailStatus |
        Tables(1) << emailReminders | Tables(1) << emailPins | Tables(1) << noteTexts;

    std::int64_t end = 0;  // the log's last entry when read
    // More may have changed than the log tells: it was pruned past the point asked about,
    // started over (another file in its place), or there was no point to ask from.
    bool whole = false;
    Tables tables = 0;
    // The emails whose own rows changed (in any table of emailRows, or in a list's or an
    // item's emails); unless `whole`, no other email's row did.
    QSet<QUuid> emails;
    // The tracker items whose own rows changed (in applications, their emails, checklists or
    // field values), and those of these tables with an entry that named none.
    QSet<QUuid> items;
    Tables itemless = 0;

    static constexpr Tables itemRows = Tables(1) << applications | Tables(1) << applicationEmails |
                                       Tables(1) << itemChecklist | Tables(1) << itemFieldValues;

    bool touches(Tables mask) const { return whole || (tables & mask) != 0; }
    // The most items a reader takes alone rather than reading its list again.
    static constexpr qsizetype itemsReadAlone = 256;
    // Whether what changed of `mask` is only items' own rows, every entry naming its item,
    // and few enough items to read them alone.
    bool onlyItems(Tables mask) const {
        return !whole && !touches(mask & ~itemRows) && (itemless & mask) == 0 &&
               items.size() <= itemsReadAlone;
    }
};

}  // namespace vantel
