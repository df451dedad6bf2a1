// The flow chart view: its empty text, fills by node and contrast, tag sides and the one
// accessible element.
#include "Home/Views/Tracker/FlowChartView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Home/Views/Tracker/PageFixture.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

// Loads a small fixed flow into the fixture's model, then checks the chart drawn from it by
// reading pixels, comparing rectangles and querying the accessibility interface. Each test gets
// its view from chart(), which sizes and shows it, and then reads view->layout() for the node and
// ribbon positions. Those positions are in layout coordinates, so they are shifted by the padding
// before they are compared with painted pixels or tag rectangles.
class FlowChartViewTest : public PageTest {
protected:
    void SetUp() override {
        run(model->refresh());  // the built-in stages, for the names
        // Of the 4 applications that reached Applied, 2 go on to Interview and 1 to Rejected, so
        // one has no outgoing link. Of the 2 at Interview, 1 goes on to Offer.
        model->setLinks({{applied, interview, 2}, {applied, rejected, 1}, {interview, offer, 1}});
        model->setReached({{applied, 4}, {interview, 2}, {rejected, 1}, {offer, 1}});
    }
    std::unique_ptr<FlowChartView> chart(int width, int height, bool contrast = false) {
        auto view = std::make_unique<FlowChartView>(*model);
        KitEnvironment::setAppearance(view.get(), ThemeAppearance{false, contrast});
        view->resize(width, height);
        view->show();
        // The positions in the tests assume the requested size, so a minimum size that forced the
        // view larger would show up here first.
        EXPECT_EQ(view->size(), QSize(width, height));
        return view;
    }
    // Paints the whole widget into an image and reads one pixel. The point is in widget
    // coordinates, so layout points must go through onChart() first.
    QColor pixel(FlowChartView& view, QPointF at) {
        const QImage image = view.grab().toImage();
        return image.pixelColor(at.toPoint());
    }
    QPointF onChart(const QPointF& point) {
        return point + QPointF(FlowChartView::horizontalPadding, FlowChartView::verticalPadding);
    }

    const FlowNode applied = FlowNode::of(Stage::applied), interview = FlowNode::of(Stage::interview),
                   offer = FlowNode::of(Stage::offer), rejected = FlowNode::of(Stage::rejected);
};

TEST_F(FlowChartViewTest, EmptyTextForNoDataOrNoRoom) {
    struct Case {
        const char* name;
        int width, height;
        bool data;
        bool empty;
    };
    // The two size cases shrink one dimension each and keep the data, so each limit is tested
    // alone. The case without data must stay last: it clears the shared model and nothing fills it
    // again.
    for (const Case& c : std::vector<Case>{{"data and room", 900, 500, true, false},
                                           {"width 64", 64, 500, true, true},
                                           {"height 32", 900, 32, true, true},
                                           {"no data", 900, 500, false, true}}) {
        if (!c.data) {
            model->setLinks({});
            model->setReached({});
        }
        const auto view = chart(c.width, c.height);
        EXPECT_EQ(view->emptyText()->isHidden(), !c.empty) << c.name;
    }
}

TEST_F(FlowChartViewTest, FillsByNodeAndContrast) {
    for (const bool contrast : {false, true}) {
        const auto view = chart(900, 500, contrast);
        const FlowChartLayout layout = view->layout();
        for (const auto& node : layout.nodes()) {
            // The expected colour follows the view's own isClosedOut(), so the loop checks that
            // the painting agrees with that rule, not which nodes the rule names.
            const auto expected = FlowChartView::isClosedOut(node.node) ? VantelTheme::Token::inkSecondary
                                                                        : VantelTheme::Token::accent;
            EXPECT_EQ(pixel(*view, onChart(node.rect.center())).rgb(),
                      KitEnvironment::color(view.get(), expected).rgb())
                << node.title.toStdString() << contrast;
        }
        // Ribbon opacities: closed out weakest, offer strongest, stronger with contrast.
        const double into[] = {view->ribbonColor(rejected).alphaF(), view->ribbonColor(interview).alphaF(),
                               view->ribbonColor(offer).alphaF()};
        // The tolerance covers alpha rounded to 8 bits: 0.3 becomes 77/255, about 0.30196, which
        // is off by 0.00196.
        EXPECT_NEAR(into[0], contrast ? 0.45 : 0.22, 0.002);
        EXPECT_NEAR(into[1], contrast ? 0.55 : 0.3, 0.002);
        EXPECT_NEAR(into[2], contrast ? 0.8 : 0.6, 0.002);
        // A ribbon's middle is painted, lighter than its bar on the window background.
        const auto& ribbon = layout.ribbons().front();
        // Halfway across the gap between the two bars, at the mean height of the ribbon's two
        // ends.
        const QPointF middle((ribbon.source.right() + ribbon.target.left()) / 2,
                             (ribbon.source.center().y() + ribbon.target.center().y()) / 2);
        const QColor painted = pixel(*view, onChart(middle));
        EXPECT_NE(painted.rgb(), view->grab().toImage().pixelColor(2, 2).rgb());
    }
}

TEST_F(FlowChartViewTest, TagsOfTheLastColumnStandLeftOfTheirBars) {
    const auto view = chart(900, 500);
    const FlowChartLayout layout = view->layout();
    // The width inside the padding, which is the space node.rect is measured in.
    const double width = 900 - 2 * FlowChartView::horizontalPadding;
    for (const auto& node : layout.nodes()) {
        const QRectF tag = view->tagRect(node, width);
        const QRectF bar =
            node.rect.translated(FlowChartView::horizontalPadding, FlowChartView::verticalPadding);
        EXPECT_EQ(tag.top(), bar.top());
        // A bar that reaches the right edge, within 1 for rounding, has no room beside it, so its
        // tag stands 6 to the left. The test uses the unshifted rect because width leaves out the
        // padding too.
        if (node.rect.right() >= width - 1)
            EXPECT_DOUBLE_EQ(tag.right(), bar.left() - 6) << node.title.toStdString();
        else
            EXPECT_DOUBLE_EQ(tag.left(), bar.right() + 6) << node.title.toStdString();
    }
}

TEST_F(FlowChartViewTest, OneAccessibleElement) {
    const auto view = chart(900, 500);
    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Flow of applications"));
    EXPECT_EQ(element->text(QAccessible::Value), view->layout().accessibilitySummary());
    EXPECT_TRUE(element->text(QAccessible::Value).startsWith(QStringLiteral("Applied 4, Interview 2")));
    EXPECT_EQ(element->text(QAccessible::Description),
              QStringLiteral("The list and board show the same items."));
    // With no children exposed, the value text has to carry the chart's numbers by itself.
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->role(), QAccessible::Graphic);
    ASSERT_NE(element->textInterface(), nullptr);
    EXPECT_EQ(element->textInterface()->text(0, -1), element->text(QAccessible::Value));
}

}  // namespace
}  // namespace vantel::test
