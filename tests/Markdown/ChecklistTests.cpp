/*
 * Reads the open tasks out of one shared note and ticks them by text. Each open task is identified
 * by its text and a count of equal texts before it, and the tick tests pass that pair back to get
 * the changed note, or no value when nothing matches.
 */
#include "Markdown/Checklist.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// "Call Bob" stands here three times, under two kinds of marker, and the last one ends the text
// without a line break.
const QString note = QStringLiteral(
    "- [ ] Call Bob\n"
    "```\n"
    "- [ ] inside a fence\n"
    "```\n"
    "  ~~~\n"
    "- [ ] inside a tilde fence\n"
    "  ~~~\n"
    "*   [ ]\tSend CV  \n"
    "- [ ]  \n"
    "1) [ ] Call Bob\n"
    "- [x] done already\n"
    "[ ] no marker\n"
    "- [ ] Write\r\n"
    "- [ ] Call Bob");

}  // namespace

TEST(Checklist, OpenLinesSkipFencesEmptyItemsAndTickedOnes) {
    EXPECT_EQ(Checklist::openLines(note),
              QStringList({"Call Bob", "Send CV", "Call Bob", "Write", "Call Bob"}));
    EXPECT_EQ(Checklist::openLines(""), QStringList());
    EXPECT_EQ(Checklist::openLines("```\n- [ ] unclosed fence hides the rest"), QStringList());
}

TEST(Checklist, OpenItemsNumberIdenticalTexts) {
    // Numbers start at 0 for each text, so "Write" is 0 although it is the fourth item.
    const std::vector<Checklist::OpenItem> expected = {
        {"Call Bob", 0}, {"Send CV", 0}, {"Call Bob", 1}, {"Write", 0}, {"Call Bob", 2}};
    EXPECT_EQ(Checklist::openItems(note), expected);
}

TEST(Checklist, TickChangesOnlyTheChosenBox) {
    QString expected = note;
    expected.replace("1) [ ] Call Bob", "1) [x] Call Bob");
    EXPECT_EQ(Checklist::tick("Call Bob", 1, note), expected);

    expected = note;
    expected.replace("- [ ] Write\r\n", "- [x] Write\r\n");  // the CR of a CR LF line is kept
    EXPECT_EQ(Checklist::tick("Write", 0, note), expected);

    // The three equal items are numbered 0 to 2, so 3 is one past the last.
    EXPECT_EQ(Checklist::tick("Call Bob", 3, note), std::nullopt);
    EXPECT_EQ(Checklist::tick("Call Bob", -1, note), std::nullopt);
    EXPECT_EQ(Checklist::tick("inside a fence", 0, note), std::nullopt);
    EXPECT_EQ(Checklist::tick("done already", 0, note), std::nullopt);
    EXPECT_EQ(Checklist::tick("Call", 0, note), std::nullopt);
}

TEST(Checklist, ItemsCompareAsCanonicalEquivalents) {
    const QString decomposed = QStringLiteral("- [ ] Caf") + QChar(u'e') + QChar(0x0301);
    EXPECT_EQ(Checklist::tick(QStringLiteral("Caf") + QChar(0x00E9), 0, decomposed),
              QStringLiteral("- [x] Caf") + QChar(u'e') + QChar(0x0301));
    const std::vector<Checklist::OpenItem> items =
        Checklist::openItems(decomposed + "\n- [ ] Caf" + QChar(0x00E9));
    ASSERT_EQ(items.size(), 2u);
    // The composed é counts as a repeat of the decomposed one before it, hence 1 and not 0.
    EXPECT_EQ(items[1].occurrence, 1);
}

TEST(Checklist, UnicodeDigitsAreListNumbers) {
    EXPECT_EQ(Checklist::openLines(QStringLiteral("\u0663. [ ] Arabic-Indic")),
              QStringList({"Arabic-Indic"}));
    EXPECT_EQ(Checklist::openLines("1234567890. [ ] ten digits"), QStringList());
}
