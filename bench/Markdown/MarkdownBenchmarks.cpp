// Time per character of highlighting notes of mixed Markdown from 1k to 1M characters; the
// recogniser is linear, so the per-character figure should stay flat as notes grow.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QString>
#include <QStringList>
#include <string_view>

#include "Markdown/MarkdownHighlighter.h"

using namespace vantel;

namespace {

// A note of `size` characters built from a cycle of typical lines: headings, paragraphs with
// emphasis, code and links, lists, tasks, quotes, rules and fenced code.
QString mixedMarkdown(qsizetype size) {
    const QStringList lines = {
        "# Interview with **Acme** on Friday",
        "Thanks for the call — we talked about the *platform* team and the `deploy` pipeline.",
        "- [ ] Send the **portfolio** link to [Dana](https://example.com/dana)",
        "- [x] Call **Bob** about ~~Tuesday~~ Thursday",
        "1. Prepare the take-home _exercise_ and a short __summary__",
        "2) Ask about the notice period and `on-call`",
        "> Looking forward to hearing from you, and please *do* reply by email.",
        "",
        "Plain text without any markup at all, just words that go on for a while longer.",
        "Some a_b_c snake_case and 2*3*4 arithmetic, a stray [bracket and a ``code ` span``.",
        "---",
        "```swift",
        "let answer = 42 // **not bold** inside a fence",
        "```",
        "  * nested bullet with ***strong emphasis*** and a [link](message:%3Cid@example.com%3E)",
        "## Next steps",
    };
    QString text;
    text.reserve(size + 200);
    for (int i = 0; text.size() < size; ++i) {
        text += lines[i % lines.size()];
        text += i % 7 == 6 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    text.truncate(size);
    return text;
}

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

// glibc hands the pages of a large freed block back to the kernel, so each call would otherwise
// pay for faulting its span list in afresh; keeping them measures the recogniser itself. Run with
// --default_allocator to see the figures with glibc's defaults.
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
    if (!defaultAllocator) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
