// The analysis kept through edits gives the spans of a full analysis after every edit, and
// the stretch it reports holds every line whose spans changed.
#include "Markdown/MarkdownAnalysis.h"
#include "Markdown/TextScanning.h"
#include "Printing.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <random>

using namespace vantel;
using Tag = MarkdownSpan::Tag;

namespace {

std::vector<MarkdownSpan> analyzed(const QString& text) {
    qint64 work = 0;
    return MarkdownHighlighter::analyze(text, work);
}

// What a full analysis gives for the lines that `range` touches: their own spans and the
// code block around them.
std::vector<MarkdownSpan> analyzedLines(const QString& text, TextRange range) {
    if (text.isEmpty()) return {};
    const qsizetype location = std::min(range.location, text.size() - 1);
    const qsizetype last = std::clamp(range.end() - 1, location, text.size() - 1);
    const qsizetype from = lineRange(text, location).location;
    const qsizetype to = lineRange(text, last).end();
    std::vector<MarkdownSpan> lines;
    for (const MarkdownSpan& span : analyzed(text)) {
        const bool own = span.range.location >= from && span.range.location < to;
        const bool around =
            span.kind.tag == Tag::codeBlock && span.range.location < from && span.range.end() > from;
        if (own || around) lines.push_back(span);
    }
    return lines;
}

// Pieces that make the line rules, fences, inline rules and every kind of line break meet.
const QStringList pieces = {
    "# ",   "## ",  "- ",    "1. ",    "* ",    "> ",     "- [ ] ", "- [x] ", "---",        "***", "```",
    "````", "~~~",  "```js", "`",      "``",    "*",      "**",     "***",    "_",          "__",  "~~",
    "[",    "](",   ")",     "[a](b)", "\\",    " ",      "\t",     "word",   "x",          "\n",  "\n",
    "\n",   "\r\n", "\r",    "\r",     "# h\r", "\u2028", "\u2029", "\u0085", "\U0001F600",
};

QString randomText(std::mt19937& random, int count) {
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString text;
    for (int i = 0; i < count; ++i) text += pieces[pick(random)];
    return text;
}

TEST(MarkdownAnalysis, RandomEditsGiveTheSpansOfAFullAnalysis) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 8; ++round) {
        QString text = randomText(random, 120);
        MarkdownAnalysis analysis;
        analysis.reset(text);
        ASSERT_EQ(analysis.spans(), analyzed(text));
        EXPECT_EQ(analysis.takeChanges(), std::nullopt);

        for (int step = 0; step < 60; ++step) {
            std::uniform_int_distribution<qsizetype> where(0, text.size());
            qsizetype location = where(random);
            // Every third edit starts just after a carriage return, where a line feed joins it.
            const qsizetype carriageReturn = text.indexOf(u'\r', location);
            if (step % 3 == 1 && carriageReturn >= 0) location = carriageReturn + 1;
            std::uniform_int_distribution<qsizetype> howMuch(0,
                                                             std::min<qsizetype>(6, text.size() - location));
            const TextRange removed{location, step % 4 == 0 ? 0 : howMuch(random)};
            const QString inserted = step % 5 == 0 ? QString() : randomText(random, 1 + step % 3);
            const QString before = text;
            text.replace(removed.location, removed.length, inserted);
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " at " << location);

            const TextRange region = analysis.edit(text, removed, inserted.size());
            ASSERT_EQ(analysis.spans(), analyzed(text));
            EXPECT_LE(region.location, location);
            EXPECT_GE(region.end(), location + inserted.size());

            // Outside the stretch nothing changed but the positions after it.
            const qsizetype delta = inserted.size() - removed.length;
            std::vector<MarkdownSpan> oldOutside, newOutside;
            for (const MarkdownSpan& span : analyzed(before)) {
                if (span.range.end() <= region.location) oldOutside.push_back(span);
                if (span.range.location >= region.end() - delta)
                    oldOutside.push_back({{span.range.location + delta, span.range.length}, span.kind});
            }
            for (const MarkdownSpan& span : analyzed(text))
                if (span.range.end() <= region.location || span.range.location >= region.end())
                    newOutside.push_back(span);
            EXPECT_EQ(newOutside, oldOutside);

            const TextRange asked{where(random) % (text.size() + 1), step % 7};
            EXPECT_EQ(analysis.spans(asked), analyzedLines(text, asked));
        }
    }
}

// A keystroke costs its line (and the one before when it is made at a line's start); a new
// fence costs every line whose fence state it changes.
TEST(MarkdownAnalysis, AnEditReanalysesOnlyTheLinesWhoseStateChanged) {
    const QString line = QStringLiteral("- a **b** line\n");
    const QString original = line.repeated(100) + QStringLiteral("```\ncode\n```\n") + line.repeated(100);
    const qsizetype block = 100 * line.size();

    struct Row {
        const char* name;
        qsizetype location, removed;
        QString inserted;
        qsizetype regionLines;  // the lines of the new text that were analysed again
    };
    const Row rows[] = {
        {"a character in the middle of a line", 5 * line.size() + 3, 0, "x", 1},
        {"a character at the start of a line", 5 * line.size(), 0, "x", 2},
        {"a line break", 7 * line.size() + 3, 0, "\n", 2},
        {"a character inside the code block", block + 6, 0, "y", 1},
        {"the info text of the opening fence", block + 3, 0, "js", 1},
        {"the closing fence taken away", block + 9, 4, "", 1 + 100},
        {"a fence that turns what follows into code", 50 * line.size(), 0, "```\n", 1 + 1 + 50 + 3 + 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString text = original;
        MarkdownAnalysis analysis;
        analysis.reset(text);
        text.replace(row.location, row.removed, row.inserted);
        const TextRange region = analysis.edit(text, {row.location, row.removed}, row.inserted.size());
        EXPECT_EQ(analysis.spans(), analyzed(text));
        EXPECT_EQ(QStringView(text).mid(region.location, region.length).count(u'\n'), row.regionLines);
    }
}

TEST(MarkdownAnalysis, ChangesGatherUntilTakenAndMoveWithLaterEdits) {
    QString text = QStringLiteral("one\ntwo\nthree\nfour\n");
    MarkdownAnalysis analysis;
    analysis.reset(text);
    text.insert(15, u'X');  // in "four"
    analysis.edit(text, {15, 0}, 1);
    text.remove(0, 4);  // "one\n" goes; the stretch of "four" moves back by 4
    analysis.edit(text, {0, 4}, 0);
    EXPECT_EQ(analysis.takeChanges(), (TextRange{0, text.size()}));
    EXPECT_EQ(analysis.takeChanges(), std::nullopt);

    // An edit that does not fit the text it claims to change is taken as a new text.
    analysis.edit(QStringLiteral("# new"), {2, 1}, 3);
    EXPECT_EQ(analysis.spans(), analyzed(QStringLiteral("# new")));
    analysis.edit(QString(), {0, 5}, 0);
    EXPECT_TRUE(analysis.spans().empty());
    EXPECT_TRUE(analysis.spans({0, 0}).empty());
}

}  // namespace
