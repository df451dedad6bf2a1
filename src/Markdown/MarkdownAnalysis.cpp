/*
 * Keeps a list of analysed lines in step with a text that is being edited. edit() analyses again
 * from the line before the change until the old lines fit once more, splices the new lines in and
 * shifts the rest. It also merges the stretch it redid into `changes_`, which takeChanges() hands
 * over and clears. The spans() calls build absolute ranges from the stored lines, working out the
 * length of code blocks only then.
 */
#include "Markdown/MarkdownAnalysis.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Markdown/TextScanning.h"

namespace vantel {

namespace {

using LineRole = MarkdownHighlighter::LineRole;

// The opening line is left out because its own stored span already stands for the block.
bool isInBlock(LineRole role) {
    return role == LineRole::insideBlock || role == LineRole::closesBlock;
}

}  // namespace

// `work_` is declared before `analyser_`, so it is initialised by the time it is passed on.
MarkdownAnalysis::MarkdownAnalysis() : analyser_(work_) {}

MarkdownAnalysis::~MarkdownAnalysis() = default;

void MarkdownAnalysis::reset(const QString& text) {
    // With the whole old text as the removed range, no old line can be kept, so every line is
    // analysed anew.
    edit(text, {0, length_}, text.size());
    changes_.reset();
}

TextRange MarkdownAnalysis::edit(const QString& text, TextRange removed, qsizetype insertedLength) {
    const qsizetype newLength = text.size();
    // Checked against the previous length: from 10 characters, removing 2 and inserting 3 must
    // give 11.
    if (removed.location < 0 || removed.length < 0 || removed.end() > length_ || insertedLength < 0 ||
        length_ - removed.length + insertedLength != newLength) {
        removed = {0, length_};
        insertedLength = newLength;
    }
    const qsizetype location = removed.location;
    const qsizetype delta = insertedLength - removed.length;
    // The first line that can change is the one holding the character before the edit: its
    // terminator may join the edit's first character (a CR before an inserted LF).
    const std::size_t first = location > 0 && !lines_.empty() ? lineAt(location - 1) : 0;
    const qsizetype from = first < lines_.size() ? lines_[first].start : 0;
    // The text before this line is unchanged, so its stored state is still right to resume from.
    MarkdownHighlighter::FenceState state =
        first < lines_.size() ? lines_[first].state : MarkdownHighlighter::FenceState{};

    // Line after line until one starts, past the insertion, where an old line started in the
    // same state: from there on the old lines stand as they were.
    const QStringView view(text);
    const qsizetype tail = location + insertedLength;  // the unchanged rest starts here
    std::vector<Line> fresh;
    std::size_t old = first;
    bool converged = false;
    qsizetype position = from;
    while (position < newLength) {
        if (position >= tail) {
            const qsizetype oldPosition = position - delta;
            while (old < lines_.size() && lines_[old].start < oldPosition) ++old;
            // An equal start is not enough: after a newly typed opening fence, later lines start
            // in another state and must be redone.
            if (old < lines_.size() && lines_[old].start == oldPosition && lines_[old].state == state) {
                converged = true;
                break;
            }
        }
        const TextRange full = lineRange(view, position);
        Line line;
        line.start = full.location;
        line.length = full.length;
        // Stored before next() runs, since `state` then moves on to what the following line starts
        // in.
        line.state = state;
        scratch_.clear();
        line.role = analyser_.next(view, full, state, scratch_);
        line.spans.reserve(scratch_.size());
        for (MarkdownSpan span : scratch_) {
            // Kept relative to the line, so that an edit above has to move only `start`.
            span.range.location -= line.start;
            line.spans.push_back(span);
        }
        fresh.push_back(std::move(line));
        position = full.end();
    }

    const std::size_t oldEnd = converged ? old : lines_.size();
    const std::size_t replaced = oldEnd - first;
    // Lines present on both sides are overwritten in place; with 3 replaced and 5 fresh, 3 are
    // moved over and 2 inserted.
    const std::size_t common = std::min(replaced, fresh.size());
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(first);
    std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common), at);
    if (fresh.size() > replaced) {
        lines_.insert(at + static_cast<std::ptrdiff_t>(common),
                      std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(common)),
                      std::make_move_iterator(fresh.end()));
    } else {
        lines_.erase(at + static_cast<std::ptrdiff_t>(common),
                     lines_.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    }
    // The fresh lines already have new positions; only the kept ones after them still need the
    // shift.
    if (delta != 0)
        for (std::size_t i = first + fresh.size(); i < lines_.size(); ++i) lines_[i].start += delta;
    length_ = newLength;

    // Can be empty: deleting a plain first line converges at once, with nothing analysed again.
    const TextRange region{from, position - from};
    if (changes_) {
        // The stretch collected before moves with this edit.
        auto moved = [&](qsizetype point, qsizetype inside) {
            if (point < location) return point;
            // A point inside the removed text goes to the edge given. If 10 to 20 becomes 4
            // characters, a stretch from 5 to 12 becomes 5 to 14.
            return point >= removed.end() ? point + delta : inside;
        };
        const qsizetype start = std::min(moved(changes_->location, location), region.location);
        const qsizetype end = std::max(moved(changes_->end(), tail), region.end());
        // One stretch covers all edits, including untouched text between two distant ones.
        changes_ = TextRange{start, end - start};
    } else {
        changes_ = region;
    }
    return region;
}

