// One note as browsing and search see it, with the SQLite row id of its row.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <cstdint>

namespace vantel {

struct NoteRecord {
    QUuid id;
    std::int64_t rowID = 0;
    MessageIdentity identity = MessageIdentity::unscopedRFC({});
    QString content;
    Clock::WallTime createdAt{};
    Clock::WallTime updatedAt{};

    bool operator==(const NoteRecord&) const = default;
};

}  // namespace vantel
