// Text helpers of the Markdown engine over QString's UTF-16 buffer: ICU regular expressions,
// line ranges that count line terminators as the platform's string class does, and trimming of
// white-space characters. Pure and safe from any thread; an IcuRegex may be shared between
// threads, a Matcher may not.
#pragma once

#include <unicode/uversion.h>
#include <QString>
#include <QStringView>
#include <memory>

#include "Markdown/TextRange.h"

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace vantel {

// A compiled ICU regular expression (no options). ICU semantics hold throughout: `\d`, `\w` and
// `\s` are Unicode classes, `.` stops at any line terminator and `$` also matches before a final
// line terminator.
class IcuRegex {
public:
    explicit IcuRegex(const char16_t* pattern);  // the patterns are constants: a bad one aborts
    ~IcuRegex();
    IcuRegex(const IcuRegex&) = delete;
    IcuRegex& operator=(const IcuRegex&) = delete;

    // Matches one piece of text at a time; the piece must outlive the groups read from it.
    class Matcher {
    public:
        explicit Matcher(const IcuRegex& regex);
        ~Matcher();
        Matcher(const Matcher&) = delete;
        Matcher& operator=(const Matcher&) = delete;

        // The first match in `text`, whose ends count as the input's ends for the anchors.
        bool find(QStringView text);
        // Whether the group took part in the last match; its bounds are offsets into that text.
        bool matched(int group) const { return start(group) >= 0; }
        qsizetype start(int group) const;
        qsizetype end(int group) const;
        qsizetype length(int group) const { return end(group) - start(group); }

    private:
        struct Input;
        std::unique_ptr<Input> input_;
        std::unique_ptr<icu::RegexMatcher> matcher_;
    };

    // Whether the expression matches anywhere in `text`.
    bool contains(QStringView text) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// U+000A, U+000D, U+0085, U+2028 and U+2029: the characters that end a line.
bool isLineTerminator(char16_t c);

// The whole lines that `range` touches, each with its terminator, a CR LF pair counting as one.
TextRange lineRange(QStringView text, TextRange range);
inline TextRange lineRange(QStringView text, qsizetype index) {
    return lineRange(text, TextRange{index, 0});
}

// `line` without the line feeds, carriage returns, U+2028 and U+2029 at its end.
TextRange withoutTrailingTerminators(QStringView text, TextRange line);

// `text` with spaces and tabs trimmed from both ends.
QStringView trimmedOfSpacesAndTabs(QStringView text);

// The lengths of the runs of white-space user-perceived characters at the start and at the end
// of `text` (a character counts when its first scalar has the Unicode White_Space property). When
// the whole text is white space the leading run is the whole text and the trailing run is 0.
struct WhitespaceEdges {
    qsizetype leading = 0;
    qsizetype trailing = 0;
};
WhitespaceEdges whitespaceEdges(QStringView text);

// The canonical (NFC) form of `text`, so canonically equivalent texts compare equal.
QString canonicalForm(QStringView text);

// The Unicode scalar at `index`, a surrogate pair combined; `before` reads the one ending there.
char32_t scalarAt(QStringView text, qsizetype index);
char32_t scalarBefore(QStringView text, qsizetype index);

}  // namespace vantel
