// A backup's payload left in the store: each section is read again, a batch of records at a
// time, whenever a pass needs it (the checks, the checksum, the encoding), so the records
// are never all in memory. Every pass must see the same rows: the sections read from one
// read transaction held open for as long as the payload is used.
#pragma once

#include "Backup/BackupDocument.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace vantel {

template <typename Record>
struct StoredSection {
    // The rows the section holds.
    std::function<std::size_t()> count;
    // Every record in file order, handed over a batch at a time; the batch may be changed.
    std::function<void(const std::function<void(std::vector<Record>&)>&)> batches;

    std::size_t size() const { return count(); }
    // `each(record, n)` for every record, n its place in the section.
    template <typename Each>
    void forEach(Each&& each) const {
        std::size_t n = 0;
        batches([&](std::vector<Record>& batch) {
            for (Record& record : batch) each(record, n++);
        });
    }
};

// Every section present, as the exporter writes them.
struct StoredPayload {
    StoredSection<BackupReference> emailReferences;
    StoredSection<BackupNote> notes;
#define VANTEL_X(key, Type, level) StoredSection<Type> key;
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
};

}  // namespace vantel
