// The date range of an inbox scan, stored as the JSON object {"all", "amount", "unit"}.
#pragma once

#include "Appearance/ScanUnit.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vantel {

struct ScanRange {
    std::int64_t amount = 6;
    ScanUnit unit = ScanUnit::months;
    bool all = false;  // the whole mailbox

    bool operator==(const ScanRange&) const = default;

    QByteArray encoded() const;
    // Needs exactly the three keys with their types; anything else gives none.
    static std::optional<ScanRange> decode(const QByteArray& data);
};

}  // namespace vantel
