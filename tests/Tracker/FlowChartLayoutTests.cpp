// The flow chart's bars, ribbons and spoken summary.
#include "Tracker/FlowChartLayout.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

// Checks how links and reached counts become positioned bars, ribbons and one summary text. Each
// test builds a chart through layout(), which supplies nameOf for the labels, and then reads the
// finished nodes and ribbons. Unless the chart is narrower, bars are 10 wide and the columns
// spread evenly from x 0 to the width less 10. All bars share one scale, set by the fullest column
// once its 12 point gaps and 4 points per bar are taken off the height.
const FlowNode applied = FlowNode::of(Stage::applied), interview = FlowNode::of(Stage::interview),
               offer = FlowNode::of(Stage::offer), rejected = FlowNode::of(Stage::rejected),
               saved = FlowNode::of(Stage::saved), noReply = FlowNode::noReply();

// QUuid::fromString gives a null id for malformed text, so two mistyped ids would become the same
// node. Keep the ids below well formed and distinct.
FlowNode custom(const char* id) {
    return FlowNode::of(StageRef::custom(QUuid::fromString(QLatin1String(id))));
}
// Zeta has the lower id and Alpha the earlier name, so sorting by id instead of by name would show
// up as a wrong order.
const FlowNode zeta = custom("{00000000-0000-4000-8000-000000000001}");
const FlowNode alpha = custom("{00000000-0000-4000-8000-000000000002}");
// The two twins share a name and differ only in the last digit of the id, which leaves the id as
// the tie-breaker.
const FlowNode twinLow = custom("{00000000-0000-4000-8000-00000000000A}");
const FlowNode twinHigh = custom("{00000000-0000-4000-8000-00000000000B}");

// The order of the checks matters: a node without a stage has to return before the last line
// dereferences it, and a custom stage has no built-in stage to name. A new custom node in these
// tests needs its own line here.
QString nameOf(const FlowNode& node) {
    if (node == zeta) return QStringLiteral("Zeta");
    if (node == alpha) return QStringLiteral("Alpha");
    if (node == twinLow || node == twinHigh) return QStringLiteral("Twin");
    if (!node.stage) return QStringLiteral("No reply");
    return defaultStageName(*node.stage->builtinStage());
}

FlowChartLayout layout(const std::vector<FlowLink>& links, const QHash<FlowNode, int>& reached, QSizeF size) {
    return FlowChartLayout(links, reached, nameOf, size);
}

// Flattens the chart to its node sequence, which runs column by column from the left and from top
// to bottom within a column.
std::vector<FlowNode> order(const FlowChartLayout& chart) {
    std::vector<FlowNode> result;
    for (const auto& node : chart.nodes()) result.push_back(node.node);
    return result;
}

TEST(FlowChartLayoutTest, WorkedExample) {
    const FlowChartLayout chart = layout({{applied, interview, 2}, {applied, rejected, 1}},
                                         {{applied, 4}, {interview, 2}, {rejected, 1}}, QSizeF(300, 200));
    // Applied fills its column alone, so the scale is (200 - 4) / 4 = 49 per application: heights
    // 4 * 49 = 196, 2 * 49 = 98 and 49. Three columns put the bars at 0, 290 / 2 = 145 and 290.
    const std::vector<FlowChartLayout::Node> nodes{
        {applied, QStringLiteral("Applied"), 4, QRectF(0, 0, 10, 196)},
        {interview, QStringLiteral("Interview"), 2, QRectF(145, 0, 10, 98)},
        {rejected, QStringLiteral("Rejected"), 1, QRectF(290, 0, 10, 49)},
    };
    // Slices leaving one bar stack without gaps, so the second starts at 98 where the first ends.
    // They cover 147 of applied's 196; the rest stands for the one application that has not moved
    // on.
    const std::vector<FlowChartLayout::Ribbon> ribbons{
        {applied, interview, 2, QRectF(0, 0, 10, 98), QRectF(145, 0, 10, 98)},
        {applied, rejected, 1, QRectF(0, 98, 10, 49), QRectF(290, 0, 10, 49)},
    };
    EXPECT_EQ(chart.nodes(), nodes);
    EXPECT_EQ(chart.ribbons(), ribbons);
    EXPECT_EQ(
        chart.accessibilitySummary(),
        QStringLiteral("Applied 4, Interview 2, Rejected 1, Applied to Interview 2, Applied to Rejected 1"));
}

