/*
 * Pairs a hex text field with a colour well and passes each accepted colour to the set_ callback.
 * Typing is only validated as it happens; Return, leaving the field or a pick in the well sends a
 * value out. Neither commit() nor pick() stores the colour: color_ changes only in setColor(),
 * which the owner calls back. The focused_ flag, kept by the event filter, decides whether that
 * call may overwrite the field.
 */
#include "Appearance/Settings/ColorRow.h"

#include "Appearance/Settings/SettingsChooser.h"
#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace vantel {

namespace {

class ColorWell : public QAbstractButton {
public:
    ColorWell(const QString& name, QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(40, 24);
    }
    void setShown(const QColor& color) {
        shown_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel border on pixels: 40 by 24 becomes 39 by 23.
        // The colour is then inset by 4 more, to 31 by 15, leaving a rim of surface colour.
        const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(VantelStyle::controlBorder(KitEnvironment::appearance(this)), 1));
        p.setBrush(KitEnvironment::color(this, VantelTheme::Token::surface));
        p.drawRoundedRect(outer, 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(shown_);
        p.drawRoundedRect(outer.adjusted(4, 4, -4, -4), 3, 3);
        FocusRing::paint(p, this, outer, 5);
    }

private:
    QColor shown_;
};

}  // namespace

ColorRow::ColorRow(const QString& title, const QString& accessibilityName, HexColor color,
                   std::function<void(HexColor)> set, SettingsChooser* chooser, QWidget* parent)
    : QWidget(parent),
      accessibilityName_(accessibilityName),
      color_(color),
      set_(std::move(set)),
      chooser_(chooser) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink));
    row->addStretch(1);

    mark_ = new QLabel(this);
    mark_->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("exclamationmark.circle.fill"), 16, VantelStyle::error()));
    mark_->setToolTip(QStringLiteral("Enter a color like #F5F0E6"));
    mark_->setAccessibleName(QStringLiteral("Not a valid color"));
    mark_->hide();
    row->addWidget(mark_);

    field_ = new QLineEdit(this);
    field_->setFixedWidth(92);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(VantelStyle::font(VantelStyle::TextStyle::body).pixelSize());
    field_->setFont(mono);
    field_->setAccessibleName(accessibilityName + QStringLiteral(", hex value"));
    field_->setText(color_.hex());
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &ColorRow::textChanged);
    connect(field_, &QLineEdit::returnPressed, this, &ColorRow::commit);
    row->addWidget(field_);

    auto* well = new ColorWell(accessibilityName, this);
    well->setShown(color_.color());
    well_ = well;
    // The chooser starts from color_, not from text still being typed. Without a chooser, or when
    // it returns nothing, the colour stays as it is.
    connect(well_, &QAbstractButton::clicked, this, [this] {
        if (!chooser_) return;
        if (const auto picked = chooser_->color(window(), color_.color(), accessibilityName_)) pick(*picked);
    });
    row->addWidget(well_);
}

void ColorRow::setColor(HexColor color) {
    if (color == color_) return;
    color_ = color;
    static_cast<ColorWell*>(well_)->setShown(color.color());
    // The well always follows, but text under edit is kept; commit() later replaces it.
    if (!focused_) field_->setText(color.hex());
}

void ColorRow::pick(const QColor& color) {
    // toRgb() leaves an invalid colour invalid, so the next check covers that case too.
    const QColor srgb = color.toRgb();
    if (!srgb.isValid()) return;
    if (const auto hex = HexColor::fromColor(srgb)) set_(*hex);
}

void ColorRow::textChanged(const QString& text) {
    invalid_ = !text.isEmpty() && !HexColor::parse(text);
    mark_->setVisible(invalid_);
}

void ColorRow::commit() {
    if (const auto parsed = HexColor::parse(field_->text())) {
        set_(*parsed);
        // Needed after Return, when the field still has focus and a setColor() reached through
        // set_ would leave the text alone. Leaving the field commits again, so set_ has to accept
        // the same colour repeatedly.
        field_->setText(parsed->hex());
    } else {
        field_->setText(color_.hex());
    }
    invalid_ = false;
    mark_->hide();
}

bool ColorRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) focused_ = true;
        if (event->type() == QEvent::FocusOut) {
            // Cleared before commit(), so that a setColor() arriving during set_ may write the
            // field.
            focused_ = false;
            commit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantel
