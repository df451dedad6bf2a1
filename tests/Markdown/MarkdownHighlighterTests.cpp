/*
 * Runs small Markdown texts through the analyser and compares the complete list of spans, so a
 * surplus span fails a test just as a missing one does. Most tests are tables of named rows handed
 * to one loop. The last test looks at the work counter instead of the spans, to hold the cost
 * linear in the length of the text. Positions and lengths count UTF-16 units, which matters in the
 * rows with emoji and supplementary letters.
 */
#include "Markdown/MarkdownHighlighter.h"
#include "Printing.h"

#include <gtest/gtest.h>

using namespace vantel;
using Tag = MarkdownSpan::Tag;
using Kind = MarkdownSpan::Kind;

namespace {

std::vector<MarkdownSpan> analyze(const QString& text) {
    // The analyser needs a counter to write to; the span tests have no use for its value.
    qint64 work = 0;
    return MarkdownHighlighter::analyze(text, work);
}

// Takes a bare tag as well as a full kind, so only headings and task boxes need to spell out their
// level or state.
MarkdownSpan span(Kind kind, qsizetype location, qsizetype length) {
    return {{location, length}, kind};
}

// The order of the spans counts, because the vectors are compared element by element. The rows
// list them by start, and at the same start the shorter one first.
struct Case {
    const char* name;
    QString text;
    std::vector<MarkdownSpan> spans;
};

// A mismatch does not stop the loop, so one run reports every failing row, each under its name.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyze(c.text), c.spans);
    }
}

}  // namespace

TEST(MarkdownHighlighter, WorkedExampleSpanForSpan) {
    const QString text = "- [x] **Call** Bob";
    // Guards the hand-counted positions below: marker and space take 2, the box 3, a space 1, the
    // bold word 8 and " Bob" 4.
    ASSERT_EQ(text.size(), 18);
    // Bold covers its asterisks too: 6 to 14, with the closing pair at 12. The ticked text starts
    // after the space behind the box and runs to the end, 6 + 12 = 18.
    const std::vector<MarkdownSpan> expected = {
        span(Tag::listMarker, 0, 1), span(Tag::hangingPrefix, 0, 2), span(Kind::taskBox(true), 2, 3),
        span(Tag::syntax, 6, 2),     span(Tag::bold, 6, 8),          span(Tag::taskDone, 6, 12),
        span(Tag::syntax, 12, 2),
    };
    EXPECT_EQ(analyze(text), expected);
}

TEST(MarkdownHighlighter, LineRules) {
    // The hanging prefix reaches from the line's start to its text. In the last row that is two
    // spaces, the digit, the parenthesis and a space, so 5, while the list marker is only the 2
    // units from position 2. A ticked box without text gives no taskDone span, as there is nothing
    // to cover.
    expectCases({
        {"empty text", "", {}},
        {"one line break", "\n", {}},
        {"heading",
         "## **x**",
         {span(Tag::syntax, 0, 2), span(Kind::heading(2), 0, 8), span(Tag::syntax, 3, 2),
          span(Tag::bold, 3, 5), span(Tag::syntax, 6, 2)}},
        {"number signs without text", "# ", {}},
        {"seven number signs", "####### x", {}},
        {"four spaces before the signs", "    # x", {}},
        {"hyphen rule", "---", {span(Tag::rule, 0, 3)}},
        {"spaced asterisk rule", " * * * ", {span(Tag::rule, 0, 7)}},
        {"underscore rule", "___", {span(Tag::rule, 0, 3)}},
        {"two hyphens", "--", {}},
        {"mixed rule characters", "-*-", {}},
        {"quote",
         "> *q*",
         {span(Tag::hangingPrefix, 0, 2), span(Tag::quoteMarker, 0, 2), span(Tag::blockquote, 0, 5),
          span(Tag::syntax, 2, 1), span(Tag::italic, 2, 3), span(Tag::syntax, 4, 1)}},
        {"a quote is never a list",
         ">> - x",
         {span(Tag::hangingPrefix, 0, 3), span(Tag::quoteMarker, 0, 3), span(Tag::blockquote, 0, 6)}},
        {"marker alone", "- ", {}},
        {"empty task",
         "- [ ] ",
         {span(Tag::listMarker, 0, 1), span(Tag::hangingPrefix, 0, 2), span(Kind::taskBox(false), 2, 3)}},
        {"upper-case X is ticked",
         "1. [X] a",
         {span(Tag::listMarker, 0, 2), span(Tag::hangingPrefix, 0, 3), span(Kind::taskBox(true), 3, 3),
          span(Tag::taskDone, 7, 1)}},
        {"a ticked box without text",
         "- [x] ",
         {span(Tag::listMarker, 0, 1), span(Tag::hangingPrefix, 0, 2), span(Kind::taskBox(true), 2, 3)}},
        {"indented item with a Unicode digit",
         u"  \u0663) x"_qs,
         {span(Tag::hangingPrefix, 0, 5), span(Tag::listMarker, 2, 2)}},
    });
}

