/*
 * Scans Markdown text and reports its formatting as spans of UTF-16 offsets. analyze walks the
 * lines and carries a FenceState from each to the next; LineAnalyser handles fenced code itself
 * and passes other lines to a Recogniser. That finds the line's block form first and gives the
 * remaining text to the inline rules, where code spans come before links and emphasis because both
 * must give way to them. Spans go to the vector set by into, which has to be called before any
 * rule runs. The work counter grows with the characters scanned and the search steps taken.
 */
#include "Markdown/MarkdownHighlighter.h"

#include <unicode/uchar.h>
#include <algorithm>
#include <array>
#include <optional>

#include "Markdown/TextScanning.h"

namespace vantel {

namespace {

using Tag = MarkdownSpan::Tag;
using Kind = MarkdownSpan::Kind;
using Fence = MarkdownHighlighter::Fence;

const TextRegex& headingRE() {
    // The lookahead asks for visible text after the spacing, so "# " alone is not yet a heading.
    static const TextRegex regex(QStringLiteral(R"(^ {0,3}(#{1,6})([ \t]+)(?=\S))"));
    return regex;
}
const TextRegex& ruleRE() {
    // The back reference demands the same character at least three times, so "- - -" is a rule and
    // "-*-" is not.
    static const TextRegex regex(QStringLiteral(R"(^ {0,3}([-*_])([ \t]*\1){2,}[ \t]*$)"));
    return regex;
}
const TextRegex& quoteRE() {
    // Group 1 takes in all nested markers at once, so "> > text" has the prefix "> > ".
    static const TextRegex regex(QStringLiteral(R"(^( {0,3}(?:>[ \t]?)+))"));
    return regex;
}
const TextRegex& listRE() {
    // Unlike MarkdownFormatting::listLine, this needs text after the marker, so an empty item gets
    // no list spans though Return can still end it.
    static const TextRegex regex(QStringLiteral(R"(^([ \t]*)([-+*]|\d{1,9}[.)])([ \t]+)(?=\S))"));
    return regex;
}
const TextRegex& taskRE() {
    // Matched against the text after the list marker, not the whole line, so its positions are
    // relative to that.
    static const TextRegex regex(QStringLiteral(R"(^(\[[ xX]\])[ \t]+)"));
    return regex;
}
const TextRegex& wordRE() {
    static const TextRegex regex(QStringLiteral(R"(\w)"));
    return regex;
}

// Every character listed fits in one UTF-16 unit, so testing single units is enough and half of a
// surrogate pair never counts as white.
bool isWhite(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// A subset of isWhite. Code spans and emphasis may not reach across one of these.
bool isBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Decides whether a guarded emphasis marker touches a word. ASCII is answered without a Unicode
// lookup, and unpaired surrogates are never words.
bool isWord(char32_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(c)) {
        case U_NON_SPACING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION:
            return true;
        // Private use characters are left to the regular expression engine, so the answer is
        // whatever its \w says.
        case U_PRIVATE_USE_CHAR: {
            const char32_t scalar[] = {c};
            return wordRE().containsMatch(QString::fromUcs4(scalar, 1));
        }
        default:
            // The zero-width non-joiner and joiner occur inside words of some scripts, so they do
            // not end a word.
            return c == 0x200C || c == 0x200D;
    }
}

// Reads a run of three or more backticks or tildes after at most three spaces. A line can both
// open and close: "```" does either, "```cpp" only opens, and "```a`b" does neither, since a
// backtick fence may have no backtick after it.
std::optional<Fence> fenceMarker(QStringView line) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < 3 && i < n && line[i] == u' ') ++i;
    if (i >= n || (line[i] != u'`' && line[i] != u'~')) return std::nullopt;
    const char16_t c = line[i].unicode();
    qsizetype j = i;
    while (j < n && line[j] == c) ++j;
    if (j - i < 3) return std::nullopt;
    const QStringView rest = line.sliced(j);
    Fence fence;
    fence.character = c;
    fence.runLength = j - i;
    fence.leadingSpaces = i;
    fence.closes = trimmedOfSpacesAndTabs(rest).isEmpty();
    fence.opens = c == u'~' || !rest.contains(u'`');
    return fence;
}

