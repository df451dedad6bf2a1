/*
 * Checks a layout that sets children in a row and wraps them onto further lines, first by its
 * measured size and computed positions, then by real geometry. A table of cases covers the
 * arithmetic, and a second test covers hidden children and an offset rectangle.
 */
#include "Appearance/Views/WrapRow.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

using namespace vantel;

namespace {

class Box : public QWidget {
public:
    explicit Box(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// The host is declared before the layout because the constructor passes it on as the parent. It
// then owns the layout and the boxes added to it, so the raw pointers need no delete.
struct Row {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    WrapRow* layout;
    Row(int spacing, int lineSpacing, const std::vector<QSize>& sizes)
        : layout(new WrapRow(spacing, lineSpacing, host.get())) {
        for (QSize size : sizes) layout->addWidget(new Box(size));
    }
};

struct WrapCase {
    const char* name;
    std::vector<QSize> sizes;
    std::optional<int> width;
    QSize expected;
    std::vector<QPoint> origins;  // placed in a box of `width` (or the unbounded size) wide
};

}  // namespace

TEST(WrapRowTest, BreaksLinesSizesAndCentresAsTheRowPromises) {
    const std::vector<WrapCase> cases{
        {"no children", {}, 100, {0, 0}, {}},
        {"no width: one line", {{40, 20}, {30, 16}}, std::nullopt, {78, 20}, {{0, 0}, {48, 2}}},
        {"exact fit stays", {{40, 20}, {52, 20}}, 100, {100, 20}, {{0, 0}, {48, 0}}},
        {"too wide: alone, width capped", {{30, 10}, {150, 20}}, 100, {100, 34}, {{0, 0}, {0, 14}}},
        {"width 0: a line each", {{10, 20}, {10, 16}, {10, 20}}, 0, {0, 64}, {{0, 0}, {0, 24}, {0, 44}}},
        {"short child centred", {{20, 20}, {20, 40}}, 100, {48, 40}, {{0, 10}, {28, 0}}},
    };
    // With spacing 8 and line spacing 4, 40 + 8 + 52 is exactly 100 and stays on one line. The 150
    // wide child gets its own line, at a height of 10 + 4 + 20 = 34. A 20 high child on a 40 high
    // line starts at (40 - 20) / 2 = 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row row(8, 4, c.sizes);
        EXPECT_EQ(row.layout->sizeFor(c.width), c.expected);
        const int boundsWidth = c.width.value_or(row.layout->sizeFor(std::nullopt).width());
        const auto frames = row.layout->placements(QRect(0, 0, boundsWidth, 500));
        ASSERT_EQ(frames.size(), c.origins.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].topLeft(), c.origins[i]) << "child " << i;
            EXPECT_EQ(frames[i].size(), c.sizes[i]) << "child " << i << " is never squeezed";
        }
    }
}

TEST(WrapRowTest, PlacesInsideItsGeometryAndSkipsHiddenChildren) {
    Row row(8, 4, {{40, 20}, {40, 20}, {40, 20}});
    row.host->layout()->itemAt(1)->widget()->hide();
    // 40 + 8 + 40: the hidden child takes neither its width nor a gap.
    EXPECT_EQ(row.layout->sizeFor(std::nullopt), QSize(88, 20));
    EXPECT_TRUE(row.layout->hasHeightForWidth());
    EXPECT_EQ(row.layout->heightForWidth(60), 44);
    row.layout->setGeometry(QRect(5, 7, 60, 44));
    // The second visible child does not fit in 60, so it wraps to y = 7 + 20 + 4 = 31. Its index
    // is still 2, since the hidden item keeps its place in the layout.
    EXPECT_EQ(row.layout->itemAt(2)->widget()->geometry(), QRect(5, 31, 40, 20));
}
