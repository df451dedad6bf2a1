// One saved view as the organiser lists it: its stored definition decoded, and how many
// of its chosen tags no longer exist (0 unless the definition could be read).
#pragma once

#include "Notes/SavedViews/SavedViewContent.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <cstdint>

namespace vantel {

struct SavedViewRecord {
    QUuid id;
    QString name;
    SavedViewContent content;
    std::int64_t sortKey = 0;
    Clock::WallTime createdAt;
    Clock::WallTime updatedAt;
    int missingTagCount = 0;

    bool operator==(const SavedViewRecord&) const = default;
};

}  // namespace vantel
