/*
 * Checks the text commands as plain functions: a text and a selection or caret go in, and a
 * `TextEdit` comes out without any editor being involved. An edit names the range to replace in
 * the old text, the replacement, and the selection to show afterwards, which counts in the new
 * text. Tables hold one row per rule, and where a row gives the whole resulting text, `applied`
 * builds it from the edit. Commands that may not apply return an empty optional instead of an edit
 * that changes nothing. All positions are UTF-16 units.
 */
#include "Markdown/MarkdownFormatting.h"
#include "Markdown/TextScanning.h"
#include "Printing.h"

#include <gtest/gtest.h>

using namespace vantel;
using Inline = MarkdownFormatting::Inline;
using LineList = MarkdownFormatting::LineList;

namespace {

// `selection` counts in `text`, while the selection inside `expected` counts in `after`. With the
// caret at 3 in "a****b", bold removes the four units from 1, and the caret lands at 1 in "ab".
struct ToggleCase {
    const char* name;
    Inline style;
    QString text;
    TextRange selection;
    TextEdit expected;
    QString after;
};

}  // namespace

TEST(TextEditToggle, Table) {
    // Markers go around the core of the selection, and white space at its ends stays outside, so
    // "word\n" becomes "**word**\n" with 2 to 6 selected. In a run of three asterisks each style
    // takes off its own share: for "***word***" with the word selected, italic replaces 2 to 8 and
    // leaves "**word**", while bold replaces 1 to 9 and leaves "*word*". A selection of spaces
    // alone has no core and comes back unchanged.
    const ToggleCase cases[] = {
        {"bold caret inserts a pair", Inline::bold, "ab", {1, 0}, {{1, 0}, "****", {3, 0}}, "a****b"},
        {"bold caret in an empty pair removes it",
         Inline::bold,
         "a****b",
         {3, 0},
         {{1, 4}, "", {1, 0}},
         "ab"},
        {"italic caret in an empty bold pair inserts",
         Inline::italic,
         "****",
         {2, 0},
         {{2, 0}, "**", {3, 0}},
         "******"},
        {"italic caret in an empty italic pair removes",
         Inline::italic,
         "a**b",
         {2, 0},
         {{1, 2}, "", {1, 0}},
         "ab"},
        {"strike caret in an empty pair removes",
         Inline::strikethrough,
         "~~~~",
         {2, 0},
         {{0, 4}, "", {0, 0}},
         ""},
        {"code caret inserts", Inline::inlineCode, "", {0, 0}, {{0, 0}, "``", {1, 0}}, "``"},
        {"bold keeps a trailing line break outside",
         Inline::bold,
         "word\nnext",
         {0, 5},
         {{0, 5}, "**word**\n", {2, 4}},
         "**word**\nnext"},
        {"bold keeps CR LF and ideographic space outside",
         Inline::bold,
         "\u3000w\r\n",
         {0, 4},
         {{0, 4}, "\u3000**w**\r\n", {3, 1}},
         "\u3000**w**\r\n"},
        {"bold on spaces changes nothing", Inline::bold, "a   b", {1, 3}, {{1, 3}, "   ", {1, 3}}, "a   b"},
        {"bold removes markers around the selection",
         Inline::bold,
         "**word**",
         {2, 4},
         {{0, 8}, "word", {0, 4}},
         "word"},
        {"bold removes markers inside the selection",
         Inline::bold,
         "**word**",
         {0, 8},
         {{0, 8}, "word", {0, 4}},
         "word"},
        {"italic on a bold-italic word leaves it bold",
         Inline::italic,
         "***word***",
         {3, 4},
         {{2, 6}, "word", {2, 4}},
         "**word**"},
        {"italic on a bold word makes it bold-italic",
         Inline::italic,
         "**word**",
         {2, 4},
         {{2, 4}, "*word*", {3, 4}},
         "***word***"},
        {"bold on a bold-italic word leaves it italic",
         Inline::bold,
         "***word***",
         {3, 4},
         {{1, 8}, "word", {1, 4}},
         "*word*"},
        {"selected bold-italic run unwraps as bold",
         Inline::bold,
         "***w***",
         {0, 7},
         {{0, 7}, "*w*", {0, 3}},
         "*w*"},
        {"selected bold-italic run unwraps as italic",
         Inline::italic,
         "***w***",
         {0, 7},
         {{0, 7}, "**w**", {0, 5}},
         "**w**"},
        {"code on two bare backticks wraps them",
         Inline::inlineCode,
         "``",
         {0, 2},
         {{0, 2}, "````", {1, 2}},
         "````"},
        {"strike unwraps its selection", Inline::strikethrough, "~~x~~", {0, 5}, {{0, 5}, "x", {0, 1}}, "x"},
        {"a surrogate pair is one core character",
         Inline::bold,
         u" \U0001F600 "_qs,
         {0, 4},
         {{0, 4}, u" **\U0001F600** "_qs, {3, 2}},
         u" **\U0001F600** "_qs},
        {"a selection beyond the text is clamped",
         Inline::italic,
         "ab",
         {10, 5},
         {{2, 0}, "**", {3, 0}},
         "ab**"},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TextEdit edit = MarkdownFormatting::toggle(c.style, c.text, c.selection);
        // The first check pins the exact range, replacement and selection, so an edit that
        // rewrites more text than needed fails even if the result reads the same. The second shows
        // that applying it gives the text written out in the row.
        EXPECT_EQ(edit, c.expected);
        EXPECT_EQ(edit.applied(c.text), c.after);
    }
}