std::optional<TextRange> MarkdownAnalysis::takeChanges() {
    return std::exchange(changes_, std::nullopt);
}

std::size_t MarkdownAnalysis::lineAt(qsizetype position) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                        [](qsizetype value, const Line& line) { return value < line.start; });
    return after == lines_.begin() ? 0 : static_cast<std::size_t>(after - lines_.begin() - 1);
}

// The end of the code block that the line `opener` opens: the end of the line that closes it,
// or of the text.
qsizetype MarkdownAnalysis::blockEnd(std::size_t opener) const {
    for (std::size_t i = opener + 1; i < lines_.size(); ++i)
        if (lines_[i].role == LineRole::closesBlock) return lines_[i].start + lines_[i].length;
    return length_;
}

void MarkdownAnalysis::append(const Line& line, std::vector<MarkdownSpan>& out, std::size_t index) const {
    for (MarkdownSpan span : line.spans) {
        span.range.location += line.start;
        // Worked out on reading, because an edit far below can open or close the block's end
        // without the opening line being analysed again.
        if (span.kind.tag == MarkdownSpan::Tag::codeBlock) span.range.length = blockEnd(index) - line.start;
        out.push_back(span);
    }
}

std::vector<MarkdownSpan> MarkdownAnalysis::spans() const {
    std::vector<MarkdownSpan> out;
    for (std::size_t i = 0; i < lines_.size(); ++i) append(lines_[i], out, i);
    return out;
}

std::vector<MarkdownSpan> MarkdownAnalysis::spans(TextRange range) const {
    std::vector<MarkdownSpan> out;
    if (lines_.empty()) return out;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length_);
    // The range's end is exclusive: 0 to 5 does not touch a line starting at 5. For an empty range
    // the lower bound keeps `last` at `location`.
    const qsizetype last = std::clamp<qsizetype>(range.end() - 1, location, length_);
    const std::size_t low = lineAt(location);
    const std::size_t high = lineAt(last);
    // The opening line lies before `low`, so the loop below would miss the block's span; it goes
    // first, as it starts earliest.
    if (isInBlock(lines_[low].role)) {
        std::size_t opener = low;
        while (opener > 0 && lines_[opener].role != LineRole::opensBlock) --opener;
        const Line& line = lines_[opener];
        out.push_back({{line.start, blockEnd(opener) - line.start}, MarkdownSpan::Tag::codeBlock});
    }
    for (std::size_t i = low; i <= high; ++i) append(lines_[i], out, i);
    return out;
}

}  // namespace vantel
