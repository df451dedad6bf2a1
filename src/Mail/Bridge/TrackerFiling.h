// What the Gmail filer needs of the tracker filer: the reading consent, a hook called
// when reading becomes allowed, and filing one scanned message. Main thread only.
#pragma once

#include "Mail/ListedMessage.h"
#include "Mail/ReadingConsent.h"
#include "Mail/ScanMailbox.h"
#include "Mail/ScannedMessage.h"

#include <QCoroTask>

#include <functional>

namespace vantel {

class TrackerFiling {
public:
    virtual ~TrackerFiling() = default;

    virtual ReadingConsent consent() const = 0;
    // Replaces any hook set before; an empty function removes it.
    virtual void setOnReadingAllowed(std::function<void()> hook) = 0;
    // True when the message was filed; never throws.
    virtual QCoro::Task<bool> fileScanned(ListedMessage listed, ScannedMessage scanned,
                                          ScanMailbox mailbox) = 0;
};

}  // namespace vantel
