// The eight colours a tag can carry. The stored text is the choice's identity; the
// display colour is the desktop's standard shade for it, lighter in dark appearances.
#pragma once

#include "Appearance/ThemeAppearance.h"
#include "Support/RawValues.h"

#include <QColor>

#include <optional>

namespace vantel {

enum class TagColor { red, orange, yellow, green, teal, blue, purple, gray };

template <>
struct RawValues<TagColor> {
    static constexpr std::array<std::pair<TagColor, const char*>, 8> table{{
        {TagColor::red, "#FF3B30"},
        {TagColor::orange, "#FF9500"},
        {TagColor::yellow, "#FFCC00"},
        {TagColor::green, "#34C759"},
        {TagColor::teal, "#30B0C7"},
        {TagColor::blue, "#007AFF"},
        {TagColor::purple, "#AF52DE"},
        {TagColor::gray, "#8E8E93"},
    }};
};

QColor displayColor(TagColor tag, ThemeAppearance appearance);

// The colour a tag is drawn in: its case when the stored text names one (letter case
// ignored), otherwise, and without a text, the theme's accent.
QColor tagDisplayColor(const std::optional<QString>& stored, ThemeAppearance appearance);

}  // namespace vantel
