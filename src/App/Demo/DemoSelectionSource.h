// The mail client of demo mode: once the seeding has finished, every reading is the
// demo message, so the note window follows it as soon as the data is in place and
// never before.
#pragma once

#include "Mail/SelectionSource.h"
#include "Support/Clock.h"

#include <QFuture>

namespace vantel {

class DemoSelectionSource final : public SelectionSource {
public:
    DemoSelectionSource(QFuture<void> seeding, Clock::WallTime now, const Clock& clock = Clock::system());

    // includeContent is ignored: the demo message has no content.
    QCoro::Task<MailObservation> observe(bool includeContent) override;
    void nudge() override {}

private:
    QFuture<void> seeding_;
    Clock::WallTime now_;
    const Clock& clock_;
};

}  // namespace vantel
