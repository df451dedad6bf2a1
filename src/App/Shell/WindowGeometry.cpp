/*
 * Computes window rectangles from plain numbers, without touching a window or asking Qt for
 * screens. The three entry points share the same steps: choose a screen, shrink the size to it,
 * then shift the position until the frame lies inside. Size has to be settled before position,
 * because the shift can only succeed for a frame no larger than the screen. The order of the
 * screen list matters, since the first one is the fallback and wins ties.
 */
#include "App/Shell/WindowGeometry.h"

#include <algorithm>

namespace vantel {

namespace {

double overlapArea(const QRectF& a, const QRectF& b) {
    const QRectF both = a.intersected(b);
    return both.isEmpty() ? 0 : both.width() * both.height();
}

// The screen the frame overlaps most; the earlier screen wins a tie.
const QRectF& screenWithLargestOverlap(const QRectF& frame, const QList<QRectF>& screens) {
    // The list must not be empty; both callers check that first. A frame that overlaps no screen
    // scores 0 everywhere and gets the first one.
    qsizetype best = 0;
    double bestArea = overlapArea(frame, screens.front());
    for (qsizetype i = 1; i < screens.size(); ++i) {
        const double area = overlapArea(frame, screens[i]);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return screens[best];
}

// The target length fitted to the screen, but never below min(screen, minimum).
double fitted(double target, double screen, double minimum) {
    // With a minimum of 380, a target of 300 on a 1920 screen gives 380, and 2500 gives 1920. On a
    // 320 screen each target gives 320, as the minimum itself is capped by the screen.
    return std::max(std::min(target, std::max(screen, 1.0)), std::min(screen, minimum));
}

QRectF clampedInto(double x, double y, double width, double height, const QRectF& screen) {
    // On a screen from 0 to 1920, a 500 wide frame at 1700 moves to 1420, and one at -50 moves to
    // 0. The right and bottom limits are applied last, so they would win if the frame were larger
    // than the screen.
    x = std::min(screen.right() - width, std::max(x, screen.left()));
    y = std::min(screen.bottom() - height, std::max(y, screen.top()));
    return QRectF(x, y, width, height);
}

}  // namespace

QRectF WindowGeometry::frame(QSizeF presetContentSize, const QRectF& current, QSizeF chrome,
                             const QList<QRectF>& screens) {
    const QSizeF target = presetContentSize + chrome;
    if (screens.isEmpty()) return QRectF(current.topLeft(), target);
    const QRectF& screen = screenWithLargestOverlap(current, screens);
    const double width = fitted(target.width(), screen.width(), minimumSize.width());
    const double height = fitted(target.height(), screen.height(), minimumSize.height());
    return clampedInto(current.left(), current.top(), width, height, screen);
}

// The parent may lie near an edge: a 600 wide frame centred on x = 100 would start at -200, and is
// moved to 0 on a screen that starts there.
QRectF WindowGeometry::placed(QSizeF frame, const std::optional<QRectF>& parent, const QRectF& screen) {
    const double width = std::min(frame.width(), screen.width());
    const double height = std::min(frame.height(), screen.height());
    const QPointF centre = parent ? parent->center() : screen.center();
    return clampedInto(centre.x() - width / 2, centre.y() - height / 2, width, height, screen);
}

std::optional<QRectF> WindowGeometry::corrected(const QRectF& frame, const QList<QRectF>& screens,
                                                QSizeF minimum) {
    // Nothing means that the frame is to be left as it is, which is also the answer when there is
    // no screen to judge it by or the frame has no size.
    if (screens.isEmpty() || frame.width() <= 0 || frame.height() <= 0) return std::nullopt;

    const QRectF titleStrip(frame.left(), frame.top(), frame.width(), 28);
    // One single screen must show at least 80 by 14 of the strip, enough to grab and drag the
    // window. Pieces on two screens are not added up, so 50 on each does not count.
    const bool titleShows = std::any_of(screens.begin(), screens.end(), [&](const QRectF& screen) {
        const QRectF visible = titleStrip.intersected(screen);
        return !visible.isEmpty() && visible.width() >= 80 && visible.height() >= 14;
    });
    const QRectF& reference = titleShows ? screenWithLargestOverlap(frame, screens) : screens.front();
    // A frame that fits the screen may hang over its edge and still stay where the user left it.
    if (titleShows && frame.width() <= reference.width() && frame.height() <= reference.height())
        return std::nullopt;

    const double width = fitted(frame.width(), reference.width(), minimum.width());
    const double height = fitted(frame.height(), reference.height(), minimum.height());
    if (titleShows) {
        // Keep the bottom-left corner, as the window's origin, then pull it onto the screen.
        return clampedInto(frame.left(), frame.bottom() - height, width, height, reference);
    }
    // With the title out of reach the old position is dropped. The size is already fitted to this
    // screen, so centring needs no clamp.
    const QRectF& first = screens.front();
    return QRectF(first.center().x() - width / 2, first.center().y() - height / 2, width, height);
}

}  // namespace vantel
