// The status of one note.
#pragma once

#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct NoteStatusRecord {
    QUuid noteID;
    TrackerStatus status = TrackerStatus::open;
    std::optional<QString> dueOn;  // "yyyy-MM-dd"
    Clock::WallTime updatedAt;

    bool operator==(const NoteStatusRecord&) const = default;
};

}  // namespace vantel
