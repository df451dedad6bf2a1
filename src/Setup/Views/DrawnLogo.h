// The product mark on the welcome page: a stroke with curled ends and two note lines,
// drawn in as if by a pen each time it is shown (in 1.85 seconds), or whole at once
// under KitEnvironment::reducesMotion. Decoration only.
#pragma once

#include <QPainterPath>
#include <QWidget>

#include <array>

class QParallelAnimationGroup;

namespace vantel {

class DrawnLogo final : public QWidget {
    Q_OBJECT
public:
    explicit DrawnLogo(QWidget* parent = nullptr);

    const std::array<double, 3>& drawn() const { return drawn_; }
    // The three strokes in the 74-pixel frame, before trimming.
    static std::array<QPainterPath, 3> strokes();
    // Starts the draw-in from nothing (done when the widget is shown).
    void drawIn();

    QSize sizeHint() const override { return {74, 74}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::array<double, 3> drawn_{0, 0, 0};
    QParallelAnimationGroup* animation_ = nullptr;
};

}  // namespace vantel
