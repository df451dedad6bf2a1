// One note template or one reply snippet (same shape, two tables).
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <cstdint>

namespace vantel {

struct NoteTemplateRecord {
    QUuid id;
    QString name;
    QString body;
    std::int64_t sortKey = 0;
    Clock::WallTime createdAt{};
    Clock::WallTime updatedAt{};

    bool operator==(const NoteTemplateRecord&) const = default;
};

}  // namespace vantel
