/*
 * Checks two text functions: one turns a reply into a short list of actions, the other adds those
 * actions to a note as checkbox lines. Parsing strips list markers and numbers, drops blanks,
 * "none" and repeats, and keeps at most five lines. Appending skips an action the note already
 * contains, comparing without regard to case under a given locale.
 */
#include "Notes/Extras/TodoSuggestions.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using TodoSuggestions::append;
using TodoSuggestions::parse;

// A marker is removed first and a number second, each once. So "- 2. Sign" loses both, while "1. -
// Sign" keeps its dash. A number is digits and a full stop with no space required, which is why
// "3.5 hours to log" becomes "5 hours to log".
TEST(TodoSuggestionsParse, MarkersNumbersNoneAndDuplicates) {
    struct Case {
        const char* name;
        QString reply;
        QStringList expected;
    } cases[] = {
        {"none alone", QStringLiteral("  NONE \n"), {}},
        {"none with a stop", QStringLiteral("None."), {"None."}},
        {"numbered", QStringLiteral("1. Send the form\n2. Call Ann"), {"Send the form", "Call Ann"}},
        {"parenthesis stays", QStringLiteral("1) Send the form"), {"1) Send the form"}},
        {"every marker",
         QStringLiteral("- [ ] a\n- [X] b\n* [ ] c\n[ ] d\n- e\n* f\n\u2022 g\nh"),
         {"a", "b", "c", "d", "e"}},
        {"same action twice",
         QStringLiteral("- Reply to Ann\n* reply to ann\nREPLY TO ANN"),
         {"Reply to Ann"}},
        {"number then dash keeps the dash", QStringLiteral("1. - Sign"), {"- Sign"}},
        {"dash then number loses both", QStringLiteral("- 2. Sign"), {"Sign"}},
        {"decimal number", QStringLiteral("3.5 hours to log"), {"5 hours to log"}},
        {"abbreviation stays", QStringLiteral("Ask Dr. Lee"), {"Ask Dr. Lee"}},
        {"version after a letter stays", QStringLiteral("v2. update"), {"v2. update"}},
        {"leading stop stays", QStringLiteral(".hidden file"), {".hidden file"}},
        {"other numerals", QStringLiteral("\u0663. Pay\n\u2163. Print"), {"Pay", "Print"}},
        {"blank and none lines are not counted",
         QStringLiteral("a\n\nnone\nb\r\nc\u2028d\u2029e\vf\fg"),
         {"a", "b", "c", "d", "e"}},
        {"only markers", QStringLiteral("-\n*\n- [ ]"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.reply), c.expected) << c.name;
}

TEST(TodoSuggestionsParse, LinesAreCutAt120CharactersAndCompareCut) {
    const QString longLine = QStringLiteral("a").repeated(200);
    // Both lines shrink to the same 120 characters, so comparing after the cut leaves one result;
    // comparing before it would leave two.
    const QStringList result = parse(longLine + QStringLiteral("\n") + QStringLiteral("a").repeated(130));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0], QStringLiteral("a").repeated(120));
    // Characters, not code units: an emoji counts once.
    EXPECT_EQ(parse(QStringLiteral("\U0001F600").repeated(130))[0],
              QStringLiteral("\U0001F600").repeated(120));
}

TEST(TodoSuggestionsAppend, OnlyNewLinesAfterOneEmptyLine) {
    // Passed explicitly, so the outcome does not depend on the language of the machine running the
    // tests.
    const QLocale english(QLocale::English);
    struct Case {
        const char* name;
        QStringList lines;
        QString note;
        QString expected;
    } cases[] = {
        {"all contained, any case",
         {"call ann", "SEND FORM"},
         "Call Ann today\n- send form",
         "Call Ann today\n- send form"},
        {"empty note", {"Call Ann"}, "", "- [ ] Call Ann"},
        {"only line feeds", {"Call Ann", "Pay"}, "\n\n\n", "- [ ] Call Ann\n- [ ] Pay"},
        {"three trailing line feeds", {"Pay"}, "Notes\n\n\n", "Notes\n\n- [ ] Pay"},
        {"spaces kept around the text", {"Pay"}, "\n  indented  \n", "  indented  \n\n- [ ] Pay"},
        {"composed and decomposed",
         {"Caf\u00e9 booking"},
         "cafe\u0301 BOOKING done",
         "cafe\u0301 BOOKING done"},
    };
    // Line feeds around the note are trimmed before the one empty line goes in: "Notes\n\n\n" with
    // "Pay" gives "Notes\n\n- [ ] Pay". Spaces are kept.
    for (const Case& c : cases) EXPECT_EQ(append(c.lines, c.note, english), c.expected) << c.name;
    const QString untouched = QStringLiteral("\r\nSame\r\n");
    // With nothing new to add, the note comes back as it was, without even the trimming of its
    // outer line breaks.
    EXPECT_EQ(append({QStringLiteral("same")}, untouched, english), untouched) << "byte for byte";
    // Matching is by substring, not by line: "xa" already contains "a" and "x", so only "b" counts
    // as new.
    EXPECT_EQ(TodoSuggestions::newLineCount({"a", "b", "x"}, QStringLiteral("xa"), english), 1);
}

TEST(TodoSuggestionsAppend, CaseFollowsTheLocale) {
    // Turkish dotted capital I lowers to i, so "İzmir" is contained in "izmir" there.
    EXPECT_EQ(
        append({QStringLiteral("\u0130zmir trip")}, QStringLiteral("izmir trip"), QLocale(QLocale::Turkish)),
        QStringLiteral("izmir trip"));
}

}  // namespace
}  // namespace vantel
