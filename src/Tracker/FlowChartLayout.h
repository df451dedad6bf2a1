// The geometry of the stage-flow chart: one bar per node in columns from the first stage
// on the left to the outcomes on the right, and one ribbon per move whose ends are slices
// of the two bars in proportion to its count; and the chart told in words. A pure value,
// built anew for every input and size.
#pragma once

#include "Tracker/ApplicationFlow.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace vantel {

class FlowChartLayout {
public:
    struct Node {
        FlowNode node;
        QString title;
        qint64 count = 0;  // at least 1
        QRectF rect;       // the bar

        bool operator==(const Node&) const = default;
    };
    struct Ribbon {
        FlowNode from;
        FlowNode to;
        qint64 count = 0;  // at least 1
        QRectF source;     // the slice of the `from` bar
        QRectF target;     // the slice of the `to` bar

        bool operator==(const Ribbon&) const = default;
    };
    using Names = std::function<QString(const FlowNode&)>;

    // Points in the chart area, origin top left, y down. An empty input or an area of no
    // width or height gives an empty layout.
    FlowChartLayout(const std::vector<FlowLink>& links, const QHash<FlowNode, int>& reached,
                    const Names& names, QSizeF size);

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<Ribbon>& ribbons() const { return ribbons_; }
    // "Applied 4, Interview 2, Applied to Interview 2": nodes, then ribbons.
    QString accessibilitySummary() const;

    static constexpr double gap = 12;
    static constexpr double minimumBar = 4;
    static constexpr double barWidth = 10;

private:
    std::vector<Node> nodes_;
    std::vector<Ribbon> ribbons_;
};

}  // namespace vantel
