// How the tracker filer holds the message details reader, so tests can give another.
#pragma once

#include "Mail/MessageDetails.h"
#include "Mail/MessageLocator.h"

#include <QCoroTask>

namespace vantel {

class MessageDetailsReading {
public:
    virtual ~MessageDetailsReading() = default;
    // Nothing when the message cannot be read, for whatever reason; never throws.
    virtual QCoro::Task<std::optional<MessageDetails>> details(QString messageID, MessageLocator at) = 0;
};

}  // namespace vantel
