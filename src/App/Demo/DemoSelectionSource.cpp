/*
 * Waits for the seeding, then builds the demo message from the stored reference time.
 */
#include "App/Demo/DemoSelectionSource.h"

#include "App/Demo/DemoSeeding.h"

#include <QCoroFuture>

namespace vantel {

DemoSelectionSource::DemoSelectionSource(QFuture<void> seeding, Clock::WallTime now, const Clock& clock)
    : seeding_(std::move(seeding)), now_(now), clock_(clock) {}

QCoro::Task<MailObservation> DemoSelectionSource::observe(bool) {
    if (!seeding_.isFinished()) {
        // The copy shares the future's state, so the member stays usable for later readings.
        QFuture<void> seeding = seeding_;
        co_await seeding;
    }
    co_return MailObservation{MailAccess::message(DemoSeeding::selectedMessage(now_)), 0, clock_.now()};
}

}  // namespace vantel