// The first character after up to three leading spaces, or 0: heading, rule and quote lines must
// begin with one of their own characters there, which spares most lines three regular expressions.
char16_t firstAfterSpaces(QStringView line) {
    qsizetype i = 0;
    while (i < 3 && i < line.size() && line[i] == u' ') ++i;
    // With four or more leading spaces this is the fourth space, which begins none of those forms.
    return i < line.size() ? line[i].unicode() : 0;
}

// Likewise a list line begins, after spaces and tabs, with a bullet or a decimal digit.
bool mayBeListLine(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) return false;
    const char16_t c = line[i].unicode();
    // The digit test takes a whole scalar, because a decimal digit may need a surrogate pair.
    return c == u'-' || c == u'+' || c == u'*' || u_charType(scalarAt(line, i)) == U_DECIMAL_DIGIT_NUMBER;
}

// A run is always taken whole: "***" is one run of 3, never a 2 beside a 1.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The end is exclusive and both markers lie within start and end; marker is the length of one of
// them.
struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype marker = 0;
};

// Only the first kindCount kinds are used, so the second entry of a single-kind row is filler.
// With guardsWords set, a marker may not open right after a word character or close right before
// one, which keeps snake_case plain.
struct Emphasis {
    char16_t character;
    qsizetype length;
    std::array<Tag, 2> kinds;
    int kindCount;
    bool guardsWords;
};

// Tried in this order; a row takes only the runs of its character of exactly its length.
constexpr std::array<Emphasis, 6> emphasisTable{{
    {u'*', 3, {Tag::bold, Tag::italic}, 2, false},
    {u'*', 2, {Tag::bold, Tag::bold}, 1, false},
    {u'_', 2, {Tag::bold, Tag::bold}, 1, true},
    {u'*', 1, {Tag::italic, Tag::italic}, 1, true},
    {u'_', 1, {Tag::italic, Tag::italic}, 1, true},
    {u'~', 2, {Tag::strike, Tag::strike}, 1, false},
}};

// The result indexes runs_, and codeSpans reads list 2 directly, so this order, the runs_ array
// and that index must change together.
int runList(char16_t c) {
    switch (c) {
        case u'*':
            return 0;
        case u'_':
            return 1;
        case u'`':
            return 2;
        case u'~':
            return 3;
        default:
            return -1;
    }
}

}  // namespace

// The line rules and inline rules; its matchers and position lists are reused from line to line.
class MarkdownHighlighter::Recogniser {
public:
    // The counter is held by reference and must outlive the Recogniser.
    explicit Recogniser(qint64& work)
        : heading_(headingRE()),
          rule_(ruleRE()),
          quote_(quoteRE()),
          list_(listRE()),
          task_(taskRE()),
          work_(work) {}

    // Where the spans of the following calls go.
    void into(std::vector<MarkdownSpan>& out) { out_ = &out; }
    void lineSpans(QStringView line, qsizetype base);
    void inlineSpans(QStringView line, qsizetype start, qsizetype base);

private:
    void add(qsizetype location, qsizetype length, Kind kind) { out_->push_back({{location, length}, kind}); }
    qsizetype lowerBound(const std::vector<qsizetype>& sorted, qsizetype bound);
    bool free(qsizetype from, qsizetype to);
    void codeSpans(qsizetype start);
    void links(QStringView line, qsizetype start, qsizetype base);
    void emphasis(QStringView line, qsizetype start, qsizetype base);

    TextRegex::Matcher heading_, rule_, quote_, list_, task_;
    qint64& work_;
    std::vector<MarkdownSpan>* out_ = nullptr;

    std::array<std::vector<Run>, 4> runs_;  // "*", "_", backtick, "~"
    // Filled from left to right and so in ascending order, which lowerBound depends on.
    std::vector<qsizetype> openers_, closers_, breaks_, stops_;
    std::vector<Match> codeSpans_;
    // Slot 0 stays empty so that the run length can serve as the index.
    std::array<std::vector<qsizetype>, 3> backtickStarts_;  // by run length 1 and 2
    std::vector<qsizetype> emphasisOpeners_, emphasisClosers_;
};

