// One email in a list; `id` is the email reference, so an email is at most once in a list.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vantel {

struct ChainItemRecord {
    QUuid id;
    QUuid chainID;
    MessageIdentity identity = MessageIdentity::unscopedRFC({});
    std::optional<QString> title;
    std::optional<QString> senderKey;
    std::optional<Clock::WallTime> mailDate;
    Clock::WallTime addedAt;
    std::int64_t sortKey = 0;
    std::optional<QUuid> noteID;
    std::optional<QString> notePreview;  // the note's first line with text
    std::optional<TrackerStatus> status;
    std::optional<QString> dueOn;
    QList<QUuid> tagIDs;

    bool operator==(const ChainItemRecord&) const = default;
};

}  // namespace vantel
