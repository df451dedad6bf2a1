/*
 * Holds a scan's range within its limits and turns it into a stored form, a start date or a rough
 * count to show. The constructor, setAmount() and decode() all pass the amount through one clamp,
 * so encoded() and earliestDate() use it without checking again. encoded() and decode() are a pair
 * and must agree on the three member names and their types. roughCount() stands apart and uses no
 * range.
 */
#include "Appearance/ScanRange.h"

#include "Support/StrictJson.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vantel {

namespace {

std::int64_t clampedAmount(std::int64_t amount) {
    return std::clamp(amount, ScanRange::minimumAmount, ScanRange::maximumAmount);
}

}  // namespace

ScanRange::ScanRange(std::int64_t amount, ScanUnit unit, bool all)
    : unit(unit), all(all), amount_(clampedAmount(amount)) {}

void ScanRange::setAmount(std::int64_t amount) {
    amount_ = clampedAmount(amount);
}

QByteArray ScanRange::encoded() const {
    nlohmann::ordered_json object;
    object["amount"] = amount_;
    object["unit"] = jsonText(rawValue(unit));
    object["all"] = all;
    return QByteArray::fromStdString(object.dump());
}

std::optional<ScanRange> ScanRange::decode(const QByteArray& data) {
    try {
        const nlohmann::json document = parseJson(data);
        if (!document.is_object()) return std::nullopt;
        const nlohmann::json& amount = requireMember(document, "amount");
        const auto unit = fromRawValue<ScanUnit>(requireString(requireMember(document, "unit")));
        const bool all = requireBool(requireMember(document, "all"));
        // A unit name missing from the table rejects the whole range instead of falling back to a
        // default unit.
        if (!unit) return std::nullopt;
        // An integer too large for 64 bits is still an amount, clamped like any other.
        const std::int64_t count = amount.is_number_unsigned() && amount.get<std::uint64_t>() > 999
                                       ? maximumAmount
                                       : requireInteger(amount);
        return ScanRange{count, *unit, all};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<QDateTime> ScanRange::earliestDate(const QDateTime& reference) const {
    if (all || !reference.isValid()) return std::nullopt;
    // The clamp keeps amount_ at 999 or less, so narrowing it to int loses nothing.
    const int back = -static_cast<int>(amount_);
    QDateTime earliest;
    switch (unit) {
        case ScanUnit::days:
            earliest = reference.addDays(back);
            break;
        case ScanUnit::weeks:
            earliest = reference.addDays(7LL * back);
            break;
        case ScanUnit::months:
            // Qt moves a day the target month lacks to that month's last day: 31 August less 6
            // months gives the end of February.
            earliest = reference.addMonths(back);
            break;
        case ScanUnit::years:
            earliest = reference.addYears(back);
            break;
    }
    if (!earliest.isValid()) return std::nullopt;
    return earliest;
}

QString ScanPlan::roughCount(std::int64_t count) {
    std::int64_t n = std::max<std::int64_t>(count, 0);
    if (n >= 100) {
        int digits = 0;
        for (std::int64_t rest = n; rest > 0; rest /= 10) ++digits;
        // Keeps two significant digits: 1,234 has 4 digits, so step is 100 and 12.34 rounds to 12,
        // giving 1,200. Halves round up, so 995 becomes 1,000.
        const double step = std::pow(10.0, digits - 2);
        n = static_cast<std::int64_t>(step * std::round(static_cast<double>(n) / step));
    }
    QString number = QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qlonglong>(n));
    if (number.isEmpty()) number = QString::number(n);
    return QStringLiteral("about ") + number + QStringLiteral(" email") +
           (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace vantel
