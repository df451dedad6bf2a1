// The date range of an inbox scan, stored as the JSON object {"amount", "unit", "all"}.
// amount always lies within 1...999: the constructor, the setter and decoding clamp it.
#pragma once

#include "Appearance/ScanUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace vantel {

class ScanRange {
public:
    static constexpr std::int64_t minimumAmount = 1;
    static constexpr std::int64_t maximumAmount = 999;

    ScanRange() = default;
    ScanRange(std::int64_t amount, ScanUnit unit, bool all);

    std::int64_t amount() const { return amount_; }
    void setAmount(std::int64_t amount);

    ScanUnit unit = ScanUnit::months;
    bool all = false;  // the whole mailbox; amount and unit are kept for when it is turned off

    bool operator==(const ScanRange&) const = default;

    // Written as amount, unit, all.
    QByteArray encoded() const;
    // Needs the three members with their types; other members are ignored.
    static std::optional<ScanRange> decode(const QByteArray& data);

    // The first instant a scan started at `reference` reads, stepping back in the
    // reference's own time zone; none for the whole mailbox or a date that cannot be formed.
    std::optional<QDateTime> earliestDate(const QDateTime& reference) const;

private:
    std::int64_t amount_ = 6;
};

namespace ScanPlan {
// "about 1,200 emails": two significant digits from 100 up, always grouped the en_US way.
QString roughCount(std::int64_t count);
}  // namespace ScanPlan

}  // namespace vantel
