// One email as every email list of the organiser returns it. Times are wall times;
// `remindAt` was stored in seconds, the others in milliseconds.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Organizer/ThreadItemSource.h"
#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct ThreadItem {
    QUuid id;  // the email reference
    MessageIdentity identity = MessageIdentity::unscopedRFC({});
    std::optional<QString> title;
    std::optional<Clock::WallTime> mailDate;
    std::optional<QString> notePreview;
    ThreadItemSource source = ThreadItemSource::automatic;
    QList<QUuid> tagIDs;
    std::optional<TrackerStatus> status;
    std::optional<QString> dueOn;
    std::optional<Clock::WallTime> statusSince;
    std::optional<Clock::WallTime> remindAt;
    bool pinned = false;
    int openTasks = 0;

    bool operator==(const ThreadItem&) const = default;
};

}  // namespace vantel
