// Counting and deleting whole kinds of stored data (see StoredKind.h).
#include "Notes/Organizer/OrganizerStore.h"

namespace vantel {

std::map<StoredKind, std::int64_t> OrganizerStore::storedCounts() {
    return wrap([&] {
        std::map<StoredKind, std::int64_t> counts;
        for (StoredKind kind : StoredKinds::allCases)
            counts[kind] = db_->scalarInt(StoredKinds::countSQL(kind)).value_or(0);
        return counts;
    });
}

void OrganizerStore::deleteStored(StoredKind kind) {
    if (kind == StoredKind::notes) return;  // the note store deletes notes
    write([&] {
        for (const QString& statement : StoredKinds::deleteSQL(kind)) db_->run(statement);
        db_->run(StoredKinds::sweepSQL());
    });
}

}  // namespace vantel
