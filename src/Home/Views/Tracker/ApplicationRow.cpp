/*
 * Turns one item into the texts and flags of a list row, then measures, paints, speaks and
 * explains that row. of() reads the model once, and the later steps work from the row's own
 * values. Painting and help share one layout function, so the areas that answer the pointer match
 * what is drawn. The fixed row height repeats that layout's vertical sums, and the two must be
 * changed together.
 */
#include "Home/Views/Tracker/ApplicationRow.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Views/Tracker/DeadlineText.h"
#include "Home/Views/Tracker/ItemProgressText.h"
#include "Home/Views/Tracker/QuietText.h"
#include "Home/Views/Tracker/StageChip.h"
#include "Tracker/InternshipsModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace vantel {

namespace {

constexpr int vertical = 4;  // above, between the lines, below
constexpr int gap = 4;       // between the parts of the second line
constexpr int chipPadding = 8;
constexpr int pillPadding = 4;

// The metrics are built from the fonts, and members are initialized in the order of declaration,
// so the fonts must stay above them.
struct Fonts {
    QFont role = VantelStyle::font(VantelStyle::TextStyle::body, QFont::Medium);
    QFont chip = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::Medium);
    QFont caption = VantelStyle::font(VantelStyle::TextStyle::caption);
    QFont soon = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold);
    QFontMetrics roleMetrics{role};
    QFontMetrics chipMetrics{chip};
    QFontMetrics captionMetrics{caption};
    QFontMetrics soonMetrics{soon};

    // Takes the tallest of all kinds of part, whether or not a row shows them, so every row gets
    // the same height. The added 4 leaves room for the fill around the chip and the pill.
    int lineHeight() const {
        return std::max({chipMetrics.height() + 4, soonMetrics.height() + 4, captionMetrics.height()});
    }
    // A symbol beside its text: the symbol is as tall as the caption's line.
    int symbolWidth(const QString& text) const {
        // With a caption height of 15 and a text 40 wide this gives 15 + 4 + 40 = 59.
        return captionMetrics.height() + gap + captionMetrics.horizontalAdvance(text);
    }
};

// Places the role on the first line and the present parts from left to right on the second. A part
// the row lacks keeps its null rectangle, which paint() skips and which contains no point for
// helpAt().
ApplicationRow::Frame layout(const ApplicationRow& row, const QRect& rect, const Fonts& fonts) {
    ApplicationRow::Frame at;
    const int width = std::max(rect.width(), 1);
    at.role = QRect(rect.left(), rect.top() + vertical, width, fonts.roleMetrics.height());
    // QRect::bottom() is the last row of pixels inside, hence the + 1. With the rectangle's top at
    // 0 and a role 18 high, the role covers 4 to 21 and the second line starts at 26.
    const int lineTop = at.role.bottom() + 1 + vertical;
    const int lineHeight = fonts.lineHeight();
    int x = rect.left();
    // Centres a part in the line's height and moves `x` on, so absent parts leave no hole.
    // Starting at 8, a chip with 50 pixels of text is 50 + 16 = 66 wide, and the next part begins
    // at 8 + 66 + 4 = 78.
    const auto place = [&](int partWidth, int partHeight) {
        const QRect part(x, lineTop + (lineHeight - partHeight) / 2, partWidth, partHeight);
        x += partWidth + gap;
        return part;
    };
    at.chip = place(fonts.chipMetrics.horizontalAdvance(row.stage) + 2 * chipPadding,
                    fonts.chipMetrics.height() + 4);
    if (!row.deadline.isEmpty()) {
        // A near deadline is measured in the heavier font with padding for its pill, any other as
        // plain caption text; paint() must choose the same way.
        if (row.deadlineSoon)
            at.deadline = place(fonts.soonMetrics.horizontalAdvance(row.deadline) + 2 * pillPadding,
                                fonts.soonMetrics.height() + 4);
        else
            at.deadline =
                place(fonts.captionMetrics.horizontalAdvance(row.deadline), fonts.captionMetrics.height());
    }
    if (row.quietDays)
        at.quiet = place(fonts.symbolWidth(QuietText::text(row.quietDays)), fonts.captionMetrics.height());
    if (row.steps) at.steps = place(fonts.symbolWidth(*row.steps), fonts.captionMetrics.height());
    if (row.archived)
        at.archived = place(fonts.symbolWidth(QStringLiteral("Archived")), fonts.captionMetrics.height());
    return at;
}

}  // namespace

// Gathers all a row shows, so painting and speaking need no model afterwards. The result is a
// snapshot: a later change in the model shows only in a newly made row.
ApplicationRow ApplicationRow::of(const InternshipsModel& model, const ApplicationSummary& item) {
    ApplicationRow row;
    row.role = item.role;
    const DisplayStage shown = StageChip::displayStage(model, item);
    row.stage = model.stageName(shown);
    row.stageMuted = shown.isClosedOut();
    const DeadlineState deadline = model.deadlineState(item);
    std::tie(row.deadline, row.deadlineSpoken) = DeadlineText::words(deadline, model.zone, model.locale);
    row.deadlineSoon = deadline.which == DeadlineState::Case::soon;
    row.quietDays = model.quietDays(item);
    const ItemProgressText::Words progress = ItemProgressText::words(item);
    row.steps = progress.steps;
    row.stepsHelp = progress.stepsHelp;
    row.archived = progress.archived;
    return row;
}

