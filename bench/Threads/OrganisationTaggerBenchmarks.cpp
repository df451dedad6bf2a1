// The company detector's organisation pass over an email body, beside the least any
// tagger over word tokens must do: one ICU word-break pass over the same text. The pass
// should stay within five times the baseline and flat per character from 2k to 20k.
#include "Notes/Threads/CompanyDetector.h"
#include "Support/IcuText.h"

#include <benchmark/benchmark.h>

#include <unicode/brkiter.h>

#include <memory>

namespace vantel {
namespace {

// Mail-like prose with capitalised words, punctuation and line breaks, and one
// organisation name at the very end, so the whole body is read.
QString body(int characters) {
    const QString sentence = QStringLiteral(
        "Dear Ann, Thank you for your time on Tuesday. The Team in Berlin enjoyed it.\n"
        "We will Follow Up with next steps, and Maria from People Operations will write. ");
    QString text;
    while (text.size() < characters) text += sentence;
    text.truncate(characters - 24);
    text += QStringLiteral("\nTailspin Toys Company.");
    return text;
}

void organisationPass(benchmark::State& state) {
    const QString text = body(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CompanyDetector::organisation(text));
    state.SetItemsProcessed(state.iterations() * text.size());
}

void wordBreakPass(benchmark::State& state) {
    const QString text = body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> breaker(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        const icu::UnicodeString alias = icuAlias(text);
        breaker->setText(alias);
        int words = 0;
        for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; end = breaker->next())
            if (breaker->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) ++words;
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}

BENCHMARK(organisationPass)->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000);
BENCHMARK(wordBreakPass)->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000);

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
