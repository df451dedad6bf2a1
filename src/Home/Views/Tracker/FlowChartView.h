// The stage-flow chart of the job-application tracker: bars for how many applications
// reached each stage, ribbons for how many moved between two, read left to right. For
// reading only; rebuilds its layout from the model on every paint. Assistive technology
// meets one element, "Flow of applications", whose value tells the chart in words.
#pragma once

#include "Tracker/FlowChartLayout.h"

#include <QWidget>

class QLabel;

namespace vantel {

class InternshipsModel;

class FlowChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 32;
    static constexpr int verticalPadding = 16;

    explicit FlowChartView(InternshipsModel& model, QWidget* parent = nullptr);

    static bool isClosedOut(const FlowNode& node);
    static QString hint();

    // For the widget's current size.
    FlowChartLayout layout() const;
    QColor ribbonColor(const FlowNode& to) const;
    QColor barColor(const FlowNode& node) const;
    // A node's name tag in the widget's coordinates.
    QRectF tagRect(const FlowChartLayout::Node& node, double chartWidth) const;
    QLabel* emptyText() const { return empty_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshState();

    InternshipsModel& model_;
    QLabel* empty_;
};

}  // namespace vantel
