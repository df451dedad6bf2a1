/*
 * Runs one table of texts and ranges through `TemplateInsertion::snapped` and compares the range
 * that comes back. Ranges are a location and a length in UTF-16 units, so a position can fall
 * inside a surrogate pair or between a letter and its combining marks.
 */
#include "Markdown/TemplateInsertion.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantel {
namespace {

TEST(TemplateInsertion, SnapsToWholeCharactersAndClamps) {
    // The literal is split because b is a hex digit and would join the `\x80` escape. The pair
    // takes units 1 and 2, b is at 3, and the length is 4.
    const QString emoji = QString::fromUtf8(
        "a\xF0\x9F\x98\x80"
        "b");                                                         // a, one surrogate pair, b
    const QString accent = QString::fromUtf8("xe\xCC\x81\xCC\xA3y");  // x, e + two marks, y
    // Adding this to a location of 1 overflows `qsizetype`, so the length has to be bounded before
    // any end is computed.
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    struct Case {
        const char* what;
        QString text;
        TextRange given;
        TextRange expected;
    };
    const Case cases[] = {
        {"caret inside a surrogate pair moves after it", emoji, {2, 0}, {3, 0}},
        {"selection over half an emoji grows", emoji, {0, 2}, {0, 3}},
        {"selection starting inside an emoji grows back", emoji, {2, 2}, {1, 3}},
        {"caret inside combining marks moves after them", accent, {2, 0}, {4, 0}},
        {"selection inside marks covers the letter", accent, {3, 1}, {1, 3}},
        {"no location inserts at the end", emoji, {TemplateInsertion::notFound, 0}, {4, 0}},
        {"location beyond the text is clamped", emoji, {99, 5}, {4, 0}},
        {"negative location is clamped to 0", emoji, {-5, 0}, {0, 0}},
        {"caret at 0 stays", emoji, {0, 0}, {0, 0}},
        {"caret at the end stays", emoji, {4, 0}, {4, 0}},
        {"overflowing length ends at the text's end", emoji, {1, huge}, {1, 3}},
        {"negative length is an empty range", emoji, {1, -3}, {1, 0}},
        {"empty text", QString(), {3, 2}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(TemplateInsertion::snapped(c.given, c.text), c.expected) << c.what;
}

}  // namespace
}  // namespace vantel
