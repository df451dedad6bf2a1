/*
 * Turns a symbol name into a square, transparent pixmap in one tint. A static table pairs each
 * name with a freedesktop icon name and a drawing function. pixmap() paints and recolours the
 * theme's icon when the theme holds an exact symbolic file for that name; otherwise it hands over
 * to drawn(), which runs the table's function through a Pen on a painter scaled from 24 units to
 * the wanted size. Names that are not in the table get a ring with a dot. The list of theme files
 * is kept between calls and rebuilt when the theme name or the search paths change.
 */
#include "Appearance/Views/SymbolIcon.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSettings>

#include <cmath>

namespace vantel::SymbolIcon {

namespace {

// Every drawing lives in a 24-unit box, stroked 2 units wide with round ends.
struct Pen {
    // Borrowed from drawn(), which keeps the painter alive for the whole drawing. Pen, brush and
    // composition mode live in the painter, so they carry over from one helper call to the next.
    QPainter& p;
    QColor tint;

    // Dropping the brush keeps shapes hollow; with one left over from fill(), a rectangle or path
    // drawn next would be filled as well as outlined.
    void stroke(double width = 2.0) {
        p.setPen(QPen(tint, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    // Without a pen the shape ends exactly at its own geometry, where an outline would make it
    // larger by half the stroke width.
    void fill() {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
    }
    // Cuts a stroke and a dot out of what is drawn already: the mark inside a filled
    // shape ("!" or "i").
    void cutMark(QPointF from, QPointF to, double width, QPointF dotAt, double radius) {
        // Clear mode erases whatever the paint covers, whatever its colour, so black is only a
        // placeholder. Normal mode is restored at the end, but the pen stays off and the brush
        // black: call stroke() or fill() before drawing anything more.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, to);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(dotAt, radius, radius);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Clears a shape's area, so what is drawn next stands in front of what was there.
    void clear(const QPainterPath& shape) {
        // fillPath() neither uses nor changes the painter's current pen and brush, so a fill() set
        // up before this call still holds after it.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(shape, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Leaves the painter set to fill. An outline drawn straight on the painter afterwards needs
    // its own stroke() first.
    void dot(QPointF at, double radius = 1.25) {
        fill();
        p.drawEllipse(at, radius, radius);
    }
    void ring() {
        stroke();
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    }
    // The radius matches the outer edge of ring(), 9.5 plus half of the 2-unit stroke, so outlined
    // and filled circle symbols take the same space.
    void disc() {
        fill();
        p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    }
    void line(QPointF from, QPointF to, double width = 2.0) {
        stroke(width);
        p.drawLine(from, to);
    }
    void path(const QPainterPath& shape, double width = 2.0) {
        stroke(width);
        p.drawPath(shape);
    }
};

// Closing adds the last side and gives the first corner a proper join; an open shape keeps a round
// cap at both ends. When a brush is set, Qt fills an open path too, as if it were closed.
QPainterPath polygon(std::initializer_list<QPointF> points, bool closed) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

// The eight teeth of a gear around the centre.
void teeth(Pen& k) {
    for (int i = 0; i < 8; ++i) {
        const double angle = i * M_PI / 4;
        // A tooth starts at 6.5, the rim of the outlined wheel, and its round cap carries it to
        // 10.8 from the centre (9.5 plus half of 2.6). For i = 1 it runs from about (16.6, 16.6)
        // to (18.7, 18.7), towards the lower right because y grows downwards.
        k.line({12 + 6.5 * std::cos(angle), 12 + 6.5 * std::sin(angle)},
               {12 + 9.5 * std::cos(angle), 12 + 9.5 * std::sin(angle)}, 2.6);
    }
}

// Gives the ellipse as a path, the form that clear() takes.
QPainterPath ellipse(QRectF box) {
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

// The upper half of an ellipse: a person's shoulders.
QPainterPath shoulders(QRectF box) {
    QPainterPath path;
    // This is the arc's own starting point at 180 degrees, so arcTo() adds no joining line. The
    // sweep of -180 goes over the top and closing draws the flat base at the box's mid-height: a
    // box from y 14 to 26 gives shoulders from 14 to 20.
    path.moveTo(box.left(), box.center().y());
    path.arcTo(box, 180, -180);
    path.closeSubpath();
    return path;
}

// Shared by the outlined and the filled warning triangle, so the two keep the same corners.
QPainterPath triangle() {
    return polygon({{12, 3}, {22, 20.5}, {2, 20.5}}, true);
}

// A small pencil pointing to the lower left: its tip, then its body `length` long and
// `width` wide along the rising diagonal.
QPainterPath pencil(QPointF tip, double length, double width) {
    // Both are unit directions at 45 degrees, and the negative y points up the screen. With tip
    // (9, 15) and length 10.5, the body starts at about (10.98, 13.02), 2.8 along the diagonal,
    // and ends at about (18.4, 5.6).
    const QPointF along(M_SQRT1_2, -M_SQRT1_2);
    const QPointF across = QPointF(M_SQRT1_2, M_SQRT1_2) * (width / 2);
    const QPointF start = tip + along * 2.8;
    const QPointF end = start + along * length;
    // The points go up one side and back down the other. Swapping the two end corners would make
    // the sides cross.
    return polygon({tip, start + across, end + across, end - across, start - across}, true);
}

using Drawing = void (*)(Pen&);

// One row of the table. The drawing is a plain function pointer, so its lambda cannot capture
// anything and gets all it needs through the Pen. It must not be null, as drawn() calls it
// unchecked.
struct Symbol {
    const char* name;
    const char* freedesktop;  // without "-symbolic"; empty when no standard icon fits
    Drawing draw;
};

// Built on first use and kept for the life of the program, which is what lets find() hand out
// pointers into it. Names must be unique: the search stops at the first match, so a second row
// with the same name would be listed by knownSymbols() but never drawn.
const std::vector<Symbol>& symbols() {
    static const std::vector<Symbol> table{
        {"envelope", "mail-unread",
         [](Pen& k) {
             // Calls made straight on k.p use whatever pen and brush were set last, so stroke() or
             // fill() has to come before them. k.path(), k.line() and k.dot() set their own.
             k.stroke();
             k.p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
             k.path(polygon({{3.5, 7}, {12, 13.5}, {20.5, 7}}, false));
         }},
        {"envelope.open", "mail-read",
         [](Pen& k) {
             k.path(polygon({{3, 10}, {12, 3.5}, {21, 10}, {21, 20}, {3, 20}}, true));
             k.path(polygon({{3.5, 10.5}, {12, 16}, {20.5, 10.5}}, false));
         }},
        {"moon.zzz", "weather-clear-night",
         [](Pen& k) {
             QPainterPath moon;
             moon.addEllipse(QPointF(10.5, 13.5), 8, 8);
             QPainterPath bite;
             bite.addEllipse(QPointF(15.5, 9.5), 6.5, 6.5);
             // Subtracting first gives one crescent outline. Stroking the two circles would also
             // show the arcs that should be hidden. The bite's centre is about 6.4 from the moon's
             // and its radius is 6.5, so it reaches past the edge and opens the crescent to the
             // upper right.
             k.path(moon.subtracted(bite));
             k.path(polygon({{15.5, 2.5}, {21, 2.5}, {15.5, 8}, {21, 8}}, false), 1.6);
         }},
        {"lock", "changes-prevent",
         [](Pen& k) {
             k.path(polygon({{7.5, 11}, {7.5, 7.5}}, false));
             k.path(polygon({{16.5, 11}, {16.5, 7.5}}, false));
             k.stroke();
             // The arc's box has its middle at y 7.5 (3 plus half of 9), so the half circle ends
             // exactly on the tops of the two bars at x 7.5 and 16.5. Move one and the others must
             // follow. drawArc() takes sixteenths of a degree, hence the factor 16.
             k.p.drawArc(QRectF(7.5, 3, 9, 9), 0, 180 * 16);
             k.p.drawRoundedRect(QRectF(4.5, 11, 15, 10), 2, 2);
             k.dot({12, 16}, 1.5);
         }},
        {"puzzlepiece.extension", "application-x-addon",
         [](Pen& k) {
             // A square piece with a knob out of its top and one out of its right side.
             QPainterPath piece;
             piece.addRoundedRect(QRectF(4, 8.5, 12, 12), 1.5, 1.5);
             QPainterPath top;
             top.addEllipse(QPointF(10, 6.5), 3, 3);
             QPainterPath right;
             right.addEllipse(QPointF(18, 14.5), 3, 3);
             // Uniting the shapes removes the lines inside the piece. The knobs have to overlap
             // the square for this: the top one reaches down to y 9.5, past the edge at 8.5, and
             // the right one starts at x 15, inside the edge at 16.
             k.path(piece.united(top).united(right));
         }},
        {"hourglass", "",
         [](Pen& k) {
             // The outline passes through (12, 12) twice, so one closed path gives two triangles
             // that meet at the neck.
             k.path(polygon({{6, 3}, {18, 3}, {12, 12}, {18, 21}, {6, 21}, {12, 12}}, true));
             k.fill();
             k.p.drawPath(polygon({{9, 19.5}, {15, 19.5}, {12, 16}}, true));
         }},
        {"rectangle.stack", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(3, 10, 18, 11), 2, 2);
             k.line({5.5, 6.5}, {18.5, 6.5});
             k.line({8, 3}, {16, 3});
         }},
        {"exclamationmark.circle", "dialog-error",
         [](Pen& k) {
             k.ring();
             k.line({12, 7}, {12, 13});
             k.dot({12, 16.8});
         }},
        {"questionmark.circle", "dialog-question",
         [](Pen& k) {
             k.ring();
             QPainterPath mark;
             mark.moveTo(9, 9.5);
             // Control points pull a curve without lying on it: with both at y 6, this arch peaks
             // at about 6.9. The second curve hooks back to (12, 14), where the round cap ends at
             // 15 and leaves a small gap above the dot, which starts at 15.95.
             mark.cubicTo(9, 6, 15, 6, 15, 9.5);
             mark.cubicTo(15, 11.8, 12, 11.8, 12, 14);
             k.path(mark);
             k.dot({12, 17.2});
         }},
        {"externaldrive.badge.exclamationmark", "drive-harddisk",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2, 10, 15, 9), 2, 2);
             k.dot({5.5, 14.5}, 1.1);
             k.line({8.5, 14.5}, {13, 14.5}, 1.6);
             k.fill();
             // Drawn after the drive so that the badge covers its upper right corner. The mark cut
             // next goes through everything below it, not just the badge.
             k.p.drawEllipse(QPointF(18.5, 6.5), 5, 5);
             k.cutMark({18.5, 4}, {18.5, 7.3}, 1.8, {18.5, 9.4}, 1);
         }},
        {"checkmark.circle", "emblem-ok",
         [](Pen& k) {
             k.ring();
             k.path(polygon({{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}}, false));
         }},
        {"square.and.pencil", "document-new",
         [](Pen& k) {
             // Left open between (12, 4) and (20, 12), so the pencil passes through the empty
             // corner instead of crossing a line.
             k.path(polygon({{12, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 12}}, false));
             k.path(pencil({9, 15}, 10.5, 3.2), 1.8);
         }},
        {"pencil.circle", "document-edit",
         [](Pen& k) {
             k.ring();
             k.path(pencil({8, 16}, 7, 3), 1.6);
         }},
        {"ellipsis.circle", "view-more-horizontal",
         [](Pen& k) {
             k.ring();
             for (double x : {7.5, 12.0, 16.5}) k.dot({x, 12}, 1.4);
         }},
        {"exclamationmark.triangle", "",
         [](Pen& k) {
             k.path(triangle());
             k.line({12, 9.5}, {12, 14});
             k.dot({12, 17.3}, 1.2);
         }},
        {"exclamationmark.triangle.fill", "dialog-warning",
         [](Pen& k) {
             k.fill();
             // fill() has switched the pen off. Setting it again adds the rounded outline, which
             // gives the solid triangle the same outer edge and corners as the outlined one.
             k.p.setPen(QPen(k.tint, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             k.p.drawPath(triangle());
             k.cutMark({12, 9}, {12, 14}, 2.2, {12, 17.3}, 1.3);
         }},
        {"info.circle.fill", "dialog-information",
         [](Pen& k) {
             k.disc();
             // The three cuts form the stem, the foot and the upper serif of the "i". cutMark()
             // needs a dot in each call, so the same one is passed every time and lands in the
             // same place.
             k.cutMark({12, 11}, {12, 17}, 2.2, {12, 7.3}, 1.4);
             k.cutMark({9.5, 17}, {14.5, 17}, 2.2, {12, 7.3}, 1.4);
             k.cutMark({10, 11}, {12, 11}, 2.2, {12, 7.3}, 1.4);
         }},
        {"xmark.circle", "",
         [](Pen& k) {
             k.ring();
             k.line({8.5, 8.5}, {15.5, 15.5});
             k.line({15.5, 8.5}, {8.5, 15.5});
         }},
        {"bubble.left.and.text.bubble.right", "",
         [](Pen& k) {
             QPainterPath left;
             left.addRoundedRect(QRectF(2, 3, 12, 8.5), 3, 3);
             k.path(left);
             k.path(polygon({{5, 11.5}, {4, 14.5}, {8, 11.5}}, false));
             QPainterPath right;
             right.addRoundedRect(QRectF(10, 10.5, 12, 8.5), 3, 3);
             // Erases the part of the left bubble under the right one, about x 10 to 14 and y 10.5
             // to 11.5. It has to come before the right bubble is stroked, or it would wipe the
             // inner half of that outline.
             k.clear(right);
             k.path(right);
             k.path(polygon({{19, 19}, {20, 21.5}, {16, 19}}, false));
             k.line({13.5, 13.5}, {18.5, 13.5}, 1.5);
             k.line({13.5, 16}, {16.5, 16}, 1.5);
         }},
        {"bell", "",
         [](Pen& k) {
             QPainterPath bell;
             bell.moveTo(6, 17);
             bell.lineTo(6, 11);
             bell.cubicTo(6, 7, 8.5, 5, 12, 5);
             bell.cubicTo(15.5, 5, 18, 7, 18, 11);
             bell.lineTo(18, 17);
             k.path(bell);
             k.line({4, 17}, {20, 17});
             k.line({12, 3}, {12, 5});
             k.stroke();
             // Starting at 180 degrees and sweeping another 180 counterclockwise goes through the
             // bottom, so only the lower half of the ellipse shows, as the clapper below the rim.
             k.p.drawArc(QRectF(9.5, 17.5, 5, 4), 180 * 16, 180 * 16);
         }},
        {"bell.fill", "",
         [](Pen& k) {
             QPainterPath bell;
             bell.moveTo(4, 17.5);
             bell.lineTo(5.5, 16);
             bell.lineTo(5.5, 11);
             bell.cubicTo(5.5, 6.8, 8.2, 4.5, 12, 4.5);
             bell.cubicTo(15.8, 4.5, 18.5, 6.8, 18.5, 11);
             bell.lineTo(18.5, 16);
             bell.lineTo(20, 17.5);
             bell.closeSubpath();
             k.fill();
             k.p.drawPath(bell);
             // The clapper's top, 19.5 minus 2, touches the bell's flat base at y 17.5, so the two
             // read as one shape.
             k.p.drawEllipse(QPointF(12, 19.5), 2.5, 2);
             k.line({12, 2.5}, {12, 4.5}, 1.8);
         }},
        {"pin", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(12, 8), 5, 5);
             k.line({12, 13}, {12, 21.5});
             k.dot({10.3, 6.3}, 1.2);
         }},
        {"calendar", "x-office-calendar",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
             k.line({3, 10}, {21, 10});
             k.line({8, 3}, {8, 7});
             k.line({16, 3}, {16, 7});
             k.dot({8, 14.5}, 1.1);
             k.dot({12, 14.5}, 1.1);
             k.dot({16, 14.5}, 1.1);
         }},
        {"house", "go-home",
         [](Pen& k) {
             k.path(polygon({{3, 12}, {12, 4}, {21, 12}}, false));
             k.path(polygon({{5.5, 10}, {5.5, 20}, {18.5, 20}, {18.5, 10}}, false));
             k.stroke();
             k.p.drawRect(QRectF(10, 14, 4, 6));
         }},
        {"magnifyingglass", "edit-find",
         [](Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
             // The handle starts at the rim: along the diagonal, a circle of radius 6.5 around
             // (10, 10) is crossed at about (14.6, 14.6).
             k.line({14.8, 14.8}, {20.5, 20.5}, 2.4);
         }},
        {"sidebar.trailing", "sidebar-show-right",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2, 4, 20, 16), 2.5, 2.5);
             k.line({15, 4}, {15, 20});
             k.line({17.3, 8}, {19.5, 8}, 1.6);
             k.line({17.3, 11}, {19.5, 11}, 1.6);
         }},
        {"tray", "mail-folder-inbox",
         [](Pen& k) {
             k.path(polygon({{3, 13}, {6, 5}, {18, 5}, {21, 13}, {21, 19}, {3, 19}}, true));
             k.path(polygon({{3, 13}, {8, 13}, {9.5, 15.5}, {14.5, 15.5}, {16, 13}, {21, 13}}, false));
         }},
        {"tray.and.arrow.down", "",
         [](Pen& k) {
             k.path(polygon({{3, 12}, {3, 20}, {21, 20}, {21, 12}}, false));
             k.path(polygon({{3, 15}, {8, 15}, {9.5, 17}, {14.5, 17}, {16, 15}, {21, 15}}, false), 1.6);
             k.line({12, 2.5}, {12, 12});
             k.path(polygon({{8, 8.5}, {12, 12.5}, {16, 8.5}}, false));
         }},
        {"pause.circle", "",
         [](Pen& k) {
             k.ring();
             k.line({9.5, 8}, {9.5, 16}, 2.4);
             k.line({14.5, 8}, {14.5, 16}, 2.4);
         }},
        {"gearshape", "preferences-system",
         [](Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
             k.p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
             teeth(k);
         }},
        {"gearshape.fill", "",
         [](Pen& k) {
             k.fill();
             // This wheel is wider than the outlined one, 7.5 against 6.5, so it covers the inner
             // ends of the teeth. The hub is cleared last because anything filled after it could
             // close the hole again.
             k.p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
             teeth(k);
             k.clear(ellipse(QRectF(9, 9, 6, 6)));
         }},
        {"info.circle", "",
         [](Pen& k) {
             k.ring();
             // An "i" with its serifs, so it never reads as the "!" of an error.
             k.path(polygon({{10, 11}, {12, 11}, {12, 17}}, false));
             k.line({9.5, 17}, {14.5, 17});
             k.dot({12, 7.5}, 1.3);
         }},
        {"exclamationmark.circle.fill", "",
         [](Pen& k) {
             k.disc();
             k.cutMark({12, 6.5}, {12, 13}, 2.2, {12, 17}, 1.3);
         }},
        // The organiser's menus and chips.
        {"plus", "",
         [](Pen& k) {
             k.line({12, 5}, {12, 19});
             k.line({5, 12}, {19, 12});
         }},
        {"minus", "", [](Pen& k) { k.line({5, 12}, {19, 12}); }},
        {"xmark", "",
         [](Pen& k) {
             k.line({6.5, 6.5}, {17.5, 17.5});
             k.line({17.5, 6.5}, {6.5, 17.5});
         }},
        {"xmark.circle.fill", "",
         [](Pen& k) {
             k.disc();
             // Only the line is wanted here. The tiny dot falls on the crossing of the two cuts,
             // where everything is cleared anyway.
             k.cutMark({8.5, 8.5}, {15.5, 15.5}, 2.2, {12, 12}, 0.1);
             k.cutMark({15.5, 8.5}, {8.5, 15.5}, 2.2, {12, 12}, 0.1);
         }},
        {"circle", "", [](Pen& k) { k.ring(); }},
        {"checkmark", "", [](Pen& k) { k.path(polygon({{5, 12.5}, {10, 17.5}, {19, 7}}, false)); }},
        {"checkmark.circle.fill", "",
         [](Pen& k) {
             k.disc();
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             // disc() leaves a brush set. Without this line the open tick would also be filled,
             // and in Clear mode that would cut out a triangle instead of a stroke.
             k.p.setBrush(Qt::NoBrush);
             k.p.drawPath(polygon({{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}}, false));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"clock", "",
         [](Pen& k) {
             k.ring();
             k.path(polygon({{8, 8.5}, {12, 12}, {17, 12}}, false));
         }},
        {"clock.arrow.circlepath", "",
         [](Pen& k) {
             // An open circle with an arrowhead at its start, the hands inside.
             QPainterPath arc;
             // Moves to the arc's start without drawing; it must use the same box and angle as the
             // next line. Sweeping -320 from 200 ends at -120, which is 240 degrees, so a gap of
             // 40 degrees stays open at the lower left.
             arc.arcMoveTo(QRectF(3, 3, 18, 18), 200);
             arc.arcTo(QRectF(3, 3, 18, 18), 200, -320);
             k.path(arc);
             k.path(polygon({{1.5, 10}, {3.6, 13.4}, {6.8, 11}}, false));
             k.path(polygon({{12, 7.5}, {12, 12}, {15.5, 14}}, false));
         }},
        {"checklist", "",
         [](Pen& k) {
             for (double y : {6.0, 12.0, 18.0}) {
                 // The tick is placed relative to its row: for y = 6 it runs through (3, 6), (4.5,
                 // 7.5) and (7, 4.5), so a row can be moved by changing y alone.
                 k.path(polygon({{3, y}, {4.5, y + 1.5}, {7, y - 1.5}}, false), 1.6);
                 k.line({10, y}, {21, y});
             }
         }},
        // The tracker item page: the stage menu, the progress line, approvals and people.
        {"chevron.down", "", [](Pen& k) { k.path(polygon({{5, 9}, {12, 16}, {19, 9}}, false), 2.6); }},
        {"chevron.up", "", [](Pen& k) { k.path(polygon({{5, 15}, {12, 8}, {19, 15}}, false), 2.6); }},
        {"minus.circle", "",
         [](Pen& k) {
             k.disc();
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap));
             k.p.drawLine(QPointF(7, 12), QPointF(17, 12));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"archivebox", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 4, 19, 5), 1, 1);
             k.p.drawRect(QRectF(4, 9, 16, 11));
             k.line({9.5, 13}, {14.5, 13});
         }},
        {"paperplane", "",
         [](Pen& k) {
             k.path(polygon({{2.5, 11}, {21.5, 3}, {14, 21}, {11, 13}}, true));
             k.line({11, 13}, {21.5, 3}, 1.6);
         }},
        {"checkmark.seal", "",
         [](Pen& k) {
             QPainterPath seal;
             for (int i = 0; i < 16; ++i) {
                 const double angle = i * M_PI / 8;
                 // Alternating radii make a star with eight blunt points: even steps lie at 10,
                 // odd ones at 8. Step 1 is at 22.5 degrees, about (19.4, 15.1).
                 const double radius = i % 2 ? 8.0 : 10.0;
                 const QPointF at(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
                 if (i == 0)
                     seal.moveTo(at);
                 else
                     seal.lineTo(at);
             }
             seal.closeSubpath();
             k.path(seal, 1.6);
             k.path(polygon({{8, 12.5}, {11, 15.5}, {16.5, 9}}, false), 1.8);
         }},
        {"arrow.uturn.backward", "",
         [](Pen& k) {
             QPainterPath turn;
             turn.moveTo(5, 9);
             turn.lineTo(15, 9);
             // The box's top point is (15, 9), where the line before ended, and the half turn goes
             // round the right side to (15, 19), where the next line starts. Path arcs take whole
             // degrees, unlike drawArc() with its sixteenths.
             turn.arcTo(QRectF(10, 9, 10, 10), 90, -180);
             turn.lineTo(9, 19);
             k.path(turn);
             k.path(polygon({{9, 4.5}, {4.5, 9}, {9, 13.5}}, false));
         }},
        {"person.text.rectangle", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2, 4, 20, 16), 2.5, 2.5);
             k.p.drawEllipse(QPointF(8, 10), 2.2, 2.2);
             k.p.drawArc(QRectF(4.5, 13, 7, 6), 0, 180 * 16);
             k.line({14, 9}, {19, 9}, 1.6);
             k.line({14, 13}, {19, 13}, 1.6);
         }},
        {"tag", "",
         [](Pen& k) {
             k.path(polygon({{3, 4}, {3, 11}, {13, 21}, {21, 13}, {11, 3}, {4, 3}}, true));
             k.dot({7.5, 7.5}, 1.5);
         }},
        {"link", "",
         [](Pen& k) {
             QPainterPath left;
             // The two loops overlap between x 11 and 13. Neither is cleared, so both outlines
             // stay visible there and the links look joined.
             left.addRoundedRect(QRectF(2, 9, 11, 6), 3, 3);
             QPainterPath right;
             right.addRoundedRect(QRectF(11, 9, 11, 6), 3, 3);
             k.path(left);
             k.path(right);
         }},
        {"link.circle.fill", "",
         [](Pen& k) {
             k.disc();
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.setPen(QPen(Qt::black, 1.8));
             // With the brush from disc() still set, the whole inside of both loops would be
             // cleared instead of their outlines.
             k.p.setBrush(Qt::NoBrush);
             k.p.drawRoundedRect(QRectF(5.5, 10, 7.5, 4), 2, 2);
             k.p.drawRoundedRect(QRectF(11, 10, 7.5, 4), 2, 2);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"sparkle.magnifyingglass", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
             k.line({15, 15}, {20.5, 20.5});
             k.path(
                 polygon({{10, 6.5}, {11, 9}, {13.5, 10}, {11, 11}, {10, 13.5}, {9, 11}, {6.5, 10}, {9, 9}},
                         true),
                 1.2);
         }},
        {"paintpalette.fill", "preferences-desktop-appearance",
         [](Pen& k) {
             k.fill();
             k.p.drawEllipse(QRectF(2, 3, 20, 18));
             // The holes are cut after the fill, so the background shows through them. Each paint
             // hole is 3.4 wide, and subtracting 1.7 turns its centre into the corner that QRectF
             // wants.
             k.clear(ellipse(QRectF(13, 13.5, 5, 5)));
             for (const QPointF& paint : {QPointF(7, 10), QPointF(10.5, 6.5), QPointF(15.5, 7)})
                 k.clear(ellipse(QRectF(paint.x() - 1.7, paint.y() - 1.7, 3.4, 3.4)));
         }},
        {"doc.text.fill", "text-x-generic",
         [](Pen& k) {
             k.fill();
             k.p.drawPath(polygon({{5, 2}, {14, 2}, {19, 7}, {19, 22}, {5, 22}}, true));
             // The three calls are used for their lines. The dot they share sits on the left end
             // of the last line, and its radius of 0.9 is half the line width, so it falls
             // together with that line's round cap and adds no mark.
             k.cutMark({8, 11}, {16, 11}, 1.8, {8, 19}, 0.9);
             k.cutMark({8, 15}, {16, 15}, 1.8, {8, 19}, 0.9);
             k.cutMark({8, 19}, {13, 19}, 1.8, {8, 19}, 0.9);
         }},
        {"wand.and.stars", "",
         [](Pen& k) {
             k.line({4, 20}, {14.5, 9.5}, 2.6);
             k.line({18, 2}, {18, 8}, 1.6);
             k.line({15, 5}, {21, 5}, 1.6);
             k.line({20, 11.5}, {20, 15.5}, 1.4);
             k.line({18, 13.5}, {22, 13.5}, 1.4);
             k.line({8, 2.5}, {8, 6.5}, 1.4);
             k.line({6, 4.5}, {10, 4.5}, 1.4);
         }},
        {"hand.raised.fill", "",
         [](Pen& k) {
             k.fill();
             k.p.drawRoundedRect(QRectF(6, 10, 12, 12), 4.5, 4.5);
             // The four fingers stand 3 apart and are 2.8 wide, which leaves 0.2 between them; a
             // stroke of 3 or more would melt them into one block.
             k.line({7.5, 12}, {7.5, 6.5}, 2.8);
             k.line({10.5, 11}, {10.5, 3.5}, 2.8);
             k.line({13.5, 11}, {13.5, 3}, 2.8);
             k.line({16.5, 12}, {16.5, 5.5}, 2.8);
             k.line({6.5, 16}, {3, 12}, 2.8);
         }},
        {"person.2.fill", "system-users",
         [](Pen& k) {
             k.fill();
             k.p.drawEllipse(QPointF(16, 7), 3, 3);
             k.p.drawPath(shoulders(QRectF(11, 12, 12, 10)));
             // The one in front stands clear of the one behind.
             k.clear(ellipse(QRectF(3.5, 2.5, 11, 11)));
             // Raising the cleared shape by 1.5 puts its top at y 10.5 and its base at 17.5, just
             // below the rear figure's base at 17, so that figure is cut away down to its bottom
             // edge. The front figure must be drawn after this, or it would be erased too.
             k.clear(shoulders(QRectF(0, 12, 18, 14)).translated(0, -1.5));
             k.fill();
             k.p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
             k.p.drawPath(shoulders(QRectF(2, 14, 14, 12)));
         }},
        {"sparkles", "",
         [](Pen& k) {
             auto star = [&k](QPointF c, double r) {
                 // The waist between two tips lies at 0.28 of the radius in both x and y, which
                 // pinches the sides: for radius 8.5 it is 2.38 from the centre on each axis. The
                 // lambda draws with the current brush, so fill() must run before the first star.
                 const double w = r * 0.28;
                 k.p.drawPath(polygon({{c.x(), c.y() - r},
                                       {c.x() + w, c.y() - w},
                                       {c.x() + r, c.y()},
                                       {c.x() + w, c.y() + w},
                                       {c.x(), c.y() + r},
                                       {c.x() - w, c.y() + w},
                                       {c.x() - r, c.y()},
                                       {c.x() - w, c.y() - w}},
                                      true));
             };
             k.fill();
             star({10, 13}, 8.5);
             star({18.5, 5.5}, 4);
             star({18.5, 18.5}, 3);
         }},
        {"person.crop.circle", "",
         [](Pen& k) {
             k.ring();
             k.p.drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
             // Sweeps only from 30 to 150 degrees. The ends then lie near (17.6, 17.3) and (6.4,
             // 17.3), inside the ring; a full half would end at (18.5, 19.5), about 9.9 from the
             // centre and so across the ring's line at 9.5.
             k.p.drawArc(QRectF(5.5, 15, 13, 9), 30 * 16, 120 * 16);
         }},
        {"photo", "image-x-generic",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
             k.path(polygon({{5, 17}, {10, 11}, {13.5, 15}, {16, 12.5}, {19.5, 17}}, false), 1.8);
             k.dot({16.5, 8.5}, 1.6);
         }},
        {"doc", "",
         [](Pen& k) {
             k.path(polygon({{5.5, 2.5}, {14, 2.5}, {18.5, 7}, {18.5, 21.5}, {5.5, 21.5}}, true));
             k.path(polygon({{14, 2.5}, {14, 7}, {18.5, 7}}, false), 1.6);
         }},
        {"paperclip", "mail-attachment",
         [](Pen& k) {
             QPainterPath clip;
             clip.moveTo(15.5, 7);
             clip.lineTo(15.5, 16.5);
             clip.arcTo(QRectF(8.5, 13, 7, 7), 0, -180);
             clip.lineTo(8.5, 5.5);
             // arcTo() first draws a line from the current point to the arc's start, here from
             // (8.5, 5.5) up to (8.5, 4.5). Keeping the x values equal makes that join a straight
             // continuation of the wire; the same goes for the last arc.
             clip.arcTo(QRectF(8.5, 2, 5, 5), 180, -180);
             clip.lineTo(13.5, 15.5);
             clip.arcTo(QRectF(11, 14.5, 2.5, 2.5), 0, -180);
             clip.lineTo(11, 8);
             k.path(clip, 1.8);
         }},
        // The Home window's places, rows and toolbar.
        {"sun.max", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawEllipse(QPointF(12, 12), 4, 4);
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 // A ray's inner cap reaches back to 6 from the centre and the circle's stroke
                 // ends at 5, so a gap of one unit keeps the rays apart from the sun.
                 k.line({12 + 7 * std::cos(a), 12 + 7 * std::sin(a)},
                        {12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)});
             }
         }},
        {"sun.max.fill", "",
         [](Pen& k) {
             k.fill();
             k.p.drawEllipse(QPointF(12, 12), 5, 5);
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 k.line({12 + 7.5 * std::cos(a), 12 + 7.5 * std::sin(a)},
                        {12 + 10 * std::cos(a), 12 + 10 * std::sin(a)});
             }
         }},
        {"pin.fill", "",
         [](Pen& k) {
             k.fill();
             k.p.drawEllipse(QPointF(12, 8), 5.5, 5.5);
             k.line({12, 13}, {12, 21.5});
         }},
        {"building.2", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRect(QRectF(4, 4, 9, 17));
             k.p.drawRect(QRectF(13, 10, 7, 11));
             for (double y : {8.0, 12.0, 16.0}) k.line({7, y}, {10, y}, 1.5);
         }},
        {"building.2.fill", "",
         [](Pen& k) {
             k.fill();
             k.p.drawRect(QRectF(3.5, 3, 10, 18.5));
             k.p.drawRect(QRectF(14.5, 9, 6.5, 12.5));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             // The brush from fill() is still set and serves for clearing, since Clear mode
             // ignores its colour.
             for (double y : {7.0, 11.0, 15.0}) k.p.drawRect(QRectF(6.5, y, 4, 1.8));
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"briefcase", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
             k.p.drawRoundedRect(QRectF(9, 3.5, 6, 3.5), 1, 1);
             k.line({3, 12.5}, {21, 12.5}, 1.5);
         }},
        {"person.2", "",
         [](Pen& k) {
             k.stroke(1.8);
             k.p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
             k.p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
             k.p.drawArc(QRectF(2.5, 14, 13, 12), 0, 180 * 16);
             k.p.drawArc(QRectF(14, 14, 8, 9), 0, 180 * 16);
         }},
        {"square.stack.3d.up", "",
         [](Pen& k) {
             k.path(polygon({{12, 3}, {21, 8}, {12, 13}, {3, 8}}, true), 1.8);
             k.path(polygon({{3, 12.5}, {12, 17.5}, {21, 12.5}}, false), 1.8);
             k.path(polygon({{3, 16.5}, {12, 21.5}, {21, 16.5}}, false), 1.8);
         }},
        {"square.stack.3d.up.fill", "",
         [](Pen& k) {
             k.path(polygon({{3, 12.5}, {12, 17.5}, {21, 12.5}}, false), 1.8);
             k.path(polygon({{3, 16.5}, {12, 21.5}, {21, 16.5}}, false), 1.8);
             k.fill();
             k.p.drawPath(polygon({{12, 2.5}, {21.5, 8}, {12, 13.5}, {2.5, 8}}, true));
         }},
        {"list.bullet", "",
         [](Pen& k) {
             for (double y : {6.0, 12.0, 18.0}) {
                 k.dot({4.5, y}, 1.5);
                 k.line({9, y}, {21, y});
             }
         }},
        {"line.3.horizontal.decrease.circle", "",
         [](Pen& k) {
             k.ring();
             k.line({7, 9}, {17, 9}, 1.8);
             k.line({9, 12.5}, {15, 12.5}, 1.8);
             k.line({11, 16}, {13, 16}, 1.8);
         }},
        {"tag.fill", "",
         [](Pen& k) {
             k.fill();
             // The same outline as in "tag" and "tag.slash"; change all three together. The hole
             // is cut rather than drawn, as a dot in the same tint would not show on the filled
             // shape.
             k.p.drawPath(polygon({{3, 4}, {3, 11}, {13, 21}, {21, 13}, {11, 3}, {4, 3}}, true));
             k.p.setCompositionMode(QPainter::CompositionMode_Clear);
             k.p.drawEllipse(QPointF(7.5, 7.5), 1.7, 1.7);
             k.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         }},
        {"tag.slash", "",
         [](Pen& k) {
             k.path(polygon({{3, 4}, {3, 11}, {13, 21}, {21, 13}, {11, 3}, {4, 3}}, true));
             k.line({2, 2}, {22, 22});
         }},
        {"calendar.badge.checkmark", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
             k.line({3, 10}, {21, 10});
             k.line({8, 3}, {8, 7});
             k.line({16, 3}, {16, 7});
             k.path(polygon({{8, 15}, {11, 18}, {16, 13}}, false), 1.8);
         }},
        // A command palette: a prompt in a field (no platform's modifier-key glyph).
        {"command", "",
         [](Pen& k) {
             k.stroke(1.8);
             k.p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
             k.path(polygon({{7, 9}, {10, 12}, {7, 15}}, false), 1.8);
             k.line({12, 15}, {17, 15});
         }},
        {"chevron.backward", "", [](Pen& k) { k.path(polygon({{15, 5}, {8, 12}, {15, 19}}, false)); }},
        {"chevron.right", "", [](Pen& k) { k.path(polygon({{9, 5}, {16, 12}, {9, 19}}, false)); }},
        {"slider.horizontal.3", "",
         [](Pen& k) {
             k.line({3, 6}, {21, 6});
             k.line({3, 12}, {21, 12});
             k.line({3, 18}, {21, 18});
             k.dot({15, 6}, 2.5);
             k.dot({8, 12}, 2.5);
             k.dot({17, 18}, 2.5);
         }},
        {"rectangle.split.3x1", "",
         [](Pen& k) {
             k.stroke();
             k.p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
             // The dividers stand at thirds of the frame: 19 / 3 is about 6.3, which gives 2.5 +
             // 6.3 = 8.8 and, one third further, 15.2.
             k.line({8.8, 5}, {8.8, 19});
             k.line({15.2, 5}, {15.2, 19});
         }},
        {"point.3.connected.trianglepath.dotted", "",
         [](Pen& k) {
             k.stroke(1.5);
             // Replaces the solid pen with a dotted one. The stroke() before it still matters,
             // because it removes the brush that would otherwise be free to fill the triangle.
             k.p.setPen(QPen(k.tint, 1.5, Qt::DotLine, Qt::RoundCap));
             k.p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(20, 19), QPointF(4, 19)}));
             k.dot({12, 4}, 2.5);
             k.dot({20, 19}, 2.5);
             k.dot({4, 19}, 2.5);
         }},
        {"circle.fill", "", [](Pen& k) { k.disc(); }},
        {"person.crop.circle.fill", "avatar-default",
         [](Pen& k) {
             k.disc();
             k.clear(ellipse(QRectF(8.3, 5.5, 7.4, 7.4)));
             // The figure is a hole in the disc. Its base lies at y 20.5 (15 plus half of 11),
             // which leaves a strip of disc below the middle, where the disc ends at 22.5.
             k.clear(shoulders(QRectF(5, 15, 14, 11)));
         }},
    };
    return table;
}

// Matches the exact, case-sensitive name and returns null when there is none. The pointer leads
// into the static table, so callers must not delete it.
const Symbol* find(const QString& name) {
    for (const Symbol& symbol : symbols())
        if (name == QLatin1String(symbol.name)) return &symbol;
    return nullptr;
}

// Gives a name outside the table a visible mark, so a misspelt symbol shows up as a shape instead
// of an empty space.
void drawFallback(Pen& k) {
    k.ring();
    k.dot({12, 12}, 2.5);
}

QPixmap blank(int size, double devicePixelRatio) {
    // Allocates device pixels: size 16 at ratio 1.5 gives 24 by 24. Setting the ratio next lets
    // callers go on painting in logical units from 0 to size.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined. The transparent fill also provides the alpha channel
    // that clearing and tinting depend on.
    result.fill(Qt::transparent);
    return result;
}

// The themes to look in: the current one and those it inherits, hicolor last.
QStringList themeChain() {
    QStringList chain;
    QStringList pending{QIcon::themeName()};
    while (!pending.isEmpty()) {
        const QString theme = pending.takeFirst();
        // Skips themes that were seen before, which also ends the loop when two themes inherit
        // from each other.
        if (theme.isEmpty() || chain.contains(theme)) continue;
        chain << theme;
        for (const QString& root : QIcon::themeSearchPaths()) {
            const QString index = root + QLatin1Char('/') + theme + QStringLiteral("/index.theme");
            if (!QFileInfo::exists(index)) continue;
            const QSettings settings(index, QSettings::IniFormat);
            // In an INI file QSettings splits a comma-separated value into a list, so several
            // parents arrive as separate names. A missing key gives an empty list and adds
            // nothing.
            pending << settings.value(QStringLiteral("Icon Theme/Inherits")).toStringList();
            // The first search path that has an index for this theme decides its parents; an index
            // in a later path is not read.
            break;
        }
    }
    // Added only when no theme named it. If one did, it keeps the position where it was met;
    // themeSymbolics() gathers names into a set, so the order does not affect its result.
    if (!chain.contains(QStringLiteral("hicolor"))) chain << QStringLiteral("hicolor");
    return chain;
}

