// A selection source fed by posts to the bridge rather than by asking a mail client:
// one for Outlook, one for Gmail. The last accepted post counts for 10 seconds; a
// client keeps its message shown by posting again within that time. Safe to use from
// any thread: posts arrive on the bridge's thread, readings on the GUI thread.
#pragma once

#include "Mail/Bridge/OutlookSelection.h"
#include "Mail/SelectionSource.h"

#include <functional>
#include <mutex>
#include <optional>

namespace vantel {

class BridgeSelectionSource final : public SelectionSource {
public:
    using Check = std::function<bool()>;

    static constexpr std::chrono::seconds freshness{10};
    // An older "sentAt" within this span of the newest is a post that arrived late.
    static constexpr double reorderWindowMilliseconds = 60'000;

    explicit BridgeSelectionSource(
        Check isRunning, const Clock& clock = Clock::system(), Check active = [] { return true; });

    void receive(const OutlookSelection& selection);
    void receive(MailAccess access);
    bool isFresh() const;
    // Whether this source may be chosen.
    bool active() const { return active_(); }

    QCoro::Task<MailObservation> observe(bool includeContent) override;
    void nudge() override {}

private:
    bool freshAt(Clock::WallTime now) const;
    Check isRunning_;
    const Clock& clock_;
    Check active_;
    mutable std::mutex mutex_;
    MailAccess latest_ = MailAccess::noSelection();
    std::optional<Clock::WallTime> heardAt_;
    std::optional<double> lastSentAt_;
};

}  // namespace vantel
