// Holds the Gmail filer once it exists. The bridge is built before the environment,
// so its callback reaches the filer through this box, which the live builder fills
// after the environment exists. GUI thread only.
#pragma once

#include "Mail/Bridge/GmailMessage.h"

#include <functional>

namespace vantel {

struct GmailFilerBox {
    // receive(message, scanned) of the Gmail filer; empty until it is built.
    std::function<void(const GmailMessage& message, bool scanned)> filer;

    // Hands a posted message to the filer, or drops it while there is none.
    void deliver(const GmailMessage& message, bool scanned) const {
        if (filer) filer(message, scanned);
    }
};

}  // namespace vantel
