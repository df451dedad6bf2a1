// Sentences: atoms from pieces, lines from fixed-size items, and the choice word's wave.
#include "Setup/Views/ChoiceWord.h"
#include "Setup/Views/KeyCap.h"
#include "Setup/Views/SentenceFlow.h"
#include "Setup/Views/SentenceText.h"
#include "Setup/Views/SetupPages.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <limits>

namespace vantel::test {
namespace {

using Piece = SentenceText::Piece;
using Atom = SentenceText::Atom;

// Line contents as item indexes, one string per line: "0 1|2".
QString shape(const std::vector<SentenceFlow::Line>& lines) {
    QStringList texts;
    for (const auto& line : lines) {
        QStringList items;
        // Prints the index stored in the item, not its place in the line, so an item that is lost,
        // repeated or moved to another line changes the text.
        for (const auto& item : line.items) items << QString::number(item.index);
        texts << items.join(' ');
    }
    return texts.join('|');
}

// Builds items that differ only in width and gap: each is 20 high with an ascent of 15, which
// leaves a descent of 5. gap says whether a word space stands before the item; without one it
// clings to the item on its left.
std::vector<SentenceFlow::Item> items(std::initializer_list<std::pair<double, bool>> widths) {
    std::vector<SentenceFlow::Item> result;
    for (const auto& [width, gap] : widths) result.push_back({QSizeF(width, 20), 15, gap});
    return result;
}

TEST(SentenceTextTest, AtomsCarryTheirWordSpaces) {
    // Text is cut at its spaces, so five words, the choice word and the full stop make seven
    // atoms. The space that ends the first piece isn't an atom: it becomes the gap of the choice
    // word. The full stop follows that word directly and so has no gap.
    const std::vector<Atom> atoms = SentenceText::atoms(
        {Piece::text("I read my mail in "), Piece::word(SetupWord::client), Piece::text(".")});
    ASSERT_EQ(atoms.size(), 7u);
    EXPECT_EQ(atoms[0], (Atom{QString("I"), false}));
    EXPECT_EQ(atoms[4], (Atom{QString("in"), true}));
    EXPECT_EQ(atoms[5], (Atom{SetupWord::client, true}));
    EXPECT_EQ(atoms[6], (Atom{QString("."), false}));

    EXPECT_TRUE(SentenceText::atoms({}).empty());
    // Only spaces: no atom, but the word after it is spaced; an opening space gives no gap.
    const auto spaced =
        SentenceText::atoms({Piece::word(SetupWord::login), Piece::text("  "), Piece::word(SetupWord::sort)});
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_TRUE(spaced[1].gap);
    EXPECT_FALSE(SentenceText::atoms({Piece::text(" Start")})[0].gap);
    // Two choice words with nothing between them still get a gap, unlike the full stop above,
    // which is text and clings.
    const auto words = SentenceText::atoms({Piece::word(SetupWord::login), Piece::word(SetupWord::sort)});
    EXPECT_FALSE(words[0].gap);
    EXPECT_TRUE(words[1].gap);
}

TEST(SentenceFlowTest, LinesBreakBetweenAtomsAndKeepClingingOnesTogether) {
    const double space = 5;
    struct Case {
        const char* name;
        double width;
        std::vector<SentenceFlow::Item> items;
        QString shape;
    };
    // The first two cases need 20 + 5 + 25 = 50, which 50.5 holds and 49.4 doesn't. In the third,
    // 20 + 5 + 20 = 45 fits but the full stop brings it to 55; having no gap, it can't be parted
    // from its word, so the break moves back to before item 1. In the fourth the word already
    // begins the line, there is no earlier break to use, and the full stop goes down alone.
    const std::vector<Case> cases{
        {"fits with half a pixel to spare", 50.5, items({{20, false}, {25, true}}), "0 1"},
        {"overruns by more", 49.4, items({{20, false}, {25, true}}), "0|1"},
        {"a clinging full stop takes its word along", 50, items({{20, false}, {20, true}, {10, false}}),
         "0|1 2"},
        {"a lone word leaves its full stop alone", 20, items({{20, false}, {10, false}}), "0|1"},
        {"an over-wide item stands alone", 30, items({{10, false}, {80, true}, {10, true}}), "0|1|2"},
        {"unspecified width: one line", std::numeric_limits<double>::infinity(),
         items({{300, false}, {300, true}, {10, false}}), "0 1 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(SentenceFlow::lines(c.width, c.items, space)), c.shape) << c.name;

    const auto one =
        SentenceFlow::lines(std::numeric_limits<double>::infinity(), items({{20, false}, {30, true}}), space);
    // With no limit on the width, measure gives the line's own: 20 + 5 + 30 = 55. One line adds no
    // line spacing to the height of 20.
    EXPECT_EQ(SentenceFlow::measure(one, std::numeric_limits<double>::infinity(), 4), QSizeF(55, 20));
    const auto empty = SentenceFlow::lines(100, {}, space);
    // A finite width is handed back as it is, even with no lines to fill it; with an infinite one
    // there is only the content to go by, here 0.
    EXPECT_EQ(SentenceFlow::measure(empty, 100, 4), QSizeF(100, 0));
    EXPECT_EQ(SentenceFlow::measure(empty, std::numeric_limits<double>::infinity(), 4), QSizeF(0, 0));
}

TEST(SentenceFlowTest, ItemsOfALineShareABaseline) {
    // The middle item reaches 20 above the baseline and 10 below it, the other two 15 and 5.
    std::vector<SentenceFlow::Item> mixed{
        {QSizeF(20, 20), 15, false}, {QSizeF(20, 30), 20, true}, {QSizeF(20, 20), 15, true}};
    // 20 + 5 + 20 fills the 45 exactly, so the third item starts a second line.
    const auto lines = SentenceFlow::lines(45, mixed, 5);
    ASSERT_EQ(lines.size(), 2u);
    // Ascent and descent are each the largest in the line, taken separately: 20 from 15 and 20, 10
    // from 5 and 10. The line is their sum, 30 high.
    EXPECT_EQ(lines[0].ascent, 20);
    EXPECT_EQ(lines[0].descent, 10);
    EXPECT_EQ(lines[1].ascent + lines[1].descent, 20);
    // The spacing of 4 goes between lines, so two lines count it once.
    EXPECT_EQ(SentenceFlow::measure(lines, 45, 4).height(), 30 + 20 + 4);
}

TEST(ChoiceWordTest, WaveAndDots) {
    // Each half wave is 8 long and the last takes what is left: 20 = 8 + 8 + 4.
    EXPECT_EQ(ChoiceWord::halfWaves(20), (std::vector<double>{8, 8, 4}));
    const QPainterPath wave = ChoiceWord::squigglePath(QRectF(0, 0, 20, 7));
    // The wave starts and ends on the same level, y = 4. In Qt y grows downwards, so a top below 4
    // means that the curve rises above that level.
    EXPECT_EQ(wave.elementAt(0), QPointF(0, 4));
    EXPECT_EQ(wave.currentPosition(), QPointF(20, 4));
    EXPECT_LT(wave.boundingRect().top(), 4);  // an arch first
    // The dots run along the middle of their strip, 1.5 / 2 = 0.75.
    EXPECT_EQ(ChoiceWord::dottedPath(QRectF(0, 0, 30, 1.5)).currentPosition(), QPointF(30, 0.75));
}

TEST(ChoiceWordTest, WaveDrawsWhenSquigglingAndLabelReadsTheValue) {
    QStringList picked;
    // The callback records each pick, so the last check also shows that setState by itself reports
    // none.
    ChoiceWord word(SetupWord::client, [&](const QString& text) { picked << text; });
    word.setState("Mail Stand-in", {"Mail Stand-in", "Gmail in Chrome"}, true);
    EXPECT_EQ(word.drawn(), 1);  // squiggled when shown: whole at once
    EXPECT_EQ(word.accessibleName(), "Where you read mail: Mail Stand-in");
    word.setState("Mail Stand-in", {"Mail Stand-in", "Gmail in Chrome"}, false);
    EXPECT_EQ(word.drawn(), 0);
    word.setState("Gmail in Chrome", {"Mail Stand-in", "Gmail in Chrome"}, false);
    EXPECT_EQ(word.drawn(), 0);  // a new value without the squiggle keeps the dots
    ASSERT_EQ(word.menu()->actions().size(), 2);
    EXPECT_TRUE(word.menu()->actions()[1]->isChecked());
    // Triggering the action does what a click in the menu would: the word passes the action's text
    // to the callback. The checked entry is the other one, so this is a real change of value.
    word.menu()->actions()[0]->trigger();
    EXPECT_EQ(picked, QStringList{"Mail Stand-in"});
}

TEST(KeyCapTest, SizeAndLift) {
    // One letter gives a square cap of 26. No third colour is given here, and the face starts at
    // the top although the fourth value is 2.
    KeyCap flat("A", {Qt::white, Qt::black, std::nullopt, 2, 26});
    EXPECT_EQ(flat.sizeHint(), QSize(26, 26));
    EXPECT_EQ(flat.faceRect().top(), 0);
    KeyCap lifted("⌘", {Qt::white, Qt::black, QColor(Qt::gray), 2, 26});
    EXPECT_EQ(lifted.faceRect().top(), 0);
    // With the third colour set, the fourth value moves the face: at 2 it sits at the top, at 0 it
    // has gone down by 2, as a pressed key does.
    KeyCap pressed("⌘", {Qt::white, Qt::black, QColor(Qt::gray), 0, 26});
    EXPECT_EQ(pressed.faceRect().top(), 2);
    // 26 is the least width, not a fixed one: a long label widens the cap.
    KeyCap wide("Backspace", {Qt::white, Qt::black, std::nullopt, 0, 26});
    EXPECT_GT(wide.sizeHint().width(), 26);
}

// Setup's last page says how Ctrl+Alt and the Home letter reach Home on this session.
TEST(HomeShortcutLineTest, SaysWhatIsTrueOfTheSession) {
    const std::pair<HotKeyReach, QString> rows[] = {
        {HotKeyReach::grabbed, QStringLiteral("Ctrl+Alt+K opens Home whenever you need it.")},
        {HotKeyReach::desktopAsked,
         QStringLiteral("Ctrl+Alt+K opens Home whenever you need it once your desktop "
                        "confirms Vantel's shortcuts; it may ask you now.")},
        {HotKeyReach::desktopRegistered,
         QStringLiteral("Ctrl+Alt+K opens Home whenever you need it: Vantel's "
                        "shortcuts are registered with your desktop.")},
    };
    // The letter goes in as a small k and has to come out as a capital in the sentence.
    for (const auto& [reach, line] : rows) EXPECT_EQ(homeShortcutLine(QStringLiteral("k"), reach), line);
    // These two reaches share only their opening here, so the start is compared and not the whole
    // line.
    for (HotKeyReach reach : {HotKeyReach::desktopRefused, HotKeyReach::none})
        EXPECT_TRUE(homeShortcutLine(QStringLiteral("k"), reach)
                        .startsWith(QStringLiteral("Ctrl+Alt+K opens Home from any Vantel window.")));
    // Where the desktop registered nothing, every command to bind is named.
    const QString refused = homeShortcutLine(QStringLiteral("k"), HotKeyReach::desktopRefused);
    for (const char* verb :
         {"vantel open-home", "vantel search", "vantel open-note", "vantel backup", "vantel quick-note"})
        EXPECT_TRUE(refused.contains(QLatin1String(verb))) << verb;
}

}  // namespace
}  // namespace vantel::test
