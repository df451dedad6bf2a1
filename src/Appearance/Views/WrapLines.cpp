/*
 * Breaks a sequence of item sizes into lines greedily and in order, recording each line's item
 * indices, width and tallest height.
 */
#include "Appearance/Views/WrapLines.h"

namespace vantel::WrapLines {

std::vector<Line> lines(const std::vector<QSize>& sizes, int spacing, std::optional<int> width) {
    std::vector<Line> result;
    Line current;
    for (int index = 0; index < static_cast<int>(sizes.size()); ++index) {
        const QSize size = sizes[static_cast<size_t>(index)];
        const bool empty = current.indices.empty();
        const int widened = empty ? size.width() : current.width + spacing + size.width();
        if (!empty && width && widened > *width) {
            result.push_back(std::move(current));
            current = Line{};
            current.width = size.width();
        } else {
            current.width = widened;
        }
        current.indices.push_back(index);
        current.height = std::max(current.height, size.height());
    }
    if (!current.indices.empty()) result.push_back(std::move(current));
    return result;
}

}  // namespace vantel::WrapLines