void MarkdownHighlighter::Recogniser::lineSpans(QStringView line, qsizetype base) {
    const qsizetype n = line.size();
    if (n == 0) return;
    qsizetype inlineStart = 0;
    const char16_t first = firstAfterSpaces(line);

    if (first == u'#' && heading_.find(line)) {
        // The heading span covers the full line, while inline rules start after the spacing. "##
        // Plan" gives a heading of 7 at 0, syntax of 2 at 0 and inline text from 3.
        add(base, n, Kind::heading(static_cast<int>(heading_.length(1))));
        add(base + heading_.start(1), heading_.length(1), Tag::syntax);
        inlineStart = heading_.end(2);
    } else if ((first == u'-' || first == u'*' || first == u'_') && rule_.find(line)) {
        // Rules are tried before lists because "- - -" would also match as a bullet item. A rule
        // holds no inline text, so the line is finished here.
        add(base, n, Tag::rule);
        return;
    } else if (first == u'>' && quote_.find(line)) {
        add(base, n, Tag::blockquote);
        add(base + quote_.start(1), quote_.length(1), Tag::hangingPrefix);
        add(base + quote_.start(1), quote_.length(1), Tag::quoteMarker);
        inlineStart = quote_.end(1);
    } else if (mayBeListLine(line) && list_.find(line)) {
        // The prefix includes indentation and spacing, the marker span does not: "  - milk" has a
        // prefix of 4 at 0 and a marker of 1 at 2.
        add(base, list_.end(3), Tag::hangingPrefix);
        add(base + list_.start(2), list_.length(2), Tag::listMarker);
        inlineStart = list_.end(3);
        const QStringView rest = line.sliced(inlineStart);
        if (rest.startsWith(u'[') && task_.find(rest)) {
            // The match is relative to rest, hence the added inlineStart. In "- [x] milk" the box
            // is at 2, the mark at 3, and the text from 2 + 4 = 6 is tagged as done.
            const qsizetype box = inlineStart + task_.start(1);
            const bool done = line[box + 1] == u'x' || line[box + 1] == u'X';
            add(base + box, 3, Kind::taskBox(done));
            inlineStart += task_.end(0);
            if (done && inlineStart < n) add(base + inlineStart, n - inlineStart, Tag::taskDone);
        }
    }
    if (inlineStart < n) inlineSpans(line, inlineStart, base);
}

