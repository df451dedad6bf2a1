// The store's side of shared-tracker sync, as the team sync engine reaches it: the
// shared trackers, the outbox the triggers fill, the last applied server sequence,
// applying teammates' changes, and the approvals that wait for an account. Each call is
// synchronous and runs on the store's thread; a database failure throws.
#pragma once

#include "Notes/Organizer/AppliedChange.h"
#include "Notes/Organizer/ApprovalRequest.h"
#include "Notes/Organizer/SharedTracker.h"
#include "Notes/Organizer/SyncBatch.h"
#include "Notes/Organizer/TeamRoles.h"
#include "Notes/Organizer/TrackerInfo.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantel {

class SyncServing {
public:
    virtual ~SyncServing() = default;

    virtual std::vector<SharedTracker> sharedTrackers() = 0;
    virtual void shareTracker(const QUuid& tracker, const QString& team) = 0;
    virtual void unshareTracker(const QUuid& tracker) = 0;
    // Takes back a tracker unshared because its team was gone, without queueing it: the
    // team's changes apply to it again from where the pull left off.
    virtual void rejoinTracker(const QUuid& tracker, const QString& team) = 0;
    virtual SyncBatch pendingChanges(const QString& team, int limit) = 0;
    virtual void markPushed(const QString& team, std::int64_t upTo) = 0;
    virtual std::int64_t lastSeq(const QString& team) = 0;
    // Returns how many changes were refused and skipped. A change sealed with a device
    // and counter is refused unless its counter is above every one applied from that
    // author's device for the team.
    virtual int applyRemote(const std::vector<AppliedChange>& changes, const QString& team,
                            const std::optional<TeamRoles>& roles) = 0;
    virtual std::vector<ApprovalRequest> waitingForMe(const QString& me,
                                                      const std::optional<TeamRoles>& roles) = 0;
    virtual std::vector<TrackerInfo> trackers() = 0;
    // Called on the store's thread after each write that queued outbox rows; replaces
    // the one set before. Stores without an outbox never call it.
    virtual void onOutboxQueued(std::function<void()> queued) { (void)queued; }
};

}  // namespace vantel