TEST(FlowChartLayoutTest, EmptyLayouts) {
    // The two size cases use a link that would otherwise draw something, so only the size can be
    // what empties the chart.
    const std::vector<FlowLink> links{{applied, interview, 1}};
    struct Case {
        const char* name;
        std::vector<FlowLink> links;
        QHash<FlowNode, int> reached;
        QSizeF size;
    };
    // Negative counts are treated like zero: the link of -2 yields neither a ribbon nor a bar for
    // offer.
    const std::vector<Case> cases{
        {"no input", {}, {}, QSizeF(300, 200)},
        {"zero width", links, {}, QSizeF(0, 200)},
        {"negative height", links, {}, QSizeF(300, -1)},
        {"only zero counts",
         {{applied, interview, 0}, {applied, offer, -2}},
         {{applied, 0}},
         QSizeF(300, 200)},
    };
    for (const Case& c : cases) {
        const FlowChartLayout chart = layout(c.links, c.reached, c.size);
        EXPECT_TRUE(chart.nodes().empty()) << c.name;
        EXPECT_TRUE(chart.ribbons().empty()) << c.name;
        EXPECT_EQ(chart.accessibilitySummary(), QString()) << c.name;
    }
}

// A bar's count is the largest of its reached number, its incoming sum and its outgoing sum. Offer
// has no reached entry and still counts 3 from its incoming link, while saved, with 0 and no
// links, is dropped.
TEST(FlowChartLayoutTest, CountsTakeTheLargestTotalAndDropEmptyLinks) {
    // Applied reached 1 but sends 3; interview only ends a link of count 0, so it is no node.
    const FlowChartLayout chart =
        layout({{applied, offer, 3}, {applied, interview, 0}}, {{applied, 1}, {saved, 0}}, QSizeF(300, 200));
    EXPECT_EQ(order(chart), (std::vector<FlowNode>{applied, offer}));
    EXPECT_EQ(chart.nodes()[0].count, 3);
    EXPECT_EQ(chart.nodes()[1].count, 3);
    // An assertion on the size matters as much as the nodes here: the link of count 0 must not
    // leave a ribbon of no height behind.
    ASSERT_EQ(chart.ribbons().size(), 1u);
}

TEST(FlowChartLayoutTest, ColumnsAndStacking) {
    struct Case {
        const char* name;
        QHash<FlowNode, int> reached;
        std::vector<FlowNode> order;
        std::vector<double> xs;
    };
    // Only columns that hold a node take up room. Four of them are 290 / 3 apart, and a chart with
    // a single column starts at x 0. The reached hashes have no order of their own, so the
    // expected order comes from the layout alone.
    const std::vector<Case> cases{
        {"outcomes stack under offer",
         {{applied, 1}, {offer, 1}, {rejected, 1}, {noReply, 1}},
         {applied, offer, rejected, noReply},
         {0, 290, 290, 290}},
        {"without offer the outcomes form a new last column",
         {{applied, 1}, {noReply, 1}, {rejected, 1}},
         {applied, rejected, noReply},
         {0, 290, 290}},
        {"only outcomes: one column at x 0", {{noReply, 1}, {rejected, 1}}, {rejected, noReply}, {0, 0}},
        {"custom stages by name between interview and offer",
         {{offer, 1}, {zeta, 1}, {interview, 1}, {alpha, 1}},
         {interview, alpha, zeta, offer},
         {0, 290.0 / 3, 2 * 290.0 / 3, 290}},
        {"custom stages of one name by stage id",
         {{twinHigh, 1}, {twinLow, 1}},
         {twinLow, twinHigh},
         {0, 290}},
    };
    for (const Case& c : cases) {
        const FlowChartLayout chart = layout({}, c.reached, QSizeF(300, 200));
        EXPECT_EQ(order(chart), c.order) << c.name;
        // Vectors of doubles are compared exactly, so the expected positions must round the same
        // way as the layout's own arithmetic.
        std::vector<double> xs;
        for (const auto& node : chart.nodes()) xs.push_back(node.rect.x());
        EXPECT_EQ(xs, c.xs) << c.name;
    }
    // The terminal column from the top: offer, rejected, no reply, 12 points apart.
    const FlowChartLayout stacked = layout({}, {{offer, 2}, {rejected, 1}, {noReply, 1}}, QSizeF(300, 200));
    ASSERT_EQ(stacked.nodes().size(), 3u);
    // 24 is the two gaps of 12 and the other 12 is 4 for each of three bars, which gives 164 / 4 =
    // 41. The bars are then 82, 41 and 41 high and start at 0, 94 and 147.
    const double scale = (200.0 - 24 - 12) / 4;
    EXPECT_EQ(stacked.nodes()[0].rect, QRectF(0, 0, 10, 2 * scale));
    EXPECT_EQ(stacked.nodes()[1].rect, QRectF(0, 2 * scale + 12, 10, scale));
    EXPECT_EQ(stacked.nodes()[2].rect, QRectF(0, 3 * scale + 24, 10, scale));
}

