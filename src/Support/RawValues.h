// Enumerations stored as texts. An enumeration opts in by specialising RawValues with
// its cases in declaration order and their texts; matching a text is exact and
// case-sensitive.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace vantel {

template <typename E>
struct RawValues;  // static constexpr std::array<std::pair<E, const char*>, N> table

template <typename E>
QString rawValue(E value) {
    for (const auto& [item, text] : RawValues<E>::table)
        if (item == value) return QString::fromLatin1(text);
    return {};
}

template <typename E>
std::optional<E> fromRawValue(const QString& text) {
    for (const auto& [item, raw] : RawValues<E>::table)
        if (text == QLatin1String(raw)) return item;
    return std::nullopt;
}

template <typename E>
constexpr auto allCases() {
    std::array<E, RawValues<E>::table.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = RawValues<E>::table[i].first;
    return cases;
}

}  // namespace vantel
