// What a caller knows about an email when it files it. The store keeps the cleaned
// title and only the hashed sender key, never the sender itself.
#pragma once

#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct MessageLabel {
    std::optional<QString> title;
    std::optional<QString> sender;
    std::optional<Clock::WallTime> mailDate;

    bool operator==(const MessageLabel&) const = default;
};

}  // namespace vantel
