// Spell checking marks the misspelled words of prose, not of code or link targets, and offers
// replacements; without Enchant in the build there is simply no checker.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>

#include "Markdown/MarkdownHighlighter.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Markdown/Views/SpellChecker.h"
#include "TestSupport.h"

using namespace vantel;

namespace {

// Knows a fixed set of words; suggests the known word of the same length.
struct FixedWords final : SpellChecker {
    QStringList words{QStringLiteral("call"), QStringLiteral("Bob"), QStringLiteral("about"),
                      QStringLiteral("the")};
    int asked = 0;
    // The match is exact and depends on case: "Bob" is known, "bob" is not.
    bool isCorrect(const QString& word) override {
        ++asked;
        return words.contains(word);
    }
    // Goes by length alone and keeps the order of the list, so "Bbo" gets both "Bob" and "the".
    QStringList suggestions(const QString& word) override {
        QStringList result;
        for (const QString& known : words)
            if (known.size() == word.size()) result.append(known);
        return result;
    }
};

// The highlighter's analysis has to come from the same text, because its ranges tell the checker
// which parts are code or link targets. The work counter is required by analyze and not used here.
std::vector<TextRange> misspelled(SpellChecker& checker, const QString& text) {
    qint64 work = 0;
    return checker.misspelledRanges(text, MarkdownHighlighter::analyze(text, work));
}

TEST(SpellChecker, MarksMisspelledProseButNotCodeLinksOrNames) {
    FixedWords checker;
    // The fixed list knows neither "teh", "exmaple", "v2" nor "snake_case", so each would be
    // marked if code, link targets and identifier-like words were not skipped.
    const QString text = QStringLiteral(
        "call Bbo about `teh` [the](https://exmaple.com) v2 snake_case\n```\nteh\n```\nthe wrd");
    const std::vector<TextRange> ranges = misspelled(checker, text);
    // Stops the test on a wrong count, since the lines below index into the result.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(text.mid(ranges[0].location, ranges[0].length), QStringLiteral("Bbo"));
    EXPECT_EQ(text.mid(ranges[1].location, ranges[1].length), QStringLiteral("wrd"));
    // Position 6 is the middle of "Bbo"; the range covers the whole word, 5 to 7.
    EXPECT_EQ(SpellChecker::wordAt(text, 6), (TextRange{5, 3}));
}

TEST(SpellChecker, TheEditorUnderlinesMisspelledWords) {
    MarkdownEditor editor;
    auto checker = std::make_unique<FixedWords>();
    // The editor takes ownership of the checker, and it has to be set before the text is loaded by
    // update below.
    editor.setSpellChecker(std::move(checker));
    MarkdownEditor::Values values;
    values.text = QStringLiteral("call Bbo");
    values.sessionID = QUuid::createUuid();
    editor.update(values);
    const QTextBlock block = editor.textView()->document()->firstBlock();
    bool underlined = false;
    // Looks through the layout's extra formats, which only affect the display and leave the note's
    // text alone. Other ranges may be present, so one match at position 5 with length 3 is enough.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        underlined = underlined || (range.start == 5 && range.length == 3 &&
                                    range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline);
    EXPECT_TRUE(underlined);
}

TEST(SpellChecker, AWordListDictionaryKnowsItsWords) {
    if (!SpellChecker::isAvailable()) GTEST_SKIP() << "built without Enchant";
    test::TemporaryFolder folder;
    QFile list(folder.file(QStringLiteral("words.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("interview\nportfolio\n");
    // Closing writes the buffered words to disk before the dictionary reads the file by name.
    list.close();
    const auto checker = SpellChecker::wordList(list.fileName());
    ASSERT_NE(checker, nullptr);
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("interview")));
    // "intervew" lacks the second i; it has to be rejected and still be close enough for
    // "interview" to be suggested.
    EXPECT_FALSE(checker->isCorrect(QStringLiteral("intervew")));
    EXPECT_TRUE(checker->suggestions(QStringLiteral("intervew")).contains(QStringLiteral("interview")));
}

}  // namespace
