// A message of a mailbox listing read in full.
#pragma once

#include "Mail/MessageDetails.h"

namespace vantel {

struct ScannedMessage {
    QString messageID;
    MessageDetails details;

    bool operator==(const ScannedMessage&) const = default;
};

}  // namespace vantel