TEST(MarkdownHighlighter, Fences) {
    // A block includes the line break after its closing fence: in the row with CR LF it ends at
    // 15, where "after" begins. It also starts at the line's start, so with an indented fence the
    // block is at 0 and the backticks at 2. The syntax span of an opening fence takes in the info
    // text, which makes "```swift" 8 long.
    expectCases({
        {"four backticks are not closed by three",
         "````\n```\ncode",
         {span(Tag::syntax, 0, 4), span(Tag::codeBlock, 0, 13)}},
        {"a backtick in the info text opens nothing",
         "```a`b\n*x*",
         {span(Tag::syntax, 7, 1), span(Tag::italic, 7, 3), span(Tag::syntax, 9, 1)}},
        {"a tilde fence closes only with tildes",
         "~~~\n```\n~~~\n",
         {span(Tag::syntax, 0, 3), span(Tag::codeBlock, 0, 12), span(Tag::syntax, 8, 3)}},
        {"a closing fence with info text does not close",
         "```\n``` x\n```\r\nafter",
         {span(Tag::syntax, 0, 3), span(Tag::codeBlock, 0, 15), span(Tag::syntax, 10, 3)}},
        {"an unclosed fence hides all later spans",
         "```swift\n# x\n**y**",
         {span(Tag::syntax, 0, 8), span(Tag::codeBlock, 0, 18)}},
        {"an indented fence block starts at its line",
         "  ```\nx\n  ```",
         {span(Tag::codeBlock, 0, 13), span(Tag::syntax, 2, 3), span(Tag::syntax, 10, 3)}},
        {"a fence alone at the end", "```", {span(Tag::syntax, 0, 3), span(Tag::codeBlock, 0, 3)}},
    });
}

TEST(MarkdownHighlighter, CodeSpansAndLinks) {
    // A run of backticks is closed only by a run of the same length: the double run at 4 passes
    // the single one at 7 and ends at 9. Bold and link give way when a code span lies inside them,
    // leaving only the code span. A link with an empty target still gets a target span, of length
    // 0. In "[x] [a](b)" the first bracket fails at its "]" and the link starts at 4, but in "[x
    // [a](b)" the first bracket wins and the text is "x [a".
    expectCases({
        {"single and double backticks",
         "`a` ``b`c``",
         {span(Tag::syntax, 0, 1), span(Tag::inlineCode, 0, 3), span(Tag::syntax, 2, 1),
          span(Tag::syntax, 4, 2), span(Tag::inlineCode, 4, 7), span(Tag::syntax, 9, 2)}},
        {"triple backticks inside a line", "x ```y``` z", {}},
        {"a single backtick needs a later single one", "`a``b", {}},
        {"bold around a code span",
         "**a `b` c**",
         {span(Tag::syntax, 4, 1), span(Tag::inlineCode, 4, 3), span(Tag::syntax, 6, 1)}},
        {"a link holding a code span",
         "[`b`](x)",
         {span(Tag::syntax, 1, 1), span(Tag::inlineCode, 1, 3), span(Tag::syntax, 3, 1)}},
        {"link",
         "[a](b)",
         {span(Tag::syntax, 0, 1), span(Tag::linkText, 1, 1), span(Tag::syntax, 2, 2),
          span(Tag::linkTarget, 4, 1), span(Tag::syntax, 5, 1)}},
        {"empty target",
         "[a]()",
         {span(Tag::syntax, 0, 1), span(Tag::linkText, 1, 1), span(Tag::syntax, 2, 2),
          span(Tag::linkTarget, 4, 0), span(Tag::syntax, 4, 1)}},
        {"a space in the target", "[a](b c)", {}},
        {"empty brackets", "[](x)", {}},
        {"after a backslash", "\\[a](b)", {}},
        {"brackets not followed by a parenthesis",
         "[x] [a](b)",
         {span(Tag::syntax, 4, 1), span(Tag::linkText, 5, 1), span(Tag::syntax, 6, 2),
          span(Tag::linkTarget, 8, 1), span(Tag::syntax, 9, 1)}},
        {"link text may hold a space and a bracket",
         "[x [a](b)",
         {span(Tag::syntax, 0, 1), span(Tag::linkText, 1, 4), span(Tag::syntax, 5, 2),
          span(Tag::linkTarget, 7, 1), span(Tag::syntax, 8, 1)}},
    });
}

