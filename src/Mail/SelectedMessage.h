// The one message selected in the mail client. Every property is a Field so that
// each header can be missing or fail on its own.
#pragma once

#include "Mail/Field.h"
#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct SelectedMessage {
    Field<QString> messageID;
    Field<QString> subject;
    Field<QString> sender;
    Field<Clock::WallTime> dateReceived;
    Field<Clock::WallTime> dateSent;
    Field<QString> mailboxName;
    Field<QString> accountID;
    Field<QString> accountName;
    Field<long long> recipientCount;
    Field<QString> mailRowID;
    // Absent unless the reading asked for content.
    std::optional<Field<long long>> contentLength;

    bool operator==(const SelectedMessage&) const = default;
};

}  // namespace vantel
