// The one-line description of an email that travels beside its identity: the
// cleaned subject, the sender's display name, one date and the sender text exactly
// as the mail client gave it. Lengths count characters (grapheme clusters).
#pragma once

#include "Mail/SelectedMessage.h"
#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct MessageSummary {
    std::optional<QString> subject;
    std::optional<QString> sender;
    std::optional<Clock::WallTime> date;  // received, else sent
    std::optional<QString> senderAddress;

    static constexpr qsizetype subjectLimit = 300;
    static constexpr qsizetype senderLimit = 200;

    static const MessageSummary& empty();
    static MessageSummary from(const SelectedMessage& message);

    // White-space runs made one space and the ends trimmed; nothing when empty; cut to
    // `limit` characters followed by "…" when longer.
    static std::optional<QString> clean(const std::optional<QString>& text, qsizetype limit);
    // The display name of "Name <address>", else the address, else the collapsed text.
    static std::optional<QString> displaySender(const QString& sender);

    bool operator==(const MessageSummary&) const = default;
};

}  // namespace vantel
