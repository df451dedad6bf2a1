/*
 * Measures, paints and names a row of follow-up badges, either inside someone else's painting or
 * as a widget of its own. Measuring and painting both take each badge's box from badgeSize, so the
 * room a caller reserves with size is the room paint fills. The widget works out its badges once,
 * at construction, and passes them to the same static functions for its size hint, its painting
 * and its accessible name.
 */
#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPainter>

namespace vantel {

namespace {

using Kind = EmailFollowUpBadge::Kind;

// Symbols are as tall as the font's ascent, so they grow and shrink with the text beside them.
int iconSize(const QFontMetrics& metrics) {
    return metrics.ascent();
}

// The box of one badge, by kind. With an ascent of 11, a height of 14 and a text 30 wide, a pin is
// 11 by 14, a status capsule 8 + 30 + 8 = 46 by 2 + 14 + 2 = 18, and the others 11 + 4 + 30 = 45
// by 14.
QSize badgeSize(const EmailFollowUpBadge& badge, const QFontMetrics& metrics, int textWidth) {
    const int icon = iconSize(metrics);
    if (badge.kind == Kind::pin) return {icon, metrics.height()};
    if (badge.kind == Kind::status)
        return {EmailFollowUpBadgeStrip::capsuleHorizontal * 2 + textWidth,
                metrics.height() + EmailFollowUpBadgeStrip::capsuleVertical * 2};
    return {icon + EmailFollowUpBadgeStrip::iconGap + textWidth, metrics.height()};
}

QSize badgeSize(const EmailFollowUpBadge& badge, const QFontMetrics& metrics) {
    // A pin draws as its symbol alone, so its text is not measured.
    return badgeSize(badge, metrics, badge.kind == Kind::pin ? 0 : metrics.horizontalAdvance(badge.text));
}

}  // namespace

QFont EmailFollowUpBadgeStrip::font() {
    return VantelStyle::font(VantelStyle::TextStyle::caption);
}

QSize EmailFollowUpBadgeStrip::size(const std::vector<EmailFollowUpBadge>& badges, const QFont& font) {
    const QFontMetrics metrics(font);
    return size(badges, metrics, [&](const QString& text) { return metrics.horizontalAdvance(text); });
}

// Widths add up and the tallest badge sets the height. No badges give 0 by 0.
QSize EmailFollowUpBadgeStrip::size(const std::vector<EmailFollowUpBadge>& badges,
                                    const QFontMetrics& metrics,
                                    const std::function<int(const QString&)>& textWidth) {
    QSize total(0, 0);
    for (const EmailFollowUpBadge& badge : badges) {
        const QSize one = badgeSize(badge, metrics, badge.kind == Kind::pin ? 0 : textWidth(badge.text));
        // The gap goes in only once something stands to the left. A pin 11 wide and a capsule 46
        // wide make 11 + 8 + 46 = 65, with no gap at either end.
        total.setWidth(total.width() + (total.width() > 0 ? spacing : 0) + one.width());
        total.setHeight(std::max(total.height(), one.height()));
    }
    return total;
}

// Draws from the frame's left edge and centres each badge in the frame's height, so a capsule and
// a lower badge share a middle line. Nothing here clips or shortens: the frame has to be at least
// as wide as size says for the same font.
void EmailFollowUpBadgeStrip::paint(QPainter& painter, const QRect& frame,
                                    const std::vector<EmailFollowUpBadge>& badges, const QFont& font,
                                    ThemeAppearance appearance, double devicePixelRatio) {
    const QFontMetrics metrics(font);
    const QColor ink = VantelTheme::color(VantelTheme::Token::inkSecondary, appearance);
    // The painter may belong to a list row that goes on drawing, so its pen, brush, font and hints
    // are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    const int icon = iconSize(metrics);
    int x = frame.left();
    for (const EmailFollowUpBadge& badge : badges) {
        const QSize one = badgeSize(badge, metrics);
        const QRect box(QPoint(x, frame.top() + (frame.height() - one.height()) / 2), one);
        if (badge.kind == Kind::status) {
            QColor fill = ink;
            fill.setAlphaF(capsuleOpacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            // A corner radius of half the height turns both ends into half circles.
            painter.drawRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
            // The capsule was filled without a pen, and text is drawn with the pen, so the ink has
            // to be set again first.
            painter.setPen(ink);
            painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, badge.text);
        } else {
            const QPixmap symbol = SymbolIcon::pixmap(badge.symbol, icon, ink, devicePixelRatio);
            painter.drawPixmap(QRect(box.left(), box.top() + (box.height() - icon) / 2, icon, icon), symbol);
            if (!badge.text.isEmpty()) {
                painter.setPen(ink);
                painter.drawText(
                    QRect(box.left() + icon + iconGap, box.top(), box.width() - icon - iconGap, box.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badge.text);
            }
        }
        // Steps by the measured width plus the gap, the same sum as in size.
        x += one.width() + spacing;
    }
    painter.restore();
}

QString EmailFollowUpBadgeStrip::spokenLabel(const std::vector<EmailFollowUpBadge>& badges) {
    QStringList words;
    for (const EmailFollowUpBadge& badge : badges) words << badge.spoken;
    return words.join(QStringLiteral(", "));
}

EmailFollowUpBadgeStrip::EmailFollowUpBadgeStrip(const ThreadItem& item, const QTimeZone& zone,
                                                 QWidget* parent)
    : QWidget(parent), badges_(EmailFollowUpBadges::badges(item, zone)) {
    // The badges never change after construction, so neither does the size. A changed email needs
    // a new strip.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spokenLabel(badges_));
}

QSize EmailFollowUpBadgeStrip::sizeHint() const {
    // This is the static caption font, which hides QWidget's own font(). A font set on the widget
    // therefore changes neither the size nor the painting.
    return size(badges_, font());
}

void EmailFollowUpBadgeStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), badges_, font(), KitEnvironment::appearance(this), devicePixelRatioF());
}

}  // namespace vantel
