/*
 * Shows one choice as an underlined word and keeps its look and its menu in step with the value
 * the caller passes in. setState is the way in: it rebuilds the menu when the options differ,
 * moves the check mark and decides whether the wave jumps, vanishes or is drawn again. The
 * animation changes only drawn_, the share of the wave that paintEvent lets through. Picking an
 * option just calls choose_; value_ stays as it is until the caller answers with another setState.
 */
#include "Setup/Views/ChoiceWord.h"

#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Setup/Views/TrimmedPath.h"

#include <QActionGroup>
#include <QEasingCurve>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vantel {

namespace {

constexpr double textPadding = 4;  // between the text and its underline
constexpr double waveHeight = 7;
constexpr double room = 2;  // below the label, for the wave's trough

// Rises steeply and then settles: both control points sit at 0.2 in time but at 0.8 and 1.0 in
// progress.
QEasingCurve drawCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    return curve;
}

}  // namespace

ChoiceWord::ChoiceWord(SetupWord word, std::function<void(const QString&)> choose, QWidget* parent)
    : QAbstractButton(parent), word_(word), choose_(std::move(choose)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    menu_ = new QMenu(this);
    menu_->setTitle(title(word));
    // While open, the options are the word's children for assistive technologies.
    MenuAccessibility::expose(this, menu_);
    connect(this, &QAbstractButton::clicked, this, &ChoiceWord::openMenu);
}

ChoiceWord::~ChoiceWord() = default;

// Full steps of 8, then whatever is left: a width of 20 gives 8, 8, 4. A width of zero or less
// gives an empty list, so the wave has no curves.
std::vector<double> ChoiceWord::halfWaves(double width) {
    std::vector<double> lengths;
    for (double x = 0; x < width;) {
        const double s = std::min(width - x, 8.0);
        lengths.push_back(s);
        x += s;
    }
    return lengths;
}

QPainterPath ChoiceWord::squigglePath(const QRectF& rect) {
    const double h = rect.height();
    // For a height of 7 the baseline is 4 below the top and the control points lie at 0 and 8. A
    // quadratic curve goes only halfway to its control point, so crests reach 2 and troughs 6.
    const double y0 = rect.top() + 4 * h / 7;
    QPainterPath path(QPointF(rect.left(), y0));
    double x = rect.left();
    bool arch = true;
    for (double s : halfWaves(rect.width())) {
        const double control = arch ? y0 - 4 * h / 7 : y0 + 4 * h / 7;
        path.quadTo(QPointF(x + s / 2, control), QPointF(x + s, y0));
        x += s;
        arch = !arch;
    }
    return path;
}

QPainterPath ChoiceWord::dottedPath(const QRectF& rect) {
    QPainterPath path(QPointF(rect.left(), rect.center().y()));
    path.lineTo(QPointF(rect.right(), rect.center().y()));
    return path;
}

void ChoiceWord::setState(const QString& value, const QStringList& options, bool squiggled) {
    // The old state is read here and in valueChanged and starts before the members are
    // overwritten; the choice of animation below depends on it.
    const bool first = !shown_;
    const bool valueChanged = value != value_;
    shown_ = true;
    if (options != options_) {
        options_ = options;
        menu_->clear();
        auto* group = new QActionGroup(menu_);
        group->setExclusive(true);
        for (const QString& option : options_) {
            QAction* action = menu_->addAction(option);
            action->setCheckable(true);
            group->addAction(action);
            // triggered comes from a user's pick and not from setChecked, so moving the check mark
            // below does not call choose_ again.
            connect(action, &QAction::triggered, this, [this, option] {
                if (choose_) choose_(option);
            });
        }
    }
    // Runs after the rebuild, since new actions start unchecked, and on every call, since a pick
    // checks its action at once even if the caller then keeps the old value.
    for (QAction* action : menu_->actions()) action->setChecked(action->text() == value);
    if (valueChanged) {
        value_ = value;
        setAccessibleName(label(word_, value_));
        updateGeometry();
    }
    const bool starts = squiggled && !squiggled_;
    squiggled_ = squiggled;
    if (first) {
        setDrawn(squiggled ? 1 : 0);
    } else if (!squiggled) {
        // A running animation has to stop first, or its next step would write a new share over the
        // 0.
        if (animation_) animation_->stop();
        // When none of these branches applies, the word was squiggled already with the same value,
        // and the wave goes on from where it is.
        setDrawn(0);
    } else if (starts || valueChanged) {
        setDrawn(0);
        drawIn();
    }
    update();
}

void ChoiceWord::drawIn() {
    if (animation_) animation_->stop();
    if (KitEnvironment::reducesMotion(this)) {
        setDrawn(1);
        return;
    }
    // DeleteWhenStopped lets the animation delete itself at its end or on stop(). animation_ is a
    // QPointer and turns null then, so the checks before stop() hold.
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(500);
    animation->setEasingCurve(drawCurve());
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setDrawn(v.toDouble()); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChoiceWord::setDrawn(double drawn) {
    drawn_ = drawn;
    update();
}

void ChoiceWord::openMenu() {
    // popup returns at once, with the menu open at the word's lower left corner; the pick arrives
    // later through the action's signal.
    menu_->popup(mapToGlobal(QPoint(0, height())));
    // The arrow keys start from the current choice.
    for (QAction* action : menu_->actions())
        if (action->isChecked()) menu_->setActiveAction(action);
}

QSize ChoiceWord::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(value_))),
                 static_cast<int>(std::ceil(metrics.height() + textPadding + room)));
}

QSize ChoiceWord::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    // Short enough to shorten in the middle, never wider than the whole value.
    const QSize whole = sizeHint();
    // Three ellipses wide is the least a long value may shrink to; a value shorter than that keeps
    // its own width.
    const int shortest = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")) * 3));
    return QSize(std::min(whole.width(), shortest), whole.height());
}

void ChoiceWord::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    update();
}

void ChoiceWord::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double width = this->width();
    const QString shown = metrics.elidedText(value_, Qt::ElideMiddle, width);
    painter.setFont(font());
    painter.setPen(KitEnvironment::color(this, VantelTheme::Token::ink));
    painter.drawText(QPointF(0, metrics.ascent()), shown);

    const double bottom = metrics.height() + textPadding;  // the label's bottom edge
    // The underline ends with the text as shown, so a shortened value gets a shorter line and a
    // wide widget does not stretch it.
    const double shownWidth = std::min(width, metrics.horizontalAdvance(shown));
    // The dots go as soon as the word is squiggled, even while drawn_ is still 0, so dots and wave
    // are not painted together.
    if (!squiggled_) {
        QPen dots(KitEnvironment::color(this, VantelTheme::Token::accent), 1.5, Qt::CustomDashLine,
                  Qt::RoundCap, Qt::MiterJoin);
        dots.setMiterLimit(10);
        dots.setDashPattern({0.01 / 1.5, 3 / 1.5});  // in pen widths: a round dot every 3 pixels
        painter.setPen(dots);
        painter.drawPath(dottedPath(QRectF(0, bottom - waveHeight / 2 - 0.75, shownWidth, 1.5)));
    }
    if (drawn_ > 0) {
        QPen wave(KitEnvironment::color(this, VantelTheme::Token::attentionInk), 1.8, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(wave);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            trimmedPath(squigglePath(QRectF(0, bottom - waveHeight + 1, shownWidth, waveHeight)), drawn_));
    }
    FocusRing::paint(painter, this, QRectF(rect()), 3);
}

}  // namespace vantel