// The symbolic icons the theme really holds, by file name without extension. Qt's own
// lookup falls back to shorter names ("dialog-error" for "dialog-error-symbolic", then
// "dialog"), which could give two symbols one shape; only an exact file counts here.
const QSet<QString>& themeSymbolics() {
    static QString cachedFor;
    static QSet<QString> names;
    static bool filled = false;
    // The key holds everything that makes the scan run again. Icons added to or removed from a
    // theme while the name and paths stay the same go unnoticed until one of them changes.
    const QString key =
        QIcon::themeName() + QLatin1Char('\n') + QIcon::themeSearchPaths().join(QLatin1Char('\n'));
    if (filled && cachedFor == key) return names;
    filled = true;
    cachedFor = key;
    // The caller holds a reference to this same set, so a later call after a theme change alters
    // it in place. Use the result at once or copy it.
    names.clear();
    QStringList suffixes{QStringLiteral("png")};
    // SVG files count only when Qt has a reader for them. Without one, a theme that offers an icon
    // just as SVG is treated as lacking it, and the built-in drawing is used.
    if (QImageReader::supportedImageFormats().contains("svg")) suffixes << QStringLiteral("svg");
    QStringList filters;
    for (const QString& suffix : suffixes) filters << QStringLiteral("*-symbolic.") + suffix;
    for (const QString& theme : themeChain()) {
        for (const QString& root : QIcon::themeSearchPaths()) {
            // Paths starting with a colon are Qt resources built into the program, not folders of
            // an installed theme, so their icons do not count.
            if (root.startsWith(QLatin1Char(':'))) continue;
            // Icons lie in folders by size and category, hence the walk through subdirectories.
            // The same icon in several sizes gives one entry, and completeBaseName() drops only
            // the last suffix: "mail-read-symbolic.svg" becomes "mail-read-symbolic".
            QDirIterator files(root + QLatin1Char('/') + theme, filters, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) names.insert(QFileInfo(files.next()).completeBaseName());
        }
    }
    return names;
}

}  // namespace

