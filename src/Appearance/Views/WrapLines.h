// Breaking children into lines, left to right: a child joins the current line unless the
// line already holds one and the child would take it past the width (a child exactly
// filling the rest stays). A child wider than the width therefore stands alone on its
// line, never squeezed. Pure computation; any thread.
#pragma once

#include <QSize>

#include <optional>
#include <vector>

namespace vantel::WrapLines {

struct Line {
    std::vector<int> indices;  // positions of the line's children, in child order
    int width = 0;             // their widths plus the gaps between them
    int height = 0;            // the tallest of them
};

// `width` absent: no limit, every child on one line.
std::vector<Line> lines(const std::vector<QSize>& sizes, int spacing, std::optional<int> width);

}  // namespace vantel::WrapLines
