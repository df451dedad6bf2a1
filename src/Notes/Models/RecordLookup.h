// Finding loaded records (lists, tags) by id, for the organiser models.
#pragma once

#include <QList>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace vantel {

// For each id in order, the first record with that id; ids without one are skipped.
template <typename Record>
std::vector<Record> recordsWithIDs(const QList<QUuid>& ids, const std::vector<Record>& records) {
    std::vector<Record> found;
    for (const QUuid& id : ids) {
        auto record =
            std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
        if (record != records.end()) found.push_back(*record);
    }
    return found;
}

template <typename Record>
bool holdsID(const std::vector<Record>& records, const QUuid& id) {
    return std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
}

}  // namespace vantel
