// A compiled ICU regular expression (ICU pattern syntax) applied to QString.
// Ranges are UTF-16 offsets into the searched text. A TextRegex may be shared
// between threads: each search makes its own matcher.
#pragma once

#include "Support/TextRange.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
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

private:
    QString pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
};

}  // namespace vantel
