// One reading asked of the mail client, by what it reads: the selected message (with
// the length of its content or without), one message's details (the selected message
// by its Message-ID, or a message where a mailbox listing saw it), the account
// addresses, the mailboxes, and a mailbox's count, change fingerprint or listing.
// Each client's reader (Thunderbird's, the mail stand-in's) answers by these values.
#pragma once

#include "Mail/MessageLocator.h"

#include <QString>

#include <chrono>

namespace vantel {

struct MailReading {
    enum class Kind { selection, details, aliases, mailboxes, count, fingerprint, listing };

    Kind kind = Kind::selection;
    bool content = false;  // of selection: the content's length as well
    QString messageID;     // of details at the selection
    MessageLocator at;     // of details
    QString accountID;     // of count, fingerprint and listing: the account's inbox or sent mailbox
    bool sent = false;
    // How long the client may take to answer, within the caller's deadline; none when zero.
    std::chrono::milliseconds clientLimit{0};

    bool operator==(const MailReading&) const = default;
};

}  // namespace vantel
