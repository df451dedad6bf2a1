/*
 * Paints a picture with a title under it and leaves the picture's content to a callback. The
 * selected state is set from outside through setSelected(); a click does not change it here. The
 * sizes in sizeHint() and the offsets in paintEvent() describe the same layout and must be changed
 * together.
 */
#include "Appearance/Settings/SettingsPictureTile.h"

#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace vantel {

namespace {

QFont titleFont(bool selected) {
    return VantelStyle::font(VantelStyle::TextStyle::callout, selected ? QFont::Bold : QFont::Normal);
}

}  // namespace

SettingsPictureTile::SettingsPictureTile(const QString& title, bool selected, Picture picture,
                                         QWidget* parent)
    : QAbstractButton(parent), selected_(selected), picture_(std::move(picture)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    // A plain button, so that a screen reader's press chooses it; the selection is told
    // in the description.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Goes through the setter so that the accessible description is right from the start.
    setSelected(selected);
}

void SettingsPictureTile::setSelected(bool selected) {
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

// Measured in bold even when not selected, so choosing a tile does not change its size. A title 60
// wide gives 96, as 76 is less; one 100 wide gives 116.
QSize SettingsPictureTile::sizeHint() const {
    const QFontMetrics metrics(titleFont(true));
    return {std::max(96, metrics.horizontalAdvance(text()) + 16),
            4 + pictureHeight + 4 + 8 + metrics.height()};
}

QSize SettingsPictureTile::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

void SettingsPictureTile::paintEvent(QPaintEvent*) {
    using VantelTheme::Token;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin of 4 leaves room for the selection's halo, which reaches 4 beyond the picture on
    // each side.
    const QRectF picture(4, 4, width() - 8, pictureHeight);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(KitEnvironment::color(this, Token::accent, 0.18));
        p.drawRoundedRect(picture.adjusted(-4, -4, 4, 4), 12, 12);
    }
    QPainterPath shape;
    shape.addRoundedRect(picture, 8, 8);
    p.fillPath(shape, KitEnvironment::color(this, Token::window));
    if (picture_) {
        p.save();
        // Keeps the callback's drawing inside the rounded corners; restore() lifts the clip before
        // the border is drawn.
        p.setClipPath(shape);
        picture_(p, picture, this);
        p.restore();
    }
    const double border = selected_ ? 2 : 1;
    p.setPen(QPen(selected_ ? KitEnvironment::color(this, Token::accentFill)
                            : KitEnvironment::color(this, Token::hairline),
                  border));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half its width, 1 or 0.5, and the
    // border stays inside the picture.
    p.drawRoundedRect(picture.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
    FocusRing::paint(p, this, QRectF(rect()), 10);
    p.setFont(titleFont(selected_));
    p.setPen(KitEnvironment::color(this, selected_ ? Token::ink : Token::inkSecondary));
    // The title starts 12 below the picture, which at the hinted height leaves exactly one line of
    // the bold font.
    p.drawText(QRectF(0, picture.bottom() + 4 + 8, width(), height() - picture.bottom() - 12),
               Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace vantel