// Follows the order of the painted parts and leaves out absent ones. The deadline and the steps
// use their longer spoken and help wording instead of the short painted text.
QString ApplicationRow::spokenText() const {
    QStringList parts;
    if (!role.isEmpty()) parts << role;
    parts << stageSpoken();
    if (!deadline.isEmpty()) parts << deadlineSpoken;
    if (quietDays) parts << QuietText::text(quietDays);
    if (stepsHelp) parts << *stepsHelp;
    if (archived) parts << QStringLiteral("Archived");
    return parts.join(QStringLiteral(", "));
}

ApplicationRow::Frame ApplicationRow::frame(const QRect& rect) const {
    return layout(*this, rect, Fonts());
}

int ApplicationRow::height() {
    const Fonts fonts;
    // The same sums as in layout(): a role 18 high and a second line of 19 give 4 + 18 + 4 + 19 +
    // 4 = 49.
    return vertical + fonts.roleMetrics.height() + vertical + fonts.lineHeight() + vertical;
}

// `rect` must be the one the row was painted in, and `point` in the same coordinates. Only the
// quiet and steps parts have help; elsewhere the result is empty.
QString ApplicationRow::helpAt(const QRect& rect, const QPoint& point) const {
    const Frame at = frame(rect);
    if (at.quiet.contains(point)) return QuietText::help(quietDays);
    if (at.steps.contains(point) && stepsHelp) return *stepsHelp;
    return {};
}

void ApplicationRow::paint(QPainter& painter, const QRect& rect, const QWidget* widget) const {
    const Fonts fonts;
    const Frame at = layout(*this, rect, fonts);
    const QColor ink = KitEnvironment::color(widget, VantelTheme::Token::ink);
    const QColor secondary = KitEnvironment::color(widget, VantelTheme::Token::inkSecondary);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(fonts.role);
    painter.setPen(ink);
    painter.drawText(at.role, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fonts.roleMetrics.elidedText(role, Qt::ElideRight, at.role.width()));

    // The stage's capsule: accent ink, secondary ink when muted.
    painter.setFont(fonts.chip);
    StageChip::paint(painter, at.chip, stage,
                     KitEnvironment::color(
                         widget, stageMuted ? VantelTheme::Token::inkSecondary : VantelTheme::Token::accent));

    if (!at.deadline.isNull()) {
        if (deadlineSoon) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(at.deadline), 4, 4);
            painter.fillPath(pill, KitEnvironment::color(widget, VantelTheme::Token::attention));
            painter.setFont(fonts.soon);
            painter.setPen(KitEnvironment::color(widget, VantelTheme::Token::onAttention));
            // Centring shares out the padding that the layout added on both sides of the text.
            painter.drawText(at.deadline, Qt::AlignCenter, deadline);
        } else {
            painter.setFont(fonts.caption);
            painter.setPen(secondary);
            painter.drawText(at.deadline, Qt::AlignLeft | Qt::AlignVCenter, deadline);
        }
    }

    // The symbol's size has to equal the caption height that symbolWidth() reserved for it.
    const int size = fonts.captionMetrics.height();
    // Lets the symbols be drawn for the screen's pixel density; without a widget, a plain 1.0 is
    // used.
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    painter.setFont(fonts.caption);
    painter.setPen(secondary);
    const auto symbolText = [&](const QRect& part, const QString& symbol, const QString& text) {
        // Absent parts end here, so the callers below can pass them without a test.
        if (part.isNull()) return;
        painter.drawPixmap(part.left(), part.top(), SymbolIcon::pixmap(symbol, size, secondary, ratio));
        painter.drawText(part.adjusted(size + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    symbolText(at.quiet, QStringLiteral("moon.zzz"), QuietText::text(quietDays));
    // Tested before the call, since the text is dereferenced as an argument, ahead of the null
    // check inside.
    if (steps) symbolText(at.steps, QStringLiteral("checklist"), *steps);
    symbolText(at.archived, QStringLiteral("archivebox"), QStringLiteral("Archived"));
    painter.restore();
}

QFont ApplicationRow::headerFont() {
    QFont font = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

int ApplicationRow::headerHeight() {
    // The 8 pixels are the space above the company's name, which paintHeader() takes off the top
    // again.
    return 8 + QFontMetrics(headerFont()).height();
}

void ApplicationRow::paintHeader(QPainter& painter, const QRect& rect, const QString& company,
                                 const QWidget* widget) {
    const QFont font = headerFont();
    const QFontMetrics metrics(font);
    const QRect line = rect.adjusted(0, 8, 0, 0);
    painter.save();
    painter.setFont(font);
    painter.setPen(KitEnvironment::color(widget, VantelTheme::Token::inkSecondary));
    // Shortened after the change to capitals, because they are usually wider and would overrun a
    // width measured from the original letters.
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(company.toUpper(), Qt::ElideRight, line.width()));
    painter.restore();
}

}  // namespace vantel
