// One row of a mailbox listing.
#pragma once

#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct ListedMessage {
    int position = 1;                     // 1-based, at the time of listing
    std::optional<Clock::WallTime> date;  // date received
    std::optional<QString> subject;
    std::optional<QString> sender;

    bool operator==(const ListedMessage&) const = default;
};

}  // namespace vantel