TEST(FlowChartLayoutTest, SmallSharesTinyChartsAndNarrowWidths) {
    // A thin share is drawn 4 high; a lone node never exceeds the height.
    const FlowChartLayout thin = layout({}, {{applied, 1000}, {offer, 1}}, QSizeF(300, 100));
    // The scale is (100 - 4) / 1000 = 0.096, so offer's true height of 0.096 is raised to the
    // minimum of 4.
    EXPECT_EQ(thin.nodes()[1].rect.height(), 4);
    // Here the minimum of 4 gives way to the chart's height of 3.
    EXPECT_EQ(layout({}, {{applied, 1}}, QSizeF(300, 3)).nodes()[0].rect, QRectF(0, 0, 10, 3));
    // Too low for a column of three: the scale is 0 and the bars pile up at the bottom.
    const FlowChartLayout piled = layout({}, {{offer, 1}, {rejected, 1}, {noReply, 1}}, QSizeF(300, 20));
    std::vector<double> ys;
    for (const auto& node : piled.nodes()) {
        ys.push_back(node.rect.y());
        EXPECT_EQ(node.rect.height(), 4);
        EXPECT_LE(node.rect.bottom(), 20);
    }
    EXPECT_EQ(ys, (std::vector<double>{0, 16, 16}));
    // Narrower than a bar: bars as wide as the chart, all at x 0.
    const FlowChartLayout narrow = layout({{applied, interview, 1}}, {}, QSizeF(6, 100));
    for (const auto& node : narrow.nodes()) EXPECT_EQ(node.rect, QRectF(0, 0, 6, node.rect.height()));
}

// The links are passed in a different order from the expected ribbons, which follow the position
// of the source bar and then of the target bar. The order of the input must not matter.
TEST(FlowChartLayoutTest, RibbonSlicesFollowRibbonOrder) {
    // Offer to rejected stays in the terminal column and still gets both slices.
    const FlowChartLayout chart = layout({{offer, rejected, 1}, {applied, offer, 2}, {applied, rejected, 1}},
                                         {{applied, 3}}, QSizeF(300, 200));
    ASSERT_EQ(chart.ribbons().size(), 3u);
    EXPECT_EQ(chart.ribbons()[0].to, offer);
    EXPECT_EQ(chart.ribbons()[1].to, rejected);
    const auto& within = chart.ribbons()[2];
    EXPECT_EQ(within.from, offer);
    EXPECT_EQ(within.to, rejected);
    // Both ends lie in the last column, so source and target share x 290 and differ only in
    // height.
    EXPECT_EQ(within.source.x(), 290);
    EXPECT_EQ(within.target.x(), 290);
    // Rejected is entered first by the ribbon leaving higher up: offer's slice at the top
    // of the terminal column, above applied's second slice.
    const auto& fromApplied = chart.ribbons()[1];
    const QRectF rejectedBar = chart.nodes()[2].rect;
    // The terminal column sets the scale: (200 - 12 - 8) / 4 = 45. Offer's slice leaves at 0 and
    // applied's second slice at 2 * 45 = 90, so in rejected's bar, which starts at 102, offer
    // enters at 102 and applied at 147.
    EXPECT_LT(within.source.top(), fromApplied.source.top());
    EXPECT_EQ(within.target.top(), rejectedBar.top());
    EXPECT_EQ(fromApplied.target.top(), rejectedBar.top() + within.target.height());
    for (const auto& ribbon : chart.ribbons()) {
        for (const auto& bar : chart.nodes()) {
            if (bar.node == ribbon.from) {
                // Slice edges are sums of scaled heights, so the tolerance absorbs rounding when
                // the last slice ends exactly at the bar's edge.
                EXPECT_LE(ribbon.source.bottom(), bar.rect.bottom() + 1e-9);
            }
            if (bar.node == ribbon.to) {
                EXPECT_LE(ribbon.target.bottom(), bar.rect.bottom() + 1e-9);
            }
        }
    }
}

}  // namespace
}  // namespace vantel::test
