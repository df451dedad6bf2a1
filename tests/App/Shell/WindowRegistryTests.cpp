#include "App/Shell/WindowRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantel {
namespace {

class FakeWindow final : public WindowRegistry::Window {
public:
    explicit FakeWindow(QRectF frame) : frame_(frame) {}
    QRectF frame() const override { return frame_; }
    void setFrame(const QRectF& frame) override {
        frame_ = frame;
        ++moves;
    }
    void applyLook() override { ++looks; }
    QObject object;
    int moves = 0;
    int looks = 0;

private:
    QRectF frame_;
};

const QList<QRectF> oneScreen{QRectF(0, 0, 1440, 875)};

TEST(WindowRegistry, MovesAnOffScreenWindowBackOncePerWindowObject) {
    WindowRegistry registry([] { return oneScreen; });
    EXPECT_EQ(registry.window(), nullptr);

    auto first = std::make_unique<FakeWindow>(QRectF(3000, 2000, 480, 560));  // on a screen now gone
    registry.registerWindow(*first, first->object);
    EXPECT_EQ(registry.window(), first.get());
    EXPECT_EQ(first->looks, 1);
    ASSERT_EQ(first->moves, 1);
    EXPECT_EQ(first->frame(), QRectF(480, 157.5, 480, 560));  // centred on the first screen

    // The same window object registered again: its look again, its frame left alone.
    first->setFrame(QRectF(-5000, 0, 480, 560));
    first->moves = 0;
    registry.registerWindow(*first, first->object);
    EXPECT_EQ(first->looks, 2);
    EXPECT_EQ(first->moves, 0);

    // Freed: forgotten; a new window object is checked again.
    first.reset();
    EXPECT_EQ(registry.window(), nullptr);
    auto second = std::make_unique<FakeWindow>(QRectF(-5000, 0, 480, 560));
    registry.registerWindow(*second, second->object);
    EXPECT_EQ(second->moves, 1);

    // A window that lies on its screen and fits it stays where it is.
    auto third = std::make_unique<FakeWindow>(QRectF(100, 100, 480, 560));
    registry.registerWindow(*third, third->object);
    EXPECT_EQ(third->moves, 0);
    EXPECT_EQ(registry.window(), third.get());
}

TEST(WindowRegistry, WithoutScreensNothingIsMoved) {
    WindowRegistry registry([] { return QList<QRectF>(); });
    FakeWindow window(QRectF(-5000, -5000, 480, 560));
    registry.registerWindow(window, window.object);
    EXPECT_EQ(window.moves, 0);
    EXPECT_EQ(window.looks, 1);
}

}  // namespace
}  // namespace vantel
