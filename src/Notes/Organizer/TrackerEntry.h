// One noted email on the status board, keyed by its note.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

// Equality covers every field, so two entries with the same id() still differ when only
// statusUpdatedAt has changed.
struct TrackerEntry {
    QUuid noteID;
    QUuid referenceID;
    MessageIdentity identity = MessageIdentity::unscopedRFC({});
    TrackerStatus status = TrackerStatus::open;
    std::optional<QString> dueOn;
    Clock::WallTime statusUpdatedAt;
    Clock::WallTime noteUpdatedAt;
    std::optional<QString> title;
    QList<QUuid> tagIDs;
    QList<QUuid> chainIDs;

    // The reference points into this entry, so copy the id if it has to outlive it.
    const QUuid& id() const { return noteID; }
    bool operator==(const TrackerEntry&) const = default;
};

}  // namespace vantel