TEST(TextEditLink, SelectsThePlaceholderOrPutsTheCaretInTheBrackets) {
    // With nothing selected the label is empty, so the caret goes just after the opening bracket:
    // 1 + 1 = 2.
    EXPECT_EQ(MarkdownFormatting::link("ab", {1, 0}), (TextEdit{{1, 0}, "[](https://)", {2, 0}}));
    const TextEdit edit = MarkdownFormatting::link("see site", {4, 4});
    // With a label the address is what remains to be typed, so it is selected. The edit starts at
    // 4 and "[site](" is 7 units long, which puts the placeholder at 11 with a length of 8.
    EXPECT_EQ(edit, (TextEdit{{4, 4}, "[site](https://)", {11, 8}}));
    EXPECT_EQ(edit.applied("see site").mid(11, 8), "https://");
}

TEST(TextEditHeading, Table) {
    struct Case {
        int level;
        QString text;
        qsizetype caret;
        TextEdit expected;
    };
    // The whole line is replaced and the caret goes to its end. A heading of the same level loses
    // its marker, and one of another level gets the new marker: "# Title" at level 2 becomes "##
    // Title" with the caret at 8. Level 9 is held to six number signs. Seven number signs are no
    // heading, so that line is kept as text behind the new marker. Leading spaces go with a
    // removed marker, as in "   # x", but stay as part of plain text, as in "  text".
    const Case cases[] = {
        {2, "## Title", 3, {{0, 8}, "Title", {5, 0}}},
        {2, "# Title", 0, {{0, 7}, "## Title", {8, 0}}},
        {2, "  text", 6, {{0, 6}, "##   text", {9, 0}}},
        {1, "   # x", 2, {{0, 6}, "x", {1, 0}}},
        {1, "#######  x", 0, {{0, 10}, "# #######  x", {12, 0}}},
        {9, "x", 0, {{0, 1}, "###### x", {8, 0}}},
        {1, "a\r\nb", 3, {{3, 1}, "# b", {6, 0}}},
        {1, "a\r\nb", 2, {{0, 1}, "# a", {3, 0}}},  // between CR and LF is still the first line
        {3, u"a\u2028b"_qs, 2, {{2, 1}, "### b", {7, 0}}},
        {1, "", 0, {{0, 0}, "# ", {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MarkdownFormatting::heading(c.level, c.text, {c.caret, 0}), c.expected);
    }
}

TEST(TextEditLineList, Table) {
    struct Case {
        const char* name;
        LineList kind;
        QString text;
        TextRange selection;
        QString after;
        TextRange selectionAfter;
    };
    // Markers come off only when the lines that aren't blank all have the wanted kind; otherwise
    // each of them is given that kind, and an old marker is replaced rather than doubled.
    // Numbering counts marked lines only, so the line after a blank one gets 3 and not 4. The
    // selection afterwards covers the changed lines: the first row grows by three markers of 3
    // units, from 6 to 15. An LF belongs to the line it ends, so a selection stopping right after
    // it leaves the next line alone.
    const Case cases[] = {
        {"numbering skips blank lines",
         LineList::numbered,
         "a\nb\n\nc",
         {0, 6},
         "1. a\n2. b\n\n3. c",
         {0, 15}},
        {"a second numbered list removes the markers",
         LineList::numbered,
         "1. a\n2. b\n\n3. c",
         {0, 15},
         "a\nb\n\nc",
         {0, 6}},
        {"all ticked tasks lose marker and box", LineList::task, "- [x] a\n- [X] b", {0, 15}, "a\nb", {0, 3}},
        {"a mixed block is re-marked with open boxes",
         LineList::task,
         "- [x] a\nplain\n1) b",
         {0, 18},
         "- [ ] a\n- [ ] plain\n- [ ] b",
         {0, 27}},
        {"other kinds are re-marked with one space",
         LineList::bullet,
         "1)   x\n- [x] y",
         {0, 14},
         "- x\n- y",
         {0, 7}},
        {"a caret marks its line and ends at it", LineList::bullet, "x\ny", {0, 0}, "- x\ny", {3, 0}},
        {"a selection ending after a line break leaves the next line",
         LineList::bullet,
         "a\nb\n",
         {0, 2},
         "- a\nb\n",
         {0, 3}},
        {"indentation stays before the marker", LineList::bullet, "\t x", {1, 0}, "\t - x", {5, 0}},
        {"blank lines stay unmarked", LineList::bullet, "  ", {0, 2}, "  ", {0, 2}},
        {"CR LF endings are kept", LineList::bullet, "a\r\n\r\nb\r\n", {0, 8}, "- a\r\n\r\n- b\r\n", {0, 11}},
        {"CR LF markers come off without the CR", LineList::bullet, "- a\r\n- b", {0, 8}, "a\r\nb", {0, 4}},
        {"a final U+2028 survives unmarking",
         LineList::bullet,
         u"- a\u2028"_qs,
         {0, 4},
         u"a\u2028"_qs,
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the resulting text and selection are compared here, so the edit is free in how much
        // of the block it replaces.
        const TextEdit edit = MarkdownFormatting::lineList(c.kind, c.text, c.selection);
        EXPECT_EQ(edit.applied(c.text), c.after);
        EXPECT_EQ(edit.selection, c.selectionAfter);
    }
}

TEST(TextEditContinueList, Table) {
    struct Case {
        QString text;
        qsizetype caret;
        std::optional<TextEdit> expected;
    };
    // At the end of an item the marker is repeated on a new line: "9) item" gets "\n10) ", five
    // units, which moves the caret from 7 to 12. A ticked box is continued as an open one. An item
    // without text is cleared instead, indentation included, so "a\n  - " loses the 4 units from
    // 2. Numbers go up by one and lose leading zeros, but 999999999 is repeated rather than
    // growing to ten digits. A caret before the end of the line, or outside the text, gives no
    // edit.
    const Case cases[] = {
        {"9) item", 7, TextEdit{{7, 0}, "\n10) ", {12, 0}}},
        {"- [x] done", 10, TextEdit{{10, 0}, "\n- [ ] ", {17, 0}}},
        {"  *\tx", 5, TextEdit{{5, 0}, "\n  *\t", {10, 0}}},
        {"a\n  - ", 6, TextEdit{{2, 4}, "", {2, 0}}},
        {"- [ ]  ", 7, TextEdit{{0, 7}, "", {0, 0}}},
        {"999999999. x", 12, TextEdit{{12, 0}, "\n999999999. ", {24, 0}}},
        {"007. x", 6, TextEdit{{6, 0}, "\n8. ", {10, 0}}},
        {u"\u0663. x"_qs, 4, TextEdit{{4, 0}, u"\n\u0663. "_qs, {8, 0}}},  // a Unicode digit is repeated
        {"1. a\r\nb", 4, TextEdit{{4, 0}, "\n2. ", {8, 0}}},
        {"- item", 3, std::nullopt},
        {"plain", 5, std::nullopt},
        {"-item", 5, std::nullopt},
        {"- a", -1, std::nullopt},
        {"- a", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MarkdownFormatting::continueList(c.text, c.caret), c.expected);
    }
}

TEST(TextEditToggleTask, Table) {
    struct Case {
        QString text;
        qsizetype index;
        std::optional<TextEdit> expected;
    };
    // The index has to touch the box itself: in "- [x] item" that is 2, 3 or 4, while 1 and 7 give
    // no edit. Only the character between the brackets is replaced, which keeps the length, and
    // the caret goes right behind the box. In "a\n12. [ ] b" the box starts at 6, so 7 is replaced
    // and the caret lands at 9.
    const Case cases[] = {
        {"- [x] item", 4, TextEdit{{3, 1}, " ", {5, 0}}},
        {"- [X] item", 2, TextEdit{{3, 1}, " ", {5, 0}}},
        {"- [ ] item", 3, TextEdit{{3, 1}, "x", {5, 0}}},
        {"a\n12. [ ] b", 6, TextEdit{{7, 1}, "x", {9, 0}}},
        {"- [x] item", 7, std::nullopt},
        {"- [x] item", 1, std::nullopt},
        {"[ ] not a list", 1, std::nullopt},
        {"- [ ]", 3, std::nullopt},  // no spacing after the box: not a task
        {"- [ ] a", 7, std::nullopt},
        {"- [ ] a", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MarkdownFormatting::toggleTask(c.text, c.index), c.expected);
    }
}

TEST(TextEditLineContent, CountsTerminatorsAsTheStringClassDoes) {
    struct Case {
        QString text;
        qsizetype index;
        TextRange content;
    };
    // The content leaves out the terminator, and CR LF counts as one, so index 2 in "a\r\nb" still
    // belongs to the first line. After a final line break there is one more, empty line, and an
    // index beyond the text is taken as its end: both 2 and 9 give {2, 0} for "a\n".
    const Case cases[] = {
        {"a\r\nb", 0, {0, 1}},
        {"a\r\nb", 2, {0, 1}},
        {"a\r\nb", 3, {3, 1}},
        {"a\rb", 2, {2, 1}},
        {u"a\u2028b\u2029c"_qs, 2, {2, 1}},
        {u"a\u2028b\u2029c"_qs, 4, {4, 1}},
        {u"a\u0085b"_qs, 0, {0, 2}},  // U+0085 ends the line but stays in its content
        {u"a\u0085b"_qs, 2, {2, 1}},
        {"a\n", 2, {2, 0}},
        {"a\n", 9, {2, 0}},
        {"", 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(MarkdownFormatting::lineContent(c.text, c.index), c.content);
    }
    // A range ending with a terminator ends there; one ending on a CR takes its LF.
    EXPECT_EQ(lineRange(u"a\nb\nc", TextRange{0, 2}), (TextRange{0, 2}));
    // The range stops between CR and LF, so it grows from 2 to 3 to keep the pair together.
    EXPECT_EQ(lineRange(u"a\r\nb", TextRange{0, 2}), (TextRange{0, 3}));
    // The range starts on the first line's LF, which pulls in that whole line, and stops before
    // the second line's LF, which is added. It therefore runs from 0 to 4.
    EXPECT_EQ(lineRange(u"a\nb\nc", TextRange{1, 2}), (TextRange{0, 4}));
}
