/*
 * Builds a row of painted buttons that touch each other and so read as one rounded bar.
 * setOptions() creates the segments, and setCurrent() stores the index and tells each segment
 * whether it is the chosen one. A click goes through setCurrent() first and then emits chosen(),
 * while a call from outside changes the display without the signal.
 */
#include "Appearance/Settings/SettingsSegmented.h"

#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantel {

namespace {

class Segment : public QAbstractButton {
public:
    Segment(const QString& text, bool first, bool last, QWidget* parent)
        : QAbstractButton(parent), first_(first), last_(last) {
        setText(text);
        setAccessibleName(text);
        setFocusPolicy(Qt::StrongFocus);
        setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    }
    // Leaves 11 on either side of the centred text: a label 40 wide gives a segment 62 wide.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 22, 24}; }

    // A plain button, so a screen reader's press chooses it; the choice is told in the description.
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen) {
        chosen_ = chosen;
        setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        using VantelTheme::Token;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.45);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        const double radius = 6;
        // An inner side is pushed out by the radius so that its round corners fall outside the
        // clip and the edge looks straight. A middle segment 60 wide gets a shape from -5.5 to
        // 65.5; the first and last keep their outer corners.
        shape.addRoundedRect(r.adjusted(first_ ? 0 : -radius, 0, last_ ? 0 : radius, 0), radius, radius);
        p.setClipRect(rect());
        p.fillPath(shape, chosen_ ? KitEnvironment::color(this, Token::accentFill)
                                  : KitEnvironment::color(this, Token::surface));
        p.setPen(QPen(KitEnvironment::color(this, Token::hairline), 1));
        p.drawPath(shape);
        // The clip cuts off the outline on inner sides, so each segment but the first draws the
        // line between itself and its left neighbour.
        if (!first_) p.drawLine(r.topLeft(), r.bottomLeft());
        FocusRing::paint(p, this, QRectF(r).adjusted(1, 1, -1, -1), 4);
        p.setPen(chosen_ ? QColor(Qt::white) : KitEnvironment::color(this, Token::ink));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool first_;
    bool last_;
    bool chosen_ = false;
};

}  // namespace

SettingsSegmented::SettingsSegmented(const QString& title, const QStringList& options, int current,
                                     QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setOptions(options, current);
}

void SettingsSegmented::setOptions(const QStringList& options, int current) {
    // With the same options the buttons stay, and keyboard focus with them; only the choice is
    // updated.
    if (options == options_) {
        setCurrent(current);
        return;
    }
    options_ = options;
    // Deleting a child widget also removes it from the layout, so just the list is left to clear.
    for (QAbstractButton* segment : segments_) delete segment;
    segments_.clear();
    for (int i = 0; i < options.size(); ++i) {
        auto* segment = new Segment(options[i], i == 0, i == options.size() - 1, this);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // Set before the signal, so a handler that reads current() gets the new index.
            // Clicking the segment already chosen emits chosen() again.
            setCurrent(i);
            Q_EMIT chosen(i);
        });
        layout()->addWidget(segment);
        segments_.push_back(segment);
    }
    current_ = -1;
    setCurrent(current);
}

void SettingsSegmented::setCurrent(int index) {
    // The index is stored unchecked: with three options, -1 or 3 leaves no segment chosen, and
    // current() still returns it.
    current_ = index;
    for (int i = 0; i < int(segments_.size()); ++i)
        static_cast<Segment*>(segments_[i])->setChosen(i == index);
}

QAbstractButton* SettingsSegmented::segment(int index) const {
    return index >= 0 && index < int(segments_.size()) ? segments_[index] : nullptr;
}

}  // namespace vantel
