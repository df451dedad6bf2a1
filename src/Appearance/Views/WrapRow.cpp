/*
 * Measures and places children by turning their size hints into lines with WrapLines::lines.
 * sizeFor and placements go through that same computation with the same sizes, so the height
 * reported for a width agrees with the frames later set at that width. Margins stay outside it:
 * the size methods add them to the result, and setGeometry passes on the rectangle inside them.
 */
#include "Appearance/Views/WrapRow.h"

#include "Appearance/Views/WrapLines.h"

#include <QWidget>

#include <algorithm>

namespace vantel {

WrapRow::WrapRow(int spacing, int lineSpacing, QWidget* parent)
    : WrapRow(spacing, lineSpacing, Rules{}, parent) {}

WrapRow::WrapRow(int spacing, int lineSpacing, Rules rules, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing), rules_(rules) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass, so they are deleted here; takeAt(0) returns null once
// the list is empty, which ends the loop.
WrapRow::~WrapRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapRow::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* WrapRow::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapRow::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// Keeps child order, so an index into this list also fits the sizes and frames worked out from it.
std::vector<QLayoutItem*> WrapRow::visibleItems() const {
    std::vector<QLayoutItem*> visible;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) visible.push_back(item);
    return visible;
}

std::vector<QSize> WrapRow::idealSizes(const std::vector<QLayoutItem*>& items) {
    std::vector<QSize> sizes;
    sizes.reserve(items.size());
    // An invalid hint of (-1, -1) becomes (0, 0), so it cannot shorten a line.
    for (QLayoutItem* item : items) sizes.push_back(item->sizeHint().expandedTo(QSize(0, 0)));
    return sizes;
}

QSize WrapRow::sizeFor(std::optional<int> width) const {
    const auto lines = WrapLines::lines(idealSizes(visibleItems()), spacing_, width);
    if (lines.empty()) return {0, 0};
    int widest = 0;
    // Gaps lie only between lines: three lines with a spacing of 6 start from 12.
    int height = lineSpacing_ * (static_cast<int>(lines.size()) - 1);
    for (const auto& line : lines) {
        widest = std::max(widest, line.width);
        height += line.height;
    }
    // A lone child 120 wide in an offered 100 is reported as 100, though placements still gives it
    // 120.
    if (width && rules_.limitsWidthToOffered) widest = std::min(widest, *width);
    return {widest, height};
}

std::vector<QRect> WrapRow::placements(const QRect& bounds) const {
    const auto sizes = idealSizes(visibleItems());
    std::vector<QRect> frames(sizes.size());
    int y = bounds.top();
    for (const auto& line : WrapLines::lines(sizes, spacing_, bounds.width())) {
        int x = bounds.left();
        for (int index : line.indices) {
            const QSize size = sizes[static_cast<size_t>(index)];
            const int offset = rules_.centresOnLine ? (line.height - size.height()) / 2 : 0;
            frames[static_cast<size_t>(index)] = QRect(QPoint(x, y + offset), size);
            x += size.width() + spacing_;
        }
        y += line.height + lineSpacing_;
    }
    return frames;
}

int WrapRow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins wider than the offered width leave 0, not a negative width.
    return sizeFor(std::max(0, width - m.left() - m.right())).height() + m.top() + m.bottom();
}

QSize WrapRow::sizeHint() const {
    const QMargins m = contentsMargins();
    return sizeFor(std::nullopt) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Never narrower than the widest child, so a chip is never cut.
QSize WrapRow::minimumSize() const {
    QSize widest(0, 0);
    for (const QSize& size : idealSizes(visibleItems())) widest = widest.expandedTo(size);
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto visible = visibleItems();
    const auto frames = placements(contentsRect());
    for (size_t i = 0; i < visible.size(); ++i) visible[i]->setGeometry(frames[i]);
}

}  // namespace vantel
