// The data of the stage-flow chart: how often each move between two nodes occurs in the
// items' paths, and how many paths reach each node. Pure and linear in the nodes given,
// plus one sort of the links.
#pragma once

#include "Notes/Organizer/FlowNode.h"

#include <QHash>

#include <vector>

namespace vantel {

struct FlowLink {
    FlowNode from;
    FlowNode to;
    int count = 0;  // occurrences of the move, at least 1

    bool operator==(const FlowLink&) const = default;
};

size_t qHash(const FlowNode& node, size_t seed = 0) noexcept;

struct ApplicationFlow {
    // Each pair of consecutive nodes once per occurrence (runs of one node collapsed),
    // ordered by the nodes' order keys: built-in stages in their order, then custom
    // stages by their ids' upper-case text, then no reply.
    static std::vector<FlowLink> links(const std::vector<FlowPath>& paths);
    // For each node, the number of paths holding it (once per path).
    static QHash<FlowNode, int> reached(const std::vector<FlowPath>& paths);
    // The same where path n stands for `times[n]` items that share it.
    static std::vector<FlowLink> links(const std::vector<FlowPath>& paths, const std::vector<int>& times);
    static QHash<FlowNode, int> reached(const std::vector<FlowPath>& paths, const std::vector<int>& times);
};

}  // namespace vantel
