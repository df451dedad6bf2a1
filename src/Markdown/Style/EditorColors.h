// The editor's colours resolved for one appearance: what the styler and the text view paint
// with. Faded colours are the text colour at a lower alpha, so they follow the text colour
// wherever it comes from.
#pragma once

#include <QColor>

namespace vantel {

struct EditorColors {
    QColor text;
    QColor accent;
    QColor background;

    QColor fade(double alpha) const {
        QColor color = text;
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    }

    bool operator==(const EditorColors&) const = default;
};

}  // namespace vantel
