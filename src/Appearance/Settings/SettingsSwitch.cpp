/*
 * Paints a checkable button as a switch, reading the state from isChecked() on each paint, while
 * the base class handles clicks and keys and emits toggled().
 */
#include "Appearance/Settings/SettingsSwitch.h"

#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"

#include <QPainter>

namespace vantel {

SettingsSwitch::SettingsSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(accessibleName);
    setText(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    using VantelTheme::Token;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(opacity);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    p.setPen(isChecked() ? Qt::NoPen : QPen(KitEnvironment::color(this, Token::hairline), 1));
    p.setBrush(isChecked() ? KitEnvironment::color(this, Token::accentFill)
                           : KitEnvironment::color(this, Token::ink, 0.12));
    p.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    // The knob keeps 2 clear of the track all round. At 38 by 22 the track spans x 1 to 37 and is
    // 20 high, so the knob is 16 across and starts at x 3 when off and 19 when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    // One more than the track's radius, because the ring follows the widget's edge, 1 outside the
    // track.
    FocusRing::paint(p, this, QRectF(rect()), radius + 1);
}

}  // namespace vantel
