/*
 * Compiles a pattern once with ICU and runs searches that report UTF-16 offsets. The TextRegex
 * searches each make a new ICU matcher and leave the compiled pattern unchanged, while Matcher
 * keeps one and points it at each new text. A pattern that does not compile throws; an ICU error
 * during a search counts as no match, or ends the list of matches early.
 */
#include "Support/TextRegex.h"

#include "Support/IcuText.h"

#include <unicode/regex.h>

#include <stdexcept>

namespace vantel {

namespace {

TextRange rangeOf(int32_t start, int32_t end) {
    return TextRange{start, end - start};
}

// Call this only after a successful find, as ICU sets `status` to an error otherwise.
TextMatch currentMatch(const icu::RegexMatcher& matcher, UErrorCode& status) {
    TextMatch match;
    match.range = rangeOf(matcher.start(status), matcher.end(status));
    for (int32_t g = 1; g <= matcher.groupCount(); ++g) {
        // ICU gives -1 for a group that took no part: "(a)|(b)" on "b" yields an absent group,
        // then the range 0 to 1.
        const int32_t start = matcher.start(g, status);
        match.groups.append(start < 0 ? std::nullopt : std::optional(rangeOf(start, matcher.end(g, status))));
    }
    return match;
}

}  // namespace

TextRegex::TextRegex(const QString& pattern, unsigned options) : pattern_(pattern) {
    uint32_t flags = 0;
    if (options & caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & multiline) flags |= UREGEX_MULTILINE;
    if (options & dotAll) flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    compiled_.reset(icu::RegexPattern::compile(icuAlias(pattern_), flags, parseError, status));
    if (U_FAILURE(status) || !compiled_)
        throw std::invalid_argument("regular expression does not compile: " + pattern.toStdString());
}

// Defined here because the header only declares RegexPattern, and deleting it needs the full type.
TextRegex::~TextRegex() = default;
TextRegex::TextRegex(TextRegex&&) noexcept = default;
TextRegex& TextRegex::operator=(TextRegex&&) noexcept = default;

std::optional<TextMatch> TextRegex::firstMatch(const QString& text, qsizetype from) const {
    // Starting at the very end is allowed, since an empty match can lie there.
    if (from < 0 || from > text.size()) return std::nullopt;
    const icu::UnicodeString input = icuAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
    // The search starts at `from`, but the input is still the whole text: "^" does not match at
    // `from` merely because the search begins there.
    if (U_FAILURE(status) || !matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status))
        return std::nullopt;
    TextMatch match = currentMatch(*matcher, status);
    if (U_FAILURE(status)) return std::nullopt;
    return match;
}

QList<TextMatch> TextRegex::allMatches(const QString& text) const {
    QList<TextMatch> matches;
    const icu::UnicodeString input = icuAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
    if (U_FAILURE(status)) return matches;
    // ICU moves on by itself after an empty match, so a pattern such as "a*" cannot hold this loop
    // in place.
    while (matcher->find(status) && U_SUCCESS(status)) {
        matches.append(currentMatch(*matcher, status));
    }
    return matches;
}

// The ICU matcher refers to the compiled pattern, so `regex` must outlive this object.
TextRegex::Matcher::Matcher(const TextRegex& regex) : input_(std::make_unique<icu::UnicodeString>()) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(regex.compiled_->matcher(status));
    if (U_FAILURE(status) || !matcher_) throw std::runtime_error("cannot make a regular expression matcher");
}

TextRegex::Matcher::~Matcher() = default;

bool TextRegex::Matcher::find(QStringView text) {
    // A read-only alias of the caller's buffer: matching copies nothing.
    input_->setTo(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    // The matcher keeps a reference to `input_`, not a copy, which is why the string is a member
    // and not a local.
    matcher_->reset(*input_);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher_->find(0, status);
    return U_SUCCESS(status) && found;
}

qsizetype TextRegex::Matcher::start(int group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = matcher_->start(group, status);
    // After a failed find, or for a group number that the pattern lacks, ICU reports an error,
    // which becomes -1 as well.
    return U_SUCCESS(status) ? value : -1;
}

qsizetype TextRegex::Matcher::end(int group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = matcher_->end(group, status);
    return U_SUCCESS(status) ? value : -1;
}

bool TextRegex::matchesWhole(const QString& text) const {
    const icu::UnicodeString input = icuAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
    if (U_FAILURE(status)) return false;
    // The match must cover the whole input: "a" fails on "ab", where firstMatch would succeed.
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

}  // namespace vantel