// Lists the names in table order, including those for which the theme's icon may be shown instead
// of the drawing.
QStringList knownSymbols() {
    QStringList names;
    for (const Symbol& symbol : symbols()) names << QString::fromLatin1(symbol.name);
    return names;
}

// An unknown symbol and a known one without a standard icon both give an empty string; pixmap()
// treats them alike and goes on to drawn().
QString freedesktopName(const QString& symbol) {
    const Symbol* found = find(symbol);
    return found != nullptr ? QString::fromLatin1(found->freedesktop) : QString();
}

// Never looks at the icon theme, so the shape depends only on the arguments and the table.
QPixmap drawn(const QString& symbol, int size, const QColor& tint, double devicePixelRatio) {
    QPixmap result = blank(size, devicePixelRatio);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit box to the logical size; at size 16 the factor is 2/3 and a 2-unit stroke
    // becomes about 1.3 pixels wide. The pixmap's own ratio is applied on top of this.
    p.scale(size / 24.0, size / 24.0);
    Pen pen{p, tint};
    if (const Symbol* found = find(symbol))
        found->draw(pen);
    else
        drawFallback(pen);
    return result;
}

// Prefers the user's theme so that symbols match the desktop, and takes the built-in drawing
// whenever the theme cannot supply that exact icon.
QPixmap pixmap(const QString& symbol, int size, const QColor& tint, double devicePixelRatio) {
    const QString name = freedesktopName(symbol);
    const QString themed = name + QStringLiteral("-symbolic");
    if (!name.isEmpty() && themeSymbolics().contains(themed)) {
        const QIcon icon = QIcon::fromTheme(themed);
        // A file was found, but the theme lookup may still yield no icon; the code then falls
        // through to the drawing instead of returning an empty pixmap.
        if (!icon.isNull()) {
            QPixmap result = blank(size, devicePixelRatio);
            QPainter p(&result);
            icon.paint(&p, QRect(0, 0, size, size));
            // Keeps the icon's alpha and swaps its colour for the tint, so the transparent
            // surroundings stay transparent under the full-size fill. The icon must be painted
            // before this, since it serves as the mask.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);  // one tint, as symbols are drawn
            p.fillRect(QRect(0, 0, size, size), tint);
            return result;
        }
    }
    return drawn(symbol, size, tint, devicePixelRatio);
}

}  // namespace vantel::SymbolIcon
