/*
 * Breaks a row of measured boxes greedily into lines that each share a baseline. measured() turns
 * the layout items into sizes and baselines for a width, lines() deals them out, and then
 * measure() sums the heights or setGeometry() hands out rectangles. Both ends take the same steps,
 * so for the same width the height promised rests on the same breaks as the placement. items_ and
 * gaps_ run in parallel and must change together.
 */
#include "Setup/Views/SentenceFlow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantel {

namespace {

// Starts again from zero, since a running maximum cannot be lowered when the item that set it
// leaves the line.
void recompute(SentenceFlow::Line& line) {
    line.ascent = line.descent = 0;
    for (const auto& item : line.items) {
        line.ascent = std::max(line.ascent, item.baseline);
        line.descent = std::max(line.descent, item.size.height() - item.baseline);
    }
}

}  // namespace

// x is the right edge of the current line. With width 100 and space 8, items of 60 and 30 (with a
// gap) end at 98 and fit; a gapless 5 would end at 103, so the 30 moves down with it and the new
// line ends at 35.
std::vector<SentenceFlow::Line> SentenceFlow::lines(double width, const std::vector<Item>& items,
                                                    double space) {
    std::vector<Line> result(1);
    double x = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        Line* line = &result.back();
        double lead = item.gap && !line->items.empty() ? space : 0;
        if (!line->items.empty() && x + lead + item.size.width() > width + 0.5) {
            if (item.gap || line->items.size() < 2) {
                result.emplace_back();
                x = 0;
            } else {
                // A word that clings to the one before it takes that one along.
                Line::Placed carried = line->items.back();
                line->items.pop_back();
                // Has to happen before emplace_back(), which may move the lines in memory and
                // leave this pointer dangling.
                recompute(*line);
                result.emplace_back();
                carried.x = 0;
                result.back().items.push_back(carried);
                recompute(result.back());
                x = carried.size.width();
            }
            // Fetched again because the lines may have moved. The lead is worked out anew too, as
            // an item that opens a line gets no space before it.
            line = &result.back();
            lead = item.gap && !line->items.empty() ? space : 0;
        }
        line->items.push_back({static_cast<int>(i), x + lead, item.size, item.baseline});
        line->ascent = std::max(line->ascent, item.baseline);
        line->descent = std::max(line->descent, item.size.height() - item.baseline);
        x += lead + item.size.width();
    }
    return result;
}

QSizeF SentenceFlow::measure(const std::vector<Line>& lines, double width, double lineGap) {
    double height = 0;
    double widest = 0;
    for (const Line& line : lines) {
        height += line.ascent + line.descent;
        widest = std::max(widest, line.width());
    }
    // Gaps stand only between lines, so three lines get two. The test keeps size() - 1 from
    // wrapping round to a huge unsigned number.
    if (!lines.empty()) height += lineGap * static_cast<double>(lines.size() - 1);
    return {std::isfinite(width) ? width : widest, height};
}

SentenceFlow::SentenceFlow(double space, double lineGap, QWidget* parent)
    : QLayout(parent), space_(space), lineGap_(lineGap) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items only; a QWidgetItem does not own its widget, which stays with its
// parent.
SentenceFlow::~SentenceFlow() {
    for (QLayoutItem* item : items_) delete item;
}

void SentenceFlow::addWidget(QWidget* widget, bool gap) {
    addChildWidget(widget);
    items_.push_back(new QWidgetItem(widget));
    gaps_.push_back(gap);
    invalidate();
}

// Items that come in through the QLayout interface get no gap, but still need an entry because
// measured() reads gaps_ at the same index.
void SentenceFlow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    gaps_.push_back(false);
}

QLayoutItem* SentenceFlow::itemAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

// The caller takes over the item. Null past the end is what stops a loop that keeps taking index
// 0.
QLayoutItem* SentenceFlow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    gaps_.erase(gaps_.begin() + index);
    return item;
}

std::vector<SentenceFlow::Item> SentenceFlow::measured(double width) const {
    std::vector<Item> result;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_[i];
        QSize size = item->sizeHint();
        // A word that can shorten itself (a choice word) takes the line's width at most.
        if (std::isfinite(width) && size.width() > width)
            size.setWidth(std::max(item->minimumSize().width(), static_cast<int>(width)));
        // An item without a widget stands with its bottom edge on the baseline.
        double baseline = size.height();
        if (const QWidget* widget = item->widget()) {
            const QVariant stored = widget->property(baselineProperty);
            baseline = stored.isValid() ? stored.toDouble()
                                        : widget->contentsMargins().top() + widget->fontMetrics().ascent();
        }
        result.push_back({QSizeF(size), baseline, gaps_[i]});
    }
    return result;
}

QSize SentenceFlow::sizeHint() const {
    const double infinite = std::numeric_limits<double>::infinity();
    return measure(lines(infinite, measured(infinite), space_), infinite, lineGap_).toSize();
}

// As narrow as the widest item's minimum, and as tall as the lines become at that width.
QSize SentenceFlow::minimumSize() const {
    int widest = 0;
    for (QLayoutItem* item : items_) widest = std::max(widest, item->minimumSize().width());
    return {widest, heightForWidth(widest)};
}

static int heightOf(const QSizeF& size) {
    return static_cast<int>(std::ceil(size.height()));
}

int SentenceFlow::heightForWidth(int width) const {
    const double w = width;
    return heightOf(measure(lines(w, measured(w), space_), w, lineGap_));
}

void SentenceFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const double width = rect.width();
    const std::vector<Line> placed = lines(width, measured(width), space_);
    double y = rect.top();
    for (const Line& line : placed) {
        for (const Line::Placed& item : line.items) {
            // In a line with ascent 30, an item whose baseline is at 24 starts 6 below the line's
            // top, so the baselines meet.
            const QPointF at(rect.left() + item.x, y + line.ascent - item.baseline);
            items_[static_cast<std::size_t>(item.index)]->setGeometry(
                QRect(at.toPoint(), item.size.toSize()));
        }
        y += line.ascent + line.descent + lineGap_;
    }
}

}  // namespace vantel
