/*
 * Checks the text functions behind note search, with plain strings and no store: cleaning up a
 * query, finding its first match in a note, removing Markdown marks, and choosing the line shown
 * as a preview.
 */
#include "Notes/Stores/NoteSearchEngine.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace NoteSearchEngine;

TEST(NoteSearch, NormalizesQueries) {
    // The paragraph separator U+2029 counts as white space too, so nothing is left of this query.
    // Only the ends are trimmed; inner spaces stay.
    EXPECT_EQ(normalizedQuery(" \n\t\u2029"), std::nullopt);
    EXPECT_EQ(normalizedQuery("  two  words \n"), QString("two  words"));
    EXPECT_EQ(normalizedQuery("Case"), QString("Case"));
}

TEST(NoteSearch, MatchesIgnoringCaseAccentsAndWidth) {
    // The range is a start and a length in the original text: RÉSUMÉ begins at 3 and is 6 long.
    EXPECT_EQ(firstMatch("resume", QString::fromUtf8("My RÉSUMÉ here")), (TextRange{3, 6}));
    EXPECT_EQ(firstMatch("offer", QString::fromUtf8("an ｏｆｆｅｒ")), (TextRange{3, 5}));
    EXPECT_EQ(firstMatch("two  words", "two words"), std::nullopt);
    EXPECT_EQ(firstMatch("", "anything"), std::nullopt);
}

TEST(NoteSearch, StripsMarkdownSyntax) {
    struct Case {
        QString markdown;
        QString plain;
    };
    for (const Case& row : std::vector<Case>{
             {"# Heading", "Heading"},
             {"- [x] done task", "done task"},
             {"1. first", "first"},
             {"> quoted **bold**", "quoted bold"},
             {"see [site](https://example.com)", "see site"},
             {"a \t  b", "a b"},
             {"---", ""},
             {"- [ ]   ", ""},
         })
        EXPECT_EQ(strippingMarkdown(row.markdown), row.plain) << row.markdown.toStdString();
}

TEST(NoteSearch, PreviewsTheFirstLineWithText) {
    struct Case {
        QString note;
        QString preview;
    };
    // The limit is 140 characters. A line of exactly 140 stays whole; the last row has 141 and
    // comes back as 139 letters and an ellipsis, with no space before it.
    for (const Case& row : std::vector<Case>{
             {"\n  \n```\ncode line\n```", "code line"},
             {"~~~\n~~~\nafter", "after"},
             {"---", "(No text)"},
             {"", "(No text)"},
             {"\n\n \n", "(No text)"},
             {"- [ ]  \nnext line", "next line"},
             {"- [x] Called back", "Called back"},
             {"## Title\r\nbody", "Title"},
             {QString(140, 'a'), QString(140, 'a')},
             {QString(139, 'a') + " b", QString(139, 'a') + QString::fromUtf8("…")},
         })
        EXPECT_EQ(preview(row.note, 140), row.preview) << row.note.toStdString();
}

}  // namespace
}  // namespace vantel::test
