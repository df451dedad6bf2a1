// A compiled ICU regular expression (ICU pattern syntax) applied to QString.
// Ranges are UTF-16 offsets into the searched text. ICU semantics hold throughout:
// `\d`, `\w` and `\s` are Unicode classes, `.` stops at any line terminator and `$`
// also matches before a final line terminator. A TextRegex may be shared between
// threads: each search makes its own matcher, and a Matcher belongs to one thread.
#pragma once

#include "Support/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
class UnicodeString;
U_NAMESPACE_END

namespace vantel {

struct TextMatch {
    TextRange range;
    // Capture groups 1…n; absent for a group that took no part in the match.
    QList<std::optional<TextRange>> groups;

    bool operator==(const TextMatch&) const = default;
};

class TextRegex {
public:
    enum Option : unsigned {
        none = 0,
        caseInsensitive = 1u << 0,
        multiline = 1u << 1,  // ^ and $ at every line
        dotAll = 1u << 2,     // . also matches line ends
    };

    // Throws std::invalid_argument when the pattern does not compile.
    explicit TextRegex(const QString& pattern, unsigned options = none);
    ~TextRegex();
    TextRegex(TextRegex&&) noexcept;
    TextRegex& operator=(TextRegex&&) noexcept;

    const QString& pattern() const { return pattern_; }

    std::optional<TextMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    // All non-overlapping matches from the start, in order.
    QList<TextMatch> allMatches(const QString& text) const;
    bool matchesWhole(const QString& text) const;
    bool containsMatch(const QString& text) const { return firstMatch(text).has_value(); }

    // One matcher reused for text after text, so matching many short pieces (the lines of a
    // note) neither copies them nor makes a matcher each time. The piece must outlive the
    // groups read from it.
    class Matcher {
    public:
        explicit Matcher(const TextRegex& regex);
        ~Matcher();
        Matcher(const Matcher&) = delete;
        Matcher& operator=(const Matcher&) = delete;

        // The first match in `text`, whose ends count as the input's ends for the anchors.
        bool find(QStringView text);
        // Bounds of a group of the last match (0: the whole match), as offsets into its text;
        // -1 for a group that took no part.
        qsizetype start(int group) const;
        qsizetype end(int group) const;
        qsizetype length(int group) const { return end(group) - start(group); }
        bool matched(int group) const { return start(group) >= 0; }

    private:
        std::unique_ptr<icu::UnicodeString> input_;
        std::unique_ptr<icu::RegexMatcher> matcher_;
    };

private:
    QString pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
};

}  // namespace vantel
