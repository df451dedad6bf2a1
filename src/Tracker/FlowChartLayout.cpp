/*
 * Turns link counts and node totals into bars and ribbons, all within the constructor. Nodes are
 * counted, sorted by rank, given columns and sized by one shared scale; only then are ribbons cut,
 * since each end is a slice of a finished bar. Ribbons are placed twice, first along the bars they
 * leave and then along those they enter. The spoken summary reads the finished bars and ribbons.
 */
#include "Tracker/FlowChartLayout.h"

#include "Support/Uuid.h"

#include <algorithm>
#include <map>

namespace vantel {

namespace {

// Sets both the order of the columns and the order within a shared one. Custom stages come at 100,
// an offer at 300, a rejection at 500 and a node without a stage at 600; other built-in stages use
// their enum value, so renumbering the enum moves their columns.
int rank(const FlowNode& node) {
    if (!node.stage) return 600;
    const ApplicationStage* builtin = node.stage->builtinStage();
    if (!builtin) return 100;
    switch (*builtin) {
        case ApplicationStage::offer:
            return 300;
        case ApplicationStage::rejected:
            return 500;
        default:
            return int(*builtin);
    }
}

// An offer isn't terminal, though the terminal nodes share its column when there is one.
bool isTerminal(const FlowNode& node) {
    return !node.stage || *node.stage == StageRef::builtin(ApplicationStage::rejected);
}

bool isCustom(const FlowNode& node) {
    return node.stage && node.stage->customID();
}

}  // namespace

FlowChartLayout::FlowChartLayout(const std::vector<FlowLink>& links, const QHash<FlowNode, int>& reached,
                                 const Names& names, QSizeF size) {
    const double W = size.width(), H = size.height();

    // 1. Counts: a node's count is never below the sum of its links either way.
    QHash<FlowNode, qint64> counts, outgoing, incoming;
    for (auto it = reached.cbegin(); it != reached.cend(); ++it)
        if (it.value() >= 1) counts.insert(it.key(), it.value());
    for (const FlowLink& link : links) {
        if (link.count <= 0) continue;
        outgoing[link.from] += link.count;
        incoming[link.to] += link.count;
    }
    // With 3 reached, links out of 2 and 2 and a link in of 3, the count becomes 4, so the slices
    // cut later fit in the bar.
    for (const auto* totals : {&outgoing, &incoming})
        for (auto it = totals->cbegin(); it != totals->cend(); ++it)
            counts[it.key()] = std::max(counts.value(it.key(), 0), it.value());

    if (counts.isEmpty() || W <= 0 || H <= 0) return;

    // Names of custom stages, asked once; built-in stages and no reply sort by rank alone.
    QHash<FlowNode, QString> sortName;
    std::vector<FlowNode> all;
    all.reserve(std::size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        all.push_back(it.key());
        if (isCustom(it.key())) sortName.insert(it.key(), names(it.key()));
    }
    // Equal names fall back to the stage id, so a layout never depends on hash order.
    const auto before = [&](const FlowNode& a, const FlowNode& b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        const QString& na = sortName[a];
        const QString& nb = sortName[b];
        if (na != nb) return na < nb;
        if (isCustom(a) && isCustom(b))
            return uuidString(*a.stage->customID()) < uuidString(*b.stage->customID());
        return false;
    };
    std::stable_sort(all.begin(), all.end(), before);

    // 3. Columns: each open node its own, the outcomes together in offer's or a new one.
    QHash<FlowNode, int> columnOf;
    int open = 0;
    for (const FlowNode& node : all)
        if (!isTerminal(node)) columnOf.insert(node, open++);
    const FlowNode offer = FlowNode::of(ApplicationStage::offer);
    // The loop above has given a counted offer its column. Without an offer, three open stages
    // take columns 0 to 2 and the outcomes go to 3. C comes from the columns in use, so no empty
    // one is left when there are no outcomes either.
    const int terminal = counts.contains(offer) ? columnOf.value(offer) : open;
    int C = 0;
    for (const FlowNode& node : all) {
        if (isTerminal(node)) columnOf.insert(node, terminal);
        C = std::max(C, columnOf.value(node) + 1);
    }
    // 4. Column contents, in node order since `all` is sorted.
    std::vector<std::vector<FlowNode>> columns(static_cast<std::size_t>(C));
    for (const FlowNode& node : all) columns[std::size_t(columnOf.value(node))].push_back(node);

    // 5. One scale for all columns, the tightest column's.
    double scale = 0;
    bool anyScale = false;
    for (const auto& column : columns) {
        qint64 total = 0;
        for (const FlowNode& node : column) total += counts.value(node);
        if (total < 1) continue;
        const double n = double(column.size());
        // Gaps and one minimum bar a node are set aside before the rest is shared out. With H =
        // 200 and counts 2, 5 and 3, this gives (200 - 24 - 12) / 10 = 16.4 a count.
        const double value = std::max(H - gap * (n - 1) - minimumBar * n, 0.0) / double(total);
        scale = anyScale ? std::min(scale, value) : value;
        anyScale = true;
    }

    // 6, 7. Bars, kept inside the chart.
    const double width = std::min(W, barWidth);
    QHash<FlowNode, std::size_t> index;
    for (int c = 0; c < C; ++c) {
        // With W = 310 and four columns, bars start at 0, 100, 200 and 300, so the last ends at
        // the right edge. A single column would divide by zero.
        const double x = C == 1 ? 0.0 : std::max((W - barWidth) * c / (C - 1), 0.0);
        double offset = 0;
        for (const FlowNode& node : columns[std::size_t(c)]) {
            const qint64 count = counts.value(node);
            const double h = std::min(std::max(scale * double(count), minimumBar), H);
            // In a chart too low for its gaps and minimum bars, bars overlap at the lower edge
            // instead of leaving the chart.
            const double y = std::max(std::min(offset, H - h), 0.0);
            offset += h + gap;
            index.insert(node, nodes_.size());
            nodes_.push_back({node, names(node), count, QRectF(x, y, width, h)});
        }
    }

    // 8. Ribbons in key order: from's column and rank, then to's.
    const auto part = [&](const FlowNode& node) {
        // Zero padding makes text order agree with number order: 0002 sorts before 0010.
        return QString::asprintf("%04d|%04d|", columnOf.value(node), rank(node)) + sortName.value(node);
    };
    std::vector<std::pair<QString, FlowLink>> kept;
    for (const FlowLink& link : links)
        if (link.count >= 1 && index.contains(link.from) && index.contains(link.to))
            kept.emplace_back(part(link.from) + QChar(0x2192) + part(link.to), link);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Taken from the bar and not from scale, since the bar may have been raised to minimumBar or
    // cut to H. A bar 40 high with count 4 gives 10, so links of 1 and 2 get slices of 10 and 20
    // and the last 10 stay free.
    const auto unit = [&](const FlowNode& node) {
        const Node& bar = nodes_[index.value(node)];
        return bar.rect.height() / double(bar.count < 2 ? 1 : bar.count);
    };
    QHash<FlowNode, double> outOffset;
    ribbons_.reserve(kept.size());
    for (const auto& [key, link] : kept) {
        const QRectF& bar = nodes_[index.value(link.from)].rect;
        const double h = unit(link.from) * link.count;
        double& at = outOffset[link.from];
        ribbons_.push_back(
            {link.from, link.to, link.count, QRectF(bar.x(), bar.y() + at, bar.width(), h), {}});
        at += h;
    }
    // Ribbons enter a bar in the order in which they leave their own bars.
    std::vector<std::size_t> entering(ribbons_.size());
    for (std::size_t i = 0; i < entering.size(); ++i) entering[i] = i;
    std::stable_sort(entering.begin(), entering.end(), [&](std::size_t a, std::size_t b) {
        // index follows the order of the bars, so ribbons into one bar become neighbours and can
        // be stacked in a single pass.
        const std::size_t ta = index.value(ribbons_[a].to), tb = index.value(ribbons_[b].to);
        if (ta != tb) return ta < tb;
        return ribbons_[a].source.top() < ribbons_[b].source.top();
    });
    QHash<FlowNode, double> inOffset;
    for (const std::size_t i : entering) {
        Ribbon& ribbon = ribbons_[i];
        const QRectF& bar = nodes_[index.value(ribbon.to)].rect;
        const double h = unit(ribbon.to) * ribbon.count;
        double& at = inOffset[ribbon.to];
        ribbon.target = QRectF(bar.x(), bar.y() + at, bar.width(), h);
        at += h;
    }
}

// Titles gathered with the bars name both ends of a ribbon; ribbons were kept only where both
// nodes have a bar, so each lookup finds one.
QString FlowChartLayout::accessibilitySummary() const {
    QStringList phrases;
    QHash<FlowNode, QString> titles;
    for (const Node& node : nodes_) {
        titles.insert(node.node, node.title);
        phrases.push_back(node.title + QLatin1Char(' ') + QString::number(node.count));
    }
    for (const Ribbon& ribbon : ribbons_)
        phrases.push_back(titles.value(ribbon.from) + QStringLiteral(" to ") + titles.value(ribbon.to) +
                          QLatin1Char(' ') + QString::number(ribbon.count));
    return phrases.join(QStringLiteral(", "));
}

}  // namespace vantel
