/*
 * Finds company names by walking the words once with ICU and adding a token for each. The
 * unfinished run of capitalised words is always the tail of `result`, tracked by runStart and
 * runLength; when a designator follows, tokens() cuts that tail off and puts one organisation
 * token in its place.
 */
#include "Notes/Threads/RuleOrganisationTagger.h"

#include "Support/IcuText.h"
#include "Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <memory>

namespace vantel {

namespace {

// Title-case letters count too; a word that starts with a digit does not, so it ends a run.
bool isCapitalised(const QString& text, qsizetype at) {
    const char32_t first = Text::scalarAt(text, at);
    return u_isupper(static_cast<UChar32>(first)) || u_istitle(static_cast<UChar32>(first));
}

// Only spaces and tabs between two words keep them in one run.
bool onlySpacesBetween(const QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    }
    return true;
}

std::unique_ptr<icu::BreakIterator> wordBreaker() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // On failure tokens() returns an empty list, so the text then simply has no organisations.
    if (U_FAILURE(status)) return nullptr;
    return breaker;
}

}  // namespace

const QSet<QString>& RuleOrganisationTagger::designators() {
    static const QSet<QString> words{
        QStringLiteral("Inc"),      QStringLiteral("LLC"),          QStringLiteral("Ltd"),
        QStringLiteral("Limited"),  QStringLiteral("GmbH"),         QStringLiteral("AG"),
        QStringLiteral("PLC"),      QStringLiteral("Corp"),         QStringLiteral("Corporation"),
        QStringLiteral("Company"),  QStringLiteral("Co"),           QStringLiteral("Group"),
        QStringLiteral("Holdings"), QStringLiteral("Technologies"), QStringLiteral("Labs"),
        QStringLiteral("Bank"),     QStringLiteral("Partners"),
    };
    return words;
}

const RuleOrganisationTagger& RuleOrganisationTagger::shared() {
    static const RuleOrganisationTagger tagger;
    return tagger;
}

std::vector<TaggedToken> RuleOrganisationTagger::tokens(const QString& text) const {
    std::vector<TaggedToken> result;
    if (text.isEmpty()) return result;
    std::unique_ptr<icu::BreakIterator> breaker = wordBreaker();
    if (!breaker) return result;
    // The iterator refers to this string during the walk instead of copying it, so it must stay a
    // named local that outlives the loop.
    const icu::UnicodeString alias = icuAlias(text);
    breaker->setText(alias);

    const QSet<QString>& designatorWords = designators();
    // The capitalised words just before the current one, as indexes into `result`, in a
    // run that nothing but spaces interrupted.
    qsizetype runStart = 0;  // index into result of the run's first word
    qsizetype runLength = 0;
    qsizetype lastEnd = -1;

    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next()) {
        if (breaker->getRuleStatus() < UBRK_WORD_NONE_LIMIT) continue;  // spaces and punctuation
        const TextRange range{start, end - start};
        const bool capitalised = isCapitalised(text, start);
        // Skipped punctuation still lies in the gap between the two words, so "Acme, Robotics"
        // starts a new run at "Robotics".
        const bool joined = runLength > 0 && onlySpacesBetween(text, lastEnd, start);
        if (!joined) runLength = 0;
        // Kept because the lengthening test below needs the end of the word before this one after
        // lastEnd has moved on.
        const qsizetype previousEnd = lastEnd;
        lastEnd = end;

        const bool designator =
            capitalised && designatorWords.contains(QStringView(text).mid(start, end - start).toString());
        // "Acme Holdings Group": a designator right after a tagged name lengthens it.
        if (designator && runLength == 0 && !result.empty() && result.back().isOrganisation &&
            result.back().range.end() == previousEnd && onlySpacesBetween(text, previousEnd, start)) {
            result.back().range.length = end - result.back().range.location;
            continue;
        }
        if (designator && runLength > 0) {
            // For "One Two Three Four Five Inc" the run is 5 and words is 4, so first is runStart
            // + 1: "One" stays a plain token and the rest becomes one token, "Two Three Four Five
            // Inc".
            const qsizetype words = std::min<qsizetype>(runLength, maxNameWords);
            const qsizetype first = runStart + (runLength - words);
            const qsizetype from = result[static_cast<size_t>(first)].range.location;
            result.resize(static_cast<size_t>(first));
            result.push_back({{from, end - from}, true});
            runLength = 0;
            continue;
        }
        if (!capitalised) {
            runLength = 0;
            result.push_back({range, false});
            continue;
        }
        // A designator with no name before it arrives here as an ordinary capitalised word and can
        // start a run: "Group Holdings" becomes one organisation.
        if (runLength == 0) runStart = static_cast<qsizetype>(result.size());
        result.push_back({range, false});
        ++runLength;
    }
    return result;
}

}  // namespace vantel
