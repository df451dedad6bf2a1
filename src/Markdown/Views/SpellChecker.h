// Continuous spell checking for the note editor. The system checker uses Enchant with the
// dictionary of the user's language when the build found Enchant and a dictionary is
// installed; otherwise there is none and the editor checks nothing. Results are kept per
// word, so restyling a long note asks the dictionary only about words it has not seen.
// Main thread only.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "Markdown/MarkdownSpan.h"
#include "Markdown/TextRange.h"

namespace vantel {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    virtual bool isCorrect(const QString& word) = 0;
    virtual QStringList suggestions(const QString& word) = 0;

    // The misspelled words of the text, in order. Words inside code and link targets, and words
    // with digits or underscores (names of things rather than words), are not checked. Lines,
    // and the stretches of a line between its code, already seen are answered from memory.
    // With a `region`, only the lines it touches are checked, and `spans` need only cover them.
    std::vector<TextRange> misspelledRanges(const QString& text, const std::vector<MarkdownSpan>& spans,
                                            std::optional<TextRange> region = std::nullopt);
    // The word around an index, or an empty range.
    static TextRange wordAt(const QString& text, qsizetype index);

    // Whether this build can check spelling at all.
    static bool isAvailable();
    // The dictionary of `language` (such as "en_US"), or of English when it has none; none
    // when no dictionary is installed or the build has no spell checking.
    static std::unique_ptr<SpellChecker> system(const QString& language);
    // A checker that knows only the words of a word list file, one a line.
    static std::unique_ptr<SpellChecker> wordList(const QString& path);

private:
    // The misspelled words of one piece of text, relative to its start.
    std::vector<TextRange> misspelledIn(QStringView text);

    QHash<QString, std::vector<TextRange>> lines_;
};

}  // namespace vantel
