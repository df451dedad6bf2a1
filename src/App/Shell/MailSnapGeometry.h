// Where the note window goes when glued to one edge of Mail's main window: touching
// that edge, spanning Mail's height (left, right) or width (top, bottom), inside the
// screen's visible area. Desktop coordinates, y growing downwards.
#pragma once

#include "Appearance/MailSnapSide.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vantel {

class MailSnapGeometry {
public:
    static std::optional<QRectF> frame(const QRectF& mail, MailSnapSide side, QSizeF note,
                                       const QRectF& visible);
    // Where a note window that opens at `note`, under or over Mail's window, goes so that
    // both can be seen: beside Mail on the right, else on the left, else against the
    // right of the visible area over Mail's edge, its size kept; nothing when it covers
    // no more than a sliver of Mail's window already.
    static std::optional<QRectF> uncovered(const QRectF& mail, const QRectF& note, const QRectF& visible);
    // The top-right corner of Mail's window that holds its main menu (Thunderbird's ☰).
    static QRectF menuCorner(const QRectF& mail);
    // Where a note window at `note` goes to stand clear of that corner: below it, as tall
    // as the screen leaves room for; else left of it; nothing when it is clear already.
    static std::optional<QRectF> clearOfMenu(const QRectF& mail, const QRectF& note, const QRectF& visible,
                                             QSizeF minimum);
    // The largest difference of left, top, width and height.
    static double distance(const QRectF& a, const QRectF& b);
};

}  // namespace vantel
