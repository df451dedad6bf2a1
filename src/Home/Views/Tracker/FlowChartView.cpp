/*
 * Draws the flow as ribbons, bars and name tags, or shows a text when there is nothing to draw. No
 * chart is stored: painting, the check for an empty chart and the accessible summary each call
 * layout(), which computes it afresh from the model and the widget's size. Model changes and
 * resizes go through refreshState, which switches the text on or off and asks for a repaint. Bars
 * and ribbons are in chart coordinates, without the padding, while tagRect returns widget
 * coordinates.
 */
#include "Home/Views/Tracker/FlowChartView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"
#include "Tracker/InternshipsModel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr double tagGap = 6;

// The space inside the padding, never negative: 400 by 300 gives 336 by 268, and a width of 50
// gives 0.
QSizeF chartArea(const QWidget* widget) {
    return {std::max(widget->width() - 2.0 * FlowChartView::horizontalPadding, 0.0),
            std::max(widget->height() - 2.0 * FlowChartView::verticalPadding, 0.0)};
}

QFont tagTitleFont() {
    return VantelStyle::font(VantelStyle::TextStyle::callout, QFont::DemiBold);
}
QFont tagCountFont() {
    QFont font = VantelStyle::font(VantelStyle::TextStyle::callout);
    // Monospace is only a hint to font matching, so the count's width is measured in tagRect
    // rather than assumed.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// One element for the whole chart: its children are not exposed. The summary is also its
// read-only text, the form in which screen readers on this desktop read a value.
class FlowChartAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit FlowChartAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the interface type matters: with two base classes its address can differ
        // from that of the object, and the caller gets only a void pointer. Other types go to the
        // base class so its own interfaces stay reachable.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return QStringLiteral("Flow of applications");
            case QAccessible::Value:
                return summary();
            case QAccessible::Description:
                return FlowChartView::hint();
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Read-only text: no selection, no caret.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = summary();
        // A negative or too large end means the end of the text, which also keeps end at 0 or
        // more, as the clamp below requires. For ten characters, (4, -1) gives the last six, and
        // (8, 5) moves start to 5 and gives an empty string.
        if (end < 0 || end > all.size()) end = int(all.size());
        start = std::clamp(start, 0, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(summary().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }

private:
    QString summary() const {
        // The downcast relies on accessibleFactory, which creates this object only for the
        // FlowChartView class name.
        return static_cast<const FlowChartView*>(widget())->layout().accessibilitySummary();
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // The name includes the namespace because that is how the meta-object reports the class.
    // Returning null for anything else leaves the object to other factories.
    if (className == QLatin1String("vantel::FlowChartView") && object && object->isWidgetType())
        return new FlowChartAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

FlowChartView::FlowChartView(InternshipsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // A function-local static runs its initializer once, so the first view built installs the
    // factory and later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(
        QStringLiteral("The flow of your applications appears here once Vantel has sorted a few."), this);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
    empty_->setPalette(palette);
    layout->addWidget(empty_, 1, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The three signals must share one signature, or the list would have no single pointer type to
    // deduce.
    for (auto signal : {&InternshipsModel::linksChanged, &InternshipsModel::reachedChanged,
                        &InternshipsModel::stagesChanged})
        connect(&model_, signal, this, &FlowChartView::refreshState);
    refreshState();
}

bool FlowChartView::isClosedOut(const FlowNode& node) {
    // A node without a stage stands for no reply, as the naming in layout() shows. It is tested
    // first because the comparison dereferences the stage.
    return !node.stage || *node.stage == StageRef::builtin(ApplicationStage::rejected);
}

QString FlowChartView::hint() {
    return QStringLiteral("The list and board show the same items.");
}

// Hides QWidget::layout(): within this class a plain layout() call computes the chart, and the box
// layout that holds the empty text is not what it returns.
FlowChartLayout FlowChartView::layout() const {
    const InternshipsModel& model = model_;
    return FlowChartLayout(
        model.links(), model.reached(),
        [&model](const FlowNode& node) {
            return model.stageName(node.stage ? DisplayStage::of(*node.stage) : DisplayStage::noReply());
        },
        chartArea(this));
}

QColor FlowChartView::ribbonColor(const FlowNode& to) const {
    // A ribbon takes its colour from where it leads. Increased contrast raises the strength in
    // each case, for example from 0.22 to 0.45 for closed-out targets.
    const bool strong = KitEnvironment::appearance(this).increasedContrast;
    if (isClosedOut(to))
        return KitEnvironment::color(this, VantelTheme::Token::inkSecondary, strong ? 0.45 : 0.22);
    if (to == FlowNode::of(ApplicationStage::offer))
        return KitEnvironment::color(this, VantelTheme::Token::accent, strong ? 0.8 : 0.6);
    return KitEnvironment::color(this, VantelTheme::Token::accent, strong ? 0.55 : 0.3);
}

QColor FlowChartView::barColor(const FlowNode& node) const {
    return KitEnvironment::color(
        this, isClosedOut(node) ? VantelTheme::Token::inkSecondary : VantelTheme::Token::accent);
}

QRectF FlowChartView::tagRect(const FlowChartLayout::Node& node, double chartWidth) const {
    const QFontMetricsF title(tagTitleFont()), count(tagCountFont());
    // The 4 separates title and count, and the 8 is a margin of 4 on each side: a title of 50 and
    // a count of 14 give 76. paintEvent places the text by the same figures, so change both
    // together.
    const double width =
        title.horizontalAdvance(node.title) + 4 + count.horizontalAdvance(QString::number(node.count)) + 8;
    const double height = std::max(title.height(), count.height()) + 4;
    // Tags sit to the right of their bar, except in the last column, where they would run out of
    // the chart and go to the left instead. The slack of 1 absorbs rounding in the bar's right
    // edge.
    const bool lastColumn = node.rect.right() >= chartWidth - 1;
    const double x = lastColumn ? node.rect.left() - tagGap - width : node.rect.right() + tagGap;
    return QRectF(x + horizontalPadding, node.rect.top() + verticalPadding, width, height);
}

void FlowChartView::refreshState() {
    // Lines at most 280 wide, narrower in a narrower view.
    empty_->setFixedWidth(std::max(std::min(280, width()), 1));
    // The same condition makes paintEvent return early, so the text and the chart do not appear
    // together.
    empty_->setVisible(layout().nodes().empty());
    update();
}

void FlowChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshState();
}

void FlowChartView::paintEvent(QPaintEvent*) {
    const FlowChartLayout chart = layout();
    if (chart.nodes().empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // Shifts chart coordinates by the padding for ribbons and bars only. It is undone before the
    // tags, since tagRect has already added the padding.
    painter.translate(horizontalPadding, verticalPadding);
    for (const FlowChartLayout::Ribbon& ribbon : chart.ribbons()) {
        const QRectF& s = ribbon.source;
        const QRectF& t = ribbon.target;
        // Both control points of each edge lie halfway between the bars, at the height of the
        // nearer end, so the ribbon leaves and arrives level: from 10 to 110 they are at 60.
        const double m = (s.right() + t.left()) / 2;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.moveTo(s.right(), s.top());
        path.cubicTo(m, s.top(), m, t.top(), t.left(), t.top());
        path.lineTo(t.left(), t.bottom());
        path.cubicTo(m, t.bottom(), m, s.bottom(), s.right(), s.bottom());
        path.closeSubpath();
        painter.fillPath(path, ribbonColor(ribbon.to));
    }
    for (const FlowChartLayout::Node& node : chart.nodes()) {
        QPainterPath bar;
        bar.addRoundedRect(node.rect, 4, 4);
        painter.fillPath(bar, barColor(node.node));
    }
    painter.restore();
    const double chartWidth = chartArea(this).width();
    const QColor ink = KitEnvironment::color(this, VantelTheme::Token::ink);
    const QColor secondary = KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
    const QColor back = KitEnvironment::color(this, VantelTheme::Token::window, 0.9);
    const QFont titleFont = tagTitleFont(), countFont = tagCountFont();
    const QFontMetricsF titleMetrics(titleFont);
    // Tags get a pass of their own after all bars and ribbons, so neither can cover a name.
    for (const FlowChartLayout::Node& node : chart.nodes()) {
        const QRectF tag = tagRect(node, chartWidth);
        QPainterPath shape;
        shape.addRoundedRect(tag, 4, 4);
        painter.fillPath(shape, back);
        const QRectF inner = tag.adjusted(4, 2, -4, -2);
        painter.setFont(titleFont);
        painter.setPen(ink);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, node.title);
        painter.setFont(countFont);
        painter.setPen(secondary);
        // The count starts after the title and the gap of 4: with a title of 50 in an inner width
        // of 68, it begins at 54 and has 14 left.
        painter.drawText(inner.adjusted(titleMetrics.horizontalAdvance(node.title) + 4, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(node.count));
    }
}

}  // namespace vantel