TEST(MarkdownHighlighter, Emphasis) {
    // Inside a word only double asterisks mark anything; single asterisks and underscores stay
    // text. In "*a *b* c*" the opener at 0 takes the asterisk at 5, so the one at 3 stays plain
    // inside the italic and the last finds no partner. The emoji takes two units, which puts the
    // italic at 2. The letter U+1D400 also takes two, yet counts as one word character and blocks
    // the opener after it.
    expectCases({
        {"underscores inside a word", "a_b_c", {}},
        {"single asterisks inside a word", "a*b*c", {}},
        {"double asterisks inside a word",
         "a**b**c",
         {span(Tag::syntax, 1, 2), span(Tag::bold, 1, 5), span(Tag::syntax, 4, 2)}},
        {"double underscores",
         "__b__",
         {span(Tag::syntax, 0, 2), span(Tag::bold, 0, 5), span(Tag::syntax, 3, 2)}},
        {"three asterisks",
         "***x***",
         {span(Tag::syntax, 0, 3), span(Tag::bold, 0, 7), span(Tag::italic, 0, 7), span(Tag::syntax, 4, 3)}},
        {"four asterisks", "****x****", {}},
        {"strike", "~~s~~", {span(Tag::syntax, 0, 2), span(Tag::strike, 0, 5), span(Tag::syntax, 3, 2)}},
        {"three tildes inside a line", "a ~~~s~~~", {}},
        {"the earlier opener wins",
         "*a *b* c*",
         {span(Tag::syntax, 0, 1), span(Tag::italic, 0, 6), span(Tag::syntax, 5, 1)}},
        {"a backslash stops an opener", "\\*a*", {}},
        {"a space after the opener", "a * b*", {}},
        {"no emphasis across a vertical tab", u"*a\u000Bb*"_qs, {}},
        {"no code span across a form feed", u"`a\u000Cb`"_qs, {}},
        {"an emoji is no word character",
         u"\U0001F600*a*"_qs,
         {span(Tag::syntax, 2, 1), span(Tag::italic, 2, 3), span(Tag::syntax, 4, 1)}},
        {"a supplementary letter is a word character", u"\U0001D400*a*"_qs, {}},
        {"a combining mark guards the word", u"e\u0301_a_"_qs, {}},
    });
}

TEST(MarkdownHighlighter, LineTerminators) {
    // Each row shows that positions run on across the break: CR LF counts 2, so the second line of
    // the first row starts at 5, and a lone CR counts 1, so the heading starts at 4. In the U+2028
    // row the asterisks at 0 and 4 are on different lines and do not pair, which leaves only the
    // rule at 6.
    expectCases({
        {"CR LF lines",
         "# a\r\n**b**\r\n",
         {span(Tag::syntax, 0, 1), span(Kind::heading(1), 0, 3), span(Tag::syntax, 5, 2),
          span(Tag::bold, 5, 5), span(Tag::syntax, 8, 2)}},
        {"U+2028 and U+2029 end lines", u"*a\u2028b*\u2029---"_qs, {span(Tag::rule, 6, 3)}},
        {"U+0085 ends a line but stays in it",
         u"*a*\u0085*b*"_qs,
         {span(Tag::syntax, 0, 1), span(Tag::italic, 0, 3), span(Tag::syntax, 2, 1), span(Tag::syntax, 4, 1),
          span(Tag::italic, 4, 3), span(Tag::syntax, 6, 1)}},
        {"a lone CR ends a line",
         "***\r# h",
         {span(Tag::rule, 0, 3), span(Tag::syntax, 4, 1), span(Kind::heading(1), 4, 3)}},
    });
}

TEST(MarkdownHighlighter, WorkGrowsLinearly) {
    // Each line starts afresh, so the work of a note is the sum of the work of its lines.
    const QString line = "- [x] **Call** `Bob` about [the *offer*](https://example.com) ~~soon~~ _now_\n";
    qint64 one = 0;
    MarkdownHighlighter::analyze(line, one);
    qint64 many = 0;
    MarkdownHighlighter::analyze(line.repeated(500), many);
    // Without this a counter stuck at 0 would satisfy the equality below.
    EXPECT_GT(one, 0);
    EXPECT_EQ(many, 500 * one);

    // Within one line, delimiters without partners must not make the matching quadratic.
    auto workOf = [](const QString& text) {
        qint64 work = 0;
        MarkdownHighlighter::analyze(text, work);
        return work;
    };
    // Each unit repeats one kind of delimiter, so a search that starts over for each of them would
    // rescan the rest of the line every time.
    for (const QString& unit : {QString("` "), QString("*a "), QString("[a] "), QString("[a](b "),
                                QString("_a "), QString("**a ")}) {
        SCOPED_TRACE(unit.toStdString());
        const qint64 small = workOf(unit.repeated(2000));
        const qint64 large = workOf(unit.repeated(8000));
        // The text is four times as long, so linear work gives a ratio near 4 and quadratic work
        // one near 16. The factor 1.25 leaves room up to 5.
        EXPECT_LT(static_cast<double>(large) / static_cast<double>(small), 4.0 * 1.25);
    }
}
