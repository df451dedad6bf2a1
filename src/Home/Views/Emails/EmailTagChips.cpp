/*
 * Measures and paints tag chips, and offers a small widget that shows a line of them. chipSize()
 * and paintChip() use the same paddings, dot and gap, so a frame measured by the one fits what the
 * other draws, both in the widget and in painted rows. The widget stores just its tags; font,
 * sizes and colours are looked up again whenever it is measured or painted.
 */
#include "Home/Views/Emails/EmailTagChips.h"

#include "Appearance/TagColor.h"
#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantel {

QFont EmailTagChips::font() {
    return VantelStyle::font(VantelStyle::TextStyle::caption);
}

QColor EmailTagChips::color(const TagRecord& tag, ThemeAppearance appearance) {
    return tagDisplayColor(tag.color, appearance);
}

QSize EmailTagChips::chipSize(const TagRecord& tag, const QFont& font) {
    const QFontMetrics metrics(font);
    return chipSize(metrics, metrics.horizontalAdvance(tag.name));
}

QSize EmailTagChips::chipSize(const QFontMetrics& metrics, int nameWidth) {
    // A name 30 wide gives 8 + 6 + 4 + 30 + 8 = 56. The height below takes the taller of text and
    // dot, so a very small font does not cut the dot.
    const int width = horizontalPadding + dot + gap + nameWidth + horizontalPadding;
    const int height = verticalPadding + std::max(metrics.height(), dot) + verticalPadding;
    return {width, height};
}

void EmailTagChips::paintChip(QPainter& painter, const QRect& frame, const TagRecord& tag, const QFont& font,
                              ThemeAppearance appearance) {
    const QColor tint = color(tag, appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the 1-pixel border, whose pen is centred on the
    // outline, stays within the frame.
    const QRectF capsule = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    QColor fill = tint;
    fill.setAlphaF(fillOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
    if (appearance.increasedContrast) {
        painter.setPen(QPen(tint, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule, radius, radius);
    }
    const int x = frame.left() + horizontalPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // QRect::center() is a whole pixel, and the added half reaches that pixel's middle: in a frame
    // 19 high from y 0 the dot spans 6.5 to 12.5.
    painter.drawEllipse(QRectF(x, frame.center().y() + 0.5 - dot / 2.0, dot, dot));
    painter.setFont(font);
    painter.setPen(VantelTheme::color(VantelTheme::Token::ink, appearance));
    const QRect text(x + dot + gap, frame.top() + verticalPadding, frame.width(),
                     frame.height() - 2 * verticalPadding);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tag.name);
    painter.restore();
}

QString EmailTagChips::spokenLabel(const std::vector<TagRecord>& tags, bool leads) {
    if (tags.empty()) return {};
    QStringList names;
    for (const TagRecord& tag : tags) names << tag.name;
    return (leads ? QStringLiteral("Tags: ") : QString()) + names.join(QStringLiteral(", "));
}

EmailTagChips::EmailTagChips(std::vector<TagRecord> tags, bool leads, QWidget* parent)
    : QWidget(parent), tags_(std::move(tags)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spokenLabel(tags_, leads));
    if (tags_.empty()) hide();
}

QSize EmailTagChips::sizeHint() const {
    if (tags_.empty()) return {0, 0};
    const QFont shown = font();
    QSize size(0, 0);
    for (const TagRecord& tag : tags_) {
        const QSize chip = chipSize(tag, shown);
        // The gap goes between chips, not before the first: chips 50 and 40 wide make 50 + 4 + 40
        // = 94. paintEvent() steps by the same gap, so the two must change together.
        size.setWidth(size.width() + (size.width() > 0 ? gap : 0) + chip.width());
        size.setHeight(std::max(size.height(), chip.height()));
    }
    return size;
}

void EmailTagChips::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont shown = font();
    const ThemeAppearance appearance = KitEnvironment::appearance(this);
    int x = 0;
    for (const TagRecord& tag : tags_) {
        const QSize chip = chipSize(tag, shown);
        paintChip(painter, QRect(QPoint(x, (height() - chip.height()) / 2), chip), tag, shown, appearance);
        x += chip.width() + gap;
    }
}

bool EmailTagChips::event(QEvent* event) {
    // The appearance is read while painting, so a repaint is what brings new colours in.
    if (KitEnvironment::isRestyleEvent(event->type())) update();
    return QWidget::event(event);
}

}  // namespace vantel
