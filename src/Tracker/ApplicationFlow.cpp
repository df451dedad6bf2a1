/*
 * Counts, over many item paths, the moves between neighbouring nodes and the paths that reach each
 * node. The overloads without `times` pass a weight of 1 for each path to the weighted ones. Both
 * weighted functions gather in unordered maps; the links are then sorted, so their order does not
 * depend on hashing. `times` is indexed without a check and must be at least as long as `paths`.
 */
#include "Tracker/ApplicationFlow.h"

#include "Support/Uuid.h"

#include <algorithm>
#include <unordered_map>

namespace vantel {

namespace {

// The order key of a node: rank, then text compared by code unit (the ids' canonical
// upper-case text is ASCII, so this is code point order).
struct OrderKey {
    int rank = 0;
    QString text;

    bool operator<(const OrderKey& other) const {
        if (rank != other.rank) return rank < other.rank;
        return text < other.text;
    }
};

// Built-in stages rank by their enum value, custom ones share rank 100 and are told apart by text,
// and a node without a stage ranks 200. The order holds while the built-in values stay below 100.
OrderKey orderKey(const FlowNode& node) {
    if (!node.stage) return {200, {}};
    if (const ApplicationStage* stage = node.stage->builtinStage()) return {static_cast<int>(*stage), {}};
    return {100, uuidString(*node.stage->customID())};
}

struct NodeHash {
    size_t operator()(const FlowNode& node) const noexcept { return qHash(node); }
};
struct PairHash {
    size_t operator()(const std::pair<FlowNode, FlowNode>& pair) const noexcept {
        // The two nodes are hashed with different seeds and weights, so a move and its reverse do
        // not collide as a rule.
        return qHash(pair.first) * 31 ^ qHash(pair.second, 0x51ed27u);
    }
};

}  // namespace

size_t qHash(const FlowNode& node, size_t seed) noexcept {
    if (!node.stage) return ::qHash(-1, seed);
    return qHash(*node.stage, seed);
}

std::vector<FlowLink> ApplicationFlow::links(const std::vector<FlowPath>& paths) {
    return links(paths, std::vector<int>(paths.size(), 1));
}

QHash<FlowNode, int> ApplicationFlow::reached(const std::vector<FlowPath>& paths) {
    return reached(paths, std::vector<int>(paths.size(), 1));
}

std::vector<FlowLink> ApplicationFlow::links(const std::vector<FlowPath>& paths,
                                             const std::vector<int>& times) {
    std::unordered_map<std::pair<FlowNode, FlowNode>, int, PairHash> counts;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        // Skipped before the map is touched: indexing it would otherwise create a link with count
        // 0.
        if (times[index] == 0) continue;
        const FlowNode* last = nullptr;
        for (const FlowNode& node : paths[index]) {
            // With the path A, A, B, A and a weight of 2, the second A is passed over, then A to B
            // and B to A each gain 2.
            if (last && *last == node) continue;
            if (last) counts[{*last, node}] += times[index];
            last = &node;
        }
    }
    struct Keyed {
        OrderKey from, to;
        FlowLink link;
    };
    // The keys are built once per link, because making a custom stage's text in each comparison
    // would repeat that work throughout the sort.
    std::vector<Keyed> keyed;
    keyed.reserve(counts.size());
    for (const auto& [pair, count] : counts)
        keyed.push_back(
            {orderKey(pair.first), orderKey(pair.second), FlowLink{pair.first, pair.second, count}});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.from < b.from) return true;
        if (b.from < a.from) return false;
        return a.to < b.to;
    });
    std::vector<FlowLink> result;
    result.reserve(keyed.size());
    for (Keyed& entry : keyed) result.push_back(std::move(entry.link));
    return result;
}

QHash<FlowNode, int> ApplicationFlow::reached(const std::vector<FlowPath>& paths,
                                              const std::vector<int>& times) {
    struct Seen {
        int count = 0;
        std::size_t lastPath = 0;  // 1 + the index of the last path that counted the node
    };
    std::unordered_map<FlowNode, Seen, NodeHash> counts;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (times[index] == 0) continue;
        for (const FlowNode& node : paths[index]) {
            Seen& seen = counts[node];
            // The stored index is shifted by one so that 0 can mean "not counted yet". With the
            // path A, B, A and a weight of 3, A gains 3, not 6.
            if (seen.lastPath == index + 1) continue;  // once per path
            seen.lastPath = index + 1;
            seen.count += times[index];
        }
    }
    QHash<FlowNode, int> result;
    result.reserve(static_cast<qsizetype>(counts.size()));
    for (const auto& [node, seen] : counts) result.insert(node, seen.count);
    return result;
}

}  // namespace vantel