// Gives the index of the first element not below bound, or the size when there is none, so callers
// must compare with the size before reading. Each step of the search adds one to work_.
qsizetype MarkdownHighlighter::Recogniser::lowerBound(const std::vector<qsizetype>& sorted, qsizetype bound) {
    qsizetype low = 0;
    qsizetype high = static_cast<qsizetype>(sorted.size());
    while (low < high) {
        ++work_;
        const qsizetype middle = low + (high - low) / 2;
        if (sorted[middle] < bound)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Whether from..<to overlaps no code span; the spans are sorted and disjoint.
bool MarkdownHighlighter::Recogniser::free(qsizetype from, qsizetype to) {
    qsizetype low = 0;
    qsizetype high = static_cast<qsizetype>(codeSpans_.size());
    while (low < high) {
        ++work_;
        const qsizetype middle = low + (high - low) / 2;
        if (codeSpans_[middle].end <= from)
            low = middle + 1;
        else
            high = middle;
    }
    // low is the first span ending after from. Later spans start further right, so this one
    // decides. With code at 4 to 9, a range from 9 to 12 is free and one from 2 to 5 is not.
    return low == static_cast<qsizetype>(codeSpans_.size()) || codeSpans_[low].start >= to;
}

// Scans the text once to sort marker runs, brackets and breaks into lists, then lets each rule
// work from those lists. Reported positions are base plus the index in line, whatever start is.
void MarkdownHighlighter::Recogniser::inlineSpans(QStringView line, qsizetype start, qsizetype base) {
    const qsizetype n = line.size();
    // Clearing keeps the vectors' capacity, so later lines can reuse their memory.
    for (auto& list : runs_) list.clear();
    openers_.clear();
    closers_.clear();
    breaks_.clear();
    codeSpans_.clear();

    for (qsizetype i = start; i < n;) {
        const char16_t c = line[i].unicode();
        const int list = runList(c);
        if (list >= 0) {
            qsizetype j = i + 1;
            while (j < n && line[j] == c) ++j;
            runs_[list].push_back({i, j - i});
            i = j;
            continue;
        }
        if (c == u'[') openers_.push_back(i);
        // A line feed is listed among the closers so that the search for "]" stops there, and link
        // text cannot run past it.
        if (c == u']' || c == u'\n') closers_.push_back(i);
        if (isBreak(c)) breaks_.push_back(i);
        ++i;
    }
    work_ += n - start;
    // Without a marker run or an opening bracket no inline rule can match, so plain text ends
    // here.
    if (openers_.empty() &&
        std::all_of(runs_.begin(), runs_.end(), [](const auto& list) { return list.empty(); }))
        return;

    // This must come first: free reads codeSpans_, which would otherwise be empty when links and
    // emphasis ask.
    codeSpans(start);
    for (const Match& match : codeSpans_) {
        add(base + match.start, match.end - match.start, Tag::inlineCode);
        add(base + match.start, match.marker, Tag::syntax);
        add(base + match.end - match.marker, match.marker, Tag::syntax);
    }
    if (!openers_.empty()) links(line, start, base);
    emphasis(line, start, base);
}

// Pairs each backtick run of length 1 or 2 with the next run of equal length. In "a `b` c" the run
// at 2 meets the one at 4, giving a span from 2 to 5. Longer runs take no part.
void MarkdownHighlighter::Recogniser::codeSpans(qsizetype start) {
    const std::vector<Run>& backticks = runs_[2];
    if (backticks.empty()) return;
    for (auto& starts : backtickStarts_) starts.clear();
    for (const Run& run : backticks)
        if (run.length <= 2) backtickStarts_[run.length].push_back(run.start);

    // One cursor per length that only moves forward, so the starts are passed once per line
    // however many openers there are.
    std::array<size_t, 3> cursor{};
    std::array<bool, 3> exhausted{};
    qsizetype minimumStart = start;
    for (const Run& run : backticks) {
        const qsizetype length = run.length;
        if (length > 2 || run.start < minimumStart || exhausted[length]) continue;
        ++work_;
        const std::vector<qsizetype>& starts = backtickStarts_[length];
        const qsizetype openerEnd = run.start + length;
        size_t& at = cursor[length];
        while (at < starts.size() && starts[at] <= openerEnd) {
            ++at;
            ++work_;
        }
        if (at == starts.size()) {
            // Later openers of this length lie further right, so they cannot find a closer either.
            exhausted[length] = true;
            continue;
        }
        const qsizetype closer = starts[at];
        const qsizetype firstBreak = lowerBound(breaks_, openerEnd);
        // A line break in between drops only this opener. minimumStart stays put, so the run
        // beyond the break may still open a span of its own.
        if (firstBreak < static_cast<qsizetype>(breaks_.size()) && breaks_[firstBreak] < closer) continue;
        codeSpans_.push_back({run.start, closer + length, length});
        minimumStart = closer + length;
    }
}

void MarkdownHighlighter::Recogniser::links(QStringView line, qsizetype start, qsizetype base) {
    const qsizetype n = line.size();
    // After "(" the first of these characters decides: ")" completes the link, while white space
    // rules it out.
    stops_.clear();
    for (qsizetype i = start; i < n; ++i)
        if (isWhite(line[i].unicode()) || line[i] == u')') stops_.push_back(i);
    work_ += n - start;

    qsizetype minimumStart = start;
    for (const qsizetype p : openers_) {
        if (p < minimumStart) continue;
        ++work_;
        if (p > start && line[p - 1] == u'\\') continue;
        const qsizetype closer = lowerBound(closers_, p + 1);
        // Later openers lie further right and would find no closer either, so the search ends.
        if (closer == static_cast<qsizetype>(closers_.size())) break;
        const qsizetype h = closers_[closer];
        // The closer must be a "]" with at least one character of text before it and "(" straight
        // after. For "[a](b)" p is 0, h is 2 and q is 5, so the text is 1 at 1 and the target 1 at
        // 4.
        if (h < p + 2 || line[h] != u']' || h + 1 >= n || line[h + 1] != u'(') continue;
        const qsizetype stop = lowerBound(stops_, h + 2);
        if (stop == static_cast<qsizetype>(stops_.size()) || line[stops_[stop]] != u')') continue;
        const qsizetype q = stops_[stop];
        // Moved on before the overlap test, so brackets inside a link rejected for touching code
        // are not tried again.
        minimumStart = q + 1;
        if (!free(p, q + 1)) continue;
        add(base + p + 1, h - p - 1, Tag::linkText);
        add(base + h + 2, q - h - 2, Tag::linkTarget);
        add(base + p, 1, Tag::syntax);
        add(base + h, 2, Tag::syntax);
        add(base + q, 1, Tag::syntax);
    }
}

// Goes through the table row by row, collecting openers and closers and then pairing them from the
// left. minimumStart begins anew for each row, so different styles can nest: "**a *b* c**" is bold
// with italic inside.
void MarkdownHighlighter::Recogniser::emphasis(QStringView line, qsizetype start, qsizetype base) {
    const qsizetype n = line.size();
    for (const Emphasis& row : emphasisTable) {
        const qsizetype length = row.length;
        emphasisOpeners_.clear();
        emphasisClosers_.clear();
        for (const Run& run : runs_[runList(row.character)]) {
            if (run.length != length) continue;
            const qsizetype s = run.start;
            const qsizetype e = s + length;
            const bool afterStart = s > start;
            // An opener needs visible text right after it and no backslash before it. The same run
            // may be listed as a closer too, and the pairing below decides which role it plays.
            const bool opens = e < n && !isWhite(line[e].unicode()) &&
                               (!afterStart || (line[s - 1] != u'\\' &&
                                                !(row.guardsWords && isWord(scalarBefore(line, s)))));
            const bool closes = afterStart && !isWhite(line[s - 1].unicode()) && line[s - 1] != u'\\' &&
                                !(row.guardsWords && e < n && isWord(scalarAt(line, e)));
            if (opens) emphasisOpeners_.push_back(s);
            if (closes) emphasisClosers_.push_back(s);
        }
        if (emphasisOpeners_.empty() || emphasisClosers_.empty()) continue;

        qsizetype minimumStart = start;
        size_t at = 0;
        for (const qsizetype o : emphasisOpeners_) {
            if (o < minimumStart) continue;
            ++work_;
            // Closers at or before the end of the opener are passed for good, because later
            // openers only lie further right.
            while (at < emphasisClosers_.size() && emphasisClosers_[at] <= o + length) {
                ++at;
                ++work_;
            }
            if (at == emphasisClosers_.size()) break;
            const qsizetype c = emphasisClosers_[at];
            const qsizetype firstBreak = lowerBound(breaks_, o + length);
            if (firstBreak < static_cast<qsizetype>(breaks_.size()) && breaks_[firstBreak] < c) continue;
            // The pair uses up its range even when the overlap test then rejects it, so its closer
            // cannot open another pair in this row.
            minimumStart = c + length;
            if (!free(o, c + length)) continue;
            // Each kind gets its own span over the same range, markers included, so "***a***"
            // yields both bold and italic.
            for (int k = 0; k < row.kindCount; ++k) add(base + o, c + length - o, row.kinds[k]);
            add(base + o, length, Tag::syntax);
            add(base + c, length, Tag::syntax);
        }
    }
}

namespace {

// Spans with equal location and length compare as equal, and both sorts below keep such spans in
// the order they were added.
bool precedes(const MarkdownSpan& a, const MarkdownSpan& b) {
    return a.range.location != b.range.location ? a.range.location < b.range.location
                                                : a.range.length < b.range.length;
}

// Sorts the spans of one line in place. Spans of different lines never interleave, so sorting
// line by line gives the order of sorting the whole list, at linear cost for short lines.
void sortFrom(std::vector<MarkdownSpan>& spans, size_t from) {
    // Stepping an iterator past the end is undefined, even where nothing is read.
    if (spans.size() < from + 2) return;
    const auto first = spans.begin() + static_cast<std::ptrdiff_t>(from);
    if (spans.end() - first <= 32) {
        // Insertion sort for short lists; swapping only when one strictly precedes the other keeps
        // equal spans in order, as stable_sort does.
        for (auto i = first + 1; i < spans.end(); ++i)
            for (auto j = i; j > first && precedes(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
    } else {
        std::stable_sort(first, spans.end(), precedes);
    }
}

}  // namespace

MarkdownHighlighter::LineAnalyser::LineAnalyser(qint64& work)
    : recogniser_(std::make_unique<Recogniser>(work)) {}

// Defined here because destroying the Recogniser needs its full definition, which only this source
// file has.
MarkdownHighlighter::LineAnalyser::~LineAnalyser() = default;

// Lines must come in text order with the same state, since a line's meaning depends on whether a
// fence is open. Spans are appended to out. An opening fence adds a code block of length 0, and
// the caller has to fill in the length once the block ends.
MarkdownHighlighter::LineRole MarkdownHighlighter::LineAnalyser::next(QStringView text, TextRange full,
                                                                      FenceState& state,
                                                                      std::vector<MarkdownSpan>& out) {
    const TextRange content = withoutTrailingTerminators(text, full);
    const QStringView line = text.sliced(content.location, content.length);
    const std::optional<Fence> fence = fenceMarker(line);
    if (state.inside) {
        // A block closes only on its own character, with a run at least as long as the opening one
        // and nothing but spaces or tabs after it. Three backticks inside a block opened with four
        // are therefore just content.
        if (fence && fence->character == state.character && fence->runLength >= state.runLength &&
            fence->closes) {
            out.push_back({{content.location + fence->leadingSpaces, content.length - fence->leadingSpaces},
                           Tag::syntax});
            state = {};
            return LineRole::closesBlock;
        }
        return LineRole::insideBlock;
    }
    if (fence && fence->opens) {
        // The block's span starts at the line's start; it goes before the fence's syntax span
        // unless both start together, when the (never shorter, later made) block goes after.
        const MarkdownSpan marker{
            {content.location + fence->leadingSpaces, content.length - fence->leadingSpaces}, Tag::syntax};
        if (fence->leadingSpaces == 0) out.push_back(marker);
        out.push_back({{full.location, 0}, Tag::codeBlock});
        if (fence->leadingSpaces > 0) out.push_back(marker);
        state = {true, fence->character, fence->runLength};
        return LineRole::opensBlock;
    }
    // Remembering the old size limits sorting to this line's spans; those already in out keep
    // their places.
    const size_t first = out.size();
    recogniser_->into(out);
    recogniser_->lineSpans(line, content.location);
    sortFrom(out, first);
    return LineRole::outside;
}

std::vector<MarkdownSpan> MarkdownHighlighter::analyze(const QString& text, qint64& work) {
    std::vector<MarkdownSpan> spans;
    const qsizetype size = text.size();
    if (size == 0) return spans;
    const QStringView view(text);
    LineAnalyser lines(work);

    FenceState state;
    qsizetype blockStart = 0;
    size_t codeBlock = 0;  // where the open block's span waits for its length
    for (qsizetype location = 0; location < size;) {
        const TextRange full = lineRange(view, location);
        const size_t first = spans.size();
        switch (lines.next(view, full, state, spans)) {
            case LineRole::opensBlock:
                // An index is kept because the vector may reallocate as later lines add spans. The
                // block is at first when the fence is indented and at first + 1 when it is not.
                codeBlock = first;
                while (spans[codeBlock].kind.tag != Tag::codeBlock) ++codeBlock;
                blockStart = full.location;
                break;
            case LineRole::closesBlock:
                // The block includes the closing line and its terminator: "```", "a" and "```",
                // each ending in a line feed, give 4 + 2 + 4 = 10.
                spans[codeBlock].range.length = full.end() - blockStart;
                break;
            case LineRole::outside:
            case LineRole::insideBlock:
                break;
        }
        location = full.end();
    }
    // A fence left open runs to the end of the text.
    if (state.inside) spans[codeBlock].range.length = size - blockStart;
    return spans;
}

// Treats the line on its own, with no fence state, and returns the spans in the order they were
// found, not sorted.
std::vector<MarkdownSpan> MarkdownHighlighter::lineSpans(QStringView line, qsizetype base, qint64& work) {
    std::vector<MarkdownSpan> spans;
    Recogniser recogniser(work);
    recogniser.into(spans);
    recogniser.lineSpans(line, base);
    return spans;
}

std::vector<MarkdownSpan> MarkdownHighlighter::inlineSpans(QStringView line, TextRange range, qsizetype base,
                                                           qint64& work) {
    std::vector<MarkdownSpan> spans;
    // Cutting the line at the end of the range keeps the rules from pairing a marker inside it
    // with one beyond it.
    const QStringView scanned = line.first(qBound<qsizetype>(0, range.end(), line.size()));
    const qsizetype start = qBound<qsizetype>(0, range.location, scanned.size());
    // An empty range, or one outside the line, gives no spans and builds no Recogniser.
    if (start < scanned.size()) {
        Recogniser recogniser(work);
        recogniser.into(spans);
        recogniser.inlineSpans(scanned, start, base);
    }
    return spans;
}

}  // namespace vantel
