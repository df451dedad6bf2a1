/*
 * Works out where the note window goes beside the mail window, purely from rectangles with y
 * growing downward. One function docks it to a chosen side, one moves it off the mail window when
 * they overlap, and one keeps it clear of the corner with the menu button. The latter two return
 * nothing when the note can stay where it is.
 */
#include "App/Shell/MailSnapGeometry.h"

#include <algorithm>
#include <cmath>

namespace vantel {

std::optional<QRectF> MailSnapGeometry::frame(const QRectF& m, MailSnapSide side, QSizeF n, const QRectF& v) {
    using std::max;
    using std::min;
    switch (side) {
        case MailSnapSide::off:
            return std::nullopt;
        case MailSnapSide::left:
        case MailSnapSide::right: {
            const double w = min(v.width(), n.width());
            const double h = min(v.height(), m.height());
            // The note takes the mail window's height, cut to the screen, and is pushed up or down
            // to stay on it. As h is at most the screen's height, both limits can hold.
            const double y = max(v.top(), min(v.bottom() - h, m.top()));
            double x;
            // Outside the mail window if there is room, else over its edge. With a note 300 wide
            // and the screen starting at 0, mail at 500 gives 200, while mail at 100 gives 100, on
            // top of the mail. On the right, mail ending at 1900 on a 1920 screen gives 1600.
            if (side == MailSnapSide::left)
                x = v.left() <= m.left() - w ? m.left() - w : max(v.left(), m.left());
            else
                x = m.right() + w <= v.right() ? m.right() : min(m.right(), v.right()) - w;
            return QRectF(x, y, w, h);
        }
        case MailSnapSide::top:
        case MailSnapSide::bottom: {
            const double h = min(v.height(), n.height());
            const double w = min(v.width(), m.width());
            const double x = max(v.left(), min(v.right() - w, m.left()));
            double y;
            // The same choice turned by a quarter: above or below if the height fits, else over
            // that edge of the mail window.
            if (side == MailSnapSide::top)
                y = v.top() <= m.top() - h ? m.top() - h : max(v.top(), m.top());
            else
                y = m.bottom() + h <= v.bottom() ? m.bottom() : min(m.bottom(), v.bottom()) - h;
            return QRectF(x, y, w, h);
        }
    }
    return std::nullopt;
}

std::optional<QRectF> MailSnapGeometry::uncovered(const QRectF& mail, const QRectF& note,
                                                  const QRectF& visible) {
    const QRectF shared = mail.intersected(note);
    // An overlap of 24 or less in either direction is tolerated, so windows that merely touch or
    // share a thin strip aren't moved.
    if (shared.width() <= 24 || shared.height() <= 24) return std::nullopt;
    const double w = std::min(visible.width(), note.width());
    const double h = std::min(visible.height(), note.height());
    const double y = std::max(visible.top(), std::min(visible.bottom() - h, mail.top()));
    // The screen's right edge is the last resort; right of the mail window is tried first, then
    // left of it.
    double x = visible.right() - w;
    if (mail.right() + w <= visible.right())
        x = mail.right();
    else if (visible.left() <= mail.left() - w)
        x = mail.left() - w;
    return QRectF(std::max(visible.left(), x), y, w, h);
}

QRectF MailSnapGeometry::menuCorner(const QRectF& mail) {
    // Thunderbird's ☰ button ends its toolbar, below the title bar and the tabs; room is
    // left for a larger text size.
    const QSizeF corner(std::min(200.0, mail.width()), std::min(130.0, mail.height()));
    return QRectF(mail.right() - corner.width(), mail.top(), corner.width(), corner.height());
}

// Tries below the corner first, then left of it. Take mail 1200 by 800 at the origin, so the
// corner spans 1000 to 1200 and down to 130, and a note 300 by 700 at (900, 0). On a screen 1080
// high it moves to y 130 at full height. On one 768 high only 638 remain; if the minimum is 700,
// it goes to x 700 instead.
std::optional<QRectF> MailSnapGeometry::clearOfMenu(const QRectF& mail, const QRectF& note,
                                                    const QRectF& visible, QSizeF minimum) {
    const QRectF corner = menuCorner(mail);
    if (!note.intersects(corner)) return std::nullopt;
    const double top = corner.bottom();
    const double height = std::min(note.height(), visible.bottom() - top);
    if (height >= minimum.height()) return QRectF(note.left(), top, note.width(), height);
    const double left = corner.left() - note.width();
    if (left >= visible.left()) return QRectF(left, note.top(), note.width(), note.height());
    // A screen too small for either: as low as its smallest size allows.
    return QRectF(note.left(), std::max(visible.top(), std::min(top, visible.bottom() - minimum.height())),
                  note.width(), minimum.height());
}

// The largest single difference in position or size, not a sum: a frame moved by 3 and widened by
// 10 is 10 away, and equal frames give 0.
double MailSnapGeometry::distance(const QRectF& a, const QRectF& b) {
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()),
                     std::abs(a.width() - b.width()), std::abs(a.height() - b.height())});
}

}  // namespace vantel
