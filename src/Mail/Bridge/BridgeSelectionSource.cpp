/*
 * Holds the last accepted post and the time it was heard, both under one mutex, and answers
 * readings from them. The receive() overloads write the pair and observe() returns the post while
 * it is fresh, otherwise no selection, or not running when the client is gone.
 */
#include "Mail/Bridge/BridgeSelectionSource.h"

#include "Mail/Bridge/OutlookBridge.h"

namespace vantel {

BridgeSelectionSource::BridgeSelectionSource(Check isRunning, const Clock& clock, Check active)
    : isRunning_(std::move(isRunning)), clock_(clock), active_(std::move(active)) {}

void BridgeSelectionSource::receive(const OutlookSelection& selection) {
    MailAccess access = OutlookBridge::access(selection);
    std::lock_guard lock(mutex_);
    if (selection.sentAt) {
        const double stamp = *selection.sentAt;
        // With 100,000 as the newest stamp, 70,000 is 30,000 behind and is dropped without
        // renewing freshness. 30,000 is 70,000 behind, so it is taken and becomes the newest: a
        // sender's clock set far back does not block its posts. An equal stamp is accepted too.
        if (lastSentAt_ && stamp < *lastSentAt_ && *lastSentAt_ - stamp <= reorderWindowMilliseconds) return;
        lastSentAt_ = stamp;
    }
    latest_ = std::move(access);
    heardAt_ = clock_.now();
}

void BridgeSelectionSource::receive(MailAccess access) {
    std::lock_guard lock(mutex_);
    latest_ = std::move(access);
    heardAt_ = clock_.now();
}

// The caller must hold mutex_, which is not recursive. A post heard exactly 10 seconds ago is no
// longer fresh.
bool BridgeSelectionSource::freshAt(Clock::WallTime now) const {
    return heardAt_ && now - *heardAt_ < freshness;
}

bool BridgeSelectionSource::isFresh() const {
    std::lock_guard lock(mutex_);
    return freshAt(clock_.now());
}

QCoro::Task<MailObservation> BridgeSelectionSource::observe(bool) {
    // Asked before the lock is taken, so a slow check does not hold up a post arriving on the
    // bridge's thread.
    const bool running = isRunning_();
    MailObservation observation{MailAccess::noSelection(), 0, clock_.now()};
    {
        std::lock_guard lock(mutex_);
        if (!running) {
            observation.access = MailAccess::mailNotRunning();
        } else if (freshAt(observation.observedAt)) {
            observation.access = latest_;
        }
    }
    co_return observation;
}

}  // namespace vantel
