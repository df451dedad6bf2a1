// The text of one email as handed to job-email reading; producers fill what they have.
#pragma once

#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

struct EmailText {
    std::optional<QString> subject;
    std::optional<QString> senderLine;
    std::optional<QString> body;  // absent where only the headers are known
    std::optional<Clock::WallTime> date;

    bool operator==(const EmailText&) const = default;
};

}  // namespace vantel
