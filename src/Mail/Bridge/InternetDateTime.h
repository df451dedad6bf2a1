// Internet date-time texts (ISO 8601 as RFC 3339 profiles it): "2024-05-01T09:30:00Z"
// or with a numeric offset "+02:00", and with or without a fraction of a second.
// Anything else, a bare calendar date included, is no date, and so is a time outside
// what Clock::WallTime holds (before 1677-09-21 or after 2262-04-11).
#pragma once

#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

std::optional<Clock::WallTime> parseInternetDateTime(const QString& text);

}  // namespace vantel
