// Time per character of highlighting notes of mixed Markdown from 1k to 1M characters; the
// recogniser is linear, so the per-character figure should stay flat as notes grow.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <string_view>

#include "../MixedMarkdown.h"
#include "Markdown/MarkdownHighlighter.h"
#include "Support/Allocator.h"

using namespace vantel;
using vantel::bench::mixedMarkdown;

namespace {

void analyzeMixedMarkdown(benchmark::State& state) {
    const QString text = mixedMarkdown(state.range(0));
    qint64 work = 0;
    for (auto _ : state) {
        work = 0;
        benchmark::DoNotOptimize(MarkdownHighlighter::analyze(text, work));
    }
    const double characters = static_cast<double>(text.size());
    state.SetItemsProcessed(state.iterations() * text.size());
    state.counters["ns_per_char"] = benchmark::Counter(
        characters * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["work_per_char"] = static_cast<double>(work) / characters;
}

}  // namespace

BENCHMARK(analyzeMixedMarkdown)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

// The allocator settings of the application's main (see Support/Allocator.h). Run with
// --default_allocator to see the figures with glibc's defaults.
extern const bool benchChoosesItsAllocator = true;

int main(int argc, char** argv) {
    bool defaultAllocator = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--default_allocator") {
            defaultAllocator = true;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    if (!defaultAllocator) vantel::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
