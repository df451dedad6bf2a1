// Pure frame arithmetic for the note window: the frame for a size preset, and the
// correction of a remembered frame that no longer lies on a screen. Frames are in
// desktop coordinates with y growing downwards (Qt's); "top edge" is QRectF::top().
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vantel {

class WindowGeometry {
public:
    // The smallest size a corrected or preset frame is given (shrunk to the screen
    // where the screen is smaller).
    static constexpr QSizeF minimumSize{380, 340};

    // The window frame for a preset's content size: content plus chrome, kept at the
    // current left and top edges, fitted into the screen it overlaps most.
    static QRectF frame(QSizeF presetContentSize, const QRectF& current, QSizeF chrome,
                        const QList<QRectF>& screens);

    // A frame moved back onto a screen, or nothing when its title strip shows on a
    // screen and it fits that screen.
    // Where a new window's frame goes: centred over its parent's frame (or the screen when
    // it has none), shrunk to the screen and moved so that all of it lies on that screen.
    static QRectF placed(QSizeF frame, const std::optional<QRectF>& parent, const QRectF& screen);

    static std::optional<QRectF> corrected(const QRectF& frame, const QList<QRectF>& screens,
                                           QSizeF minimum = minimumSize);
};

}  // namespace vantel
