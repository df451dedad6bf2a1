#include "App/Shell/WindowGeometry.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {
const QRectF mainScreen(0, 25, 1440, 875);  // visible frame below a 25-point bar
const QRectF rightScreen(1440, 0, 1920, 1080);
}  // namespace

TEST(WindowGeometry, CorrectedLeavesAVisibleFittingFrameAlone) {
    EXPECT_EQ(WindowGeometry::corrected(QRectF(100, 100, 0, 300), {mainScreen}), std::nullopt);
    EXPECT_EQ(WindowGeometry::corrected(QRectF(100, 100, 480, 560), {}), std::nullopt);
    EXPECT_EQ(WindowGeometry::corrected(QRectF(100, 100, 480, 560), {mainScreen}), std::nullopt);
    // Mostly off to the right but with 100 points of title strip still on screen.
    EXPECT_EQ(WindowGeometry::corrected(QRectF(1340, 100, 480, 560), {mainScreen}), std::nullopt);
}

TEST(WindowGeometry, CorrectedCentresAFrameWhoseTitleStripIsHidden) {
    // Only 79 points of the title strip overlap the screen: counts as not shown.
    const auto fixed = WindowGeometry::corrected(QRectF(1440 - 79, 100, 480, 560), {mainScreen});
    ASSERT_TRUE(fixed);
    EXPECT_EQ(*fixed, QRectF(720 - 240, 462.5 - 280, 480, 560));

    // Off every screen, and too small: enlarged to the minimum, centred on the first screen.
    const auto tiny = WindowGeometry::corrected(QRectF(-5000, -5000, 200, 100), {mainScreen, rightScreen});
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->size(), QSizeF(380, 340));
    EXPECT_EQ(tiny->center(), mainScreen.center());
}

TEST(WindowGeometry, CorrectedShrinksAnOversizeFrameOntoItsScreen) {
    const auto fixed = WindowGeometry::corrected(QRectF(1500, 10, 2500, 1200), {mainScreen, rightScreen});
    ASSERT_TRUE(fixed);
    EXPECT_EQ(*fixed, rightScreen);

    // A screen smaller than the minimum: the size is the screen's.
    const QRectF small(0, 0, 300, 200);
    const auto onSmall = WindowGeometry::corrected(QRectF(0, 0, 600, 600), {small});
    ASSERT_TRUE(onSmall);
    EXPECT_EQ(*onSmall, small);
}

TEST(WindowGeometry, FrameForAPresetKeepsTheTopLeftAndFitsTheScreen) {
    const QSizeF chrome(0, 28);
    EXPECT_EQ(WindowGeometry::frame({480, 560}, QRectF(70, 80, 400, 488), chrome, {}),
              QRectF(70, 80, 480, 588));
    EXPECT_EQ(WindowGeometry::frame({480, 560}, QRectF(70, 80, 400, 488), chrome, {mainScreen}),
              QRectF(70, 80, 480, 588));
    // Near the right edge: pulled left to fit.
    EXPECT_EQ(WindowGeometry::frame({640, 720}, QRectF(1200, 100, 400, 488), chrome, {mainScreen}),
              QRectF(1440 - 640, 100, 640, 748));
    // Too tall: clamped to the screen height, then moved up to fit.
    EXPECT_EQ(WindowGeometry::frame({640, 900}, QRectF(0, 300, 400, 488), chrome, {mainScreen}),
              QRectF(0, 25, 640, 875));
    // A screen narrower than 380: the width becomes the screen's.
    EXPECT_EQ(
        WindowGeometry::frame({400, 460}, QRectF(0, 0, 300, 300), {}, {QRectF(0, 0, 320, 1000)}).width(),
        320);
}

TEST(WindowGeometry, ANewWindowLiesWhollyOnItsParentsScreen) {
    const QRectF small(0, 0, 1280, 720);
    struct Row {
        QSizeF frame;
        std::optional<QRectF> parent;
        QRectF screen;
        QRectF placed;
    };
    const Row rows[] = {
        // Centred over the parent when that fits.
        {{400, 300}, QRectF(100, 100, 600, 500), mainScreen, QRectF(200, 200, 400, 300)},
        // A parent low on the screen: pulled up until the bottom edge shows.
        {{762, 604}, QRectF(400, 500, 480, 400), small, QRectF(259, 116, 762, 604)},
        // A parent near the left edge of the right screen: kept on that screen.
        {{800, 600}, QRectF(1450, 100, 200, 200), rightScreen, QRectF(1440, 0, 800, 600)},
        // Larger than the screen: shrunk to it.
        {{1500, 900}, std::nullopt, small, small},
        // No parent: the screen's centre.
        {{400, 200}, std::nullopt, small, QRectF(440, 260, 400, 200)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WindowGeometry::placed(row.frame, row.parent, row.screen), row.placed);
}
