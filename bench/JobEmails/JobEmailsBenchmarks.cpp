// Job-email reading over the labelled corpus (bench/Fixtures/job-corpus.jsonl, made by
// scripts/make-job-corpus), cycled to 1k, 10k and 100k emails: the pre-test, the full test
// with the stage, and the whole reading as the tracker filer awaits it. Beside them, one
// find of the rejection pattern with a single reused ICU matcher over the same texts (the
// subjects for the pre-test, the combined texts otherwise): the least any rule pass can do.
// Rates are per wall-clock second, since the whole reading works on a pool thread.
#include "Support/IcuText.h"
#include "Tracker/Recognition/InternshipReader.h"
#include "Tracker/Recognition/InternshipRules.h"

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unicode/regex.h>

#include <cstdlib>
#include <vector>

namespace vantel {
namespace {

const char* const rejectedPattern =
    R"((?i)\b(?:we regret to inform|regret to inform you|(?:are|is|will) not (?:be )?moving forward|not to move forward|(?:proceed|move forward|moving forward|continue|go) with other (?:candidates|applicants)|pursue other candidates|won't be proceeding|not be proceeding|will not be advancing|not be advancing|no longer under consideration|decided not to (?:move|proceed|advance|offer|extend)|(?:unable|not able) to offer you|(?:cannot|can't|can not) offer you|(?:you|you've|you have) (?:were|been|was) not selected|have not been selected|were not selected for|position has been filled|role has been filled|(?:go|going|gone) (?:in )?a different direction)\b)";

Clock::WallTime wallTime(const QString& iso) {
    return Clock::WallTime(
        std::chrono::milliseconds(QDateTime::fromString(iso, Qt::ISODate).toMSecsSinceEpoch()));
}

struct Corpus {
    std::vector<EmailText> emails;
    std::vector<QString> subjects;
    std::vector<QString> combined;

    Corpus() {
        QFile file(QStringLiteral(VANTEL_JOB_CORPUS));
        if (!file.open(QIODevice::ReadOnly)) std::abort();
        while (!file.atEnd()) {
            const QJsonObject row = QJsonDocument::fromJson(file.readLine()).object();
            EmailText email;
            const auto text = [&](const char* name) -> std::optional<QString> {
                const QJsonValue value = row.value(QLatin1String(name));
                return value.isString() ? std::optional(value.toString()) : std::nullopt;
            };
            email.subject = text("subject");
            email.senderLine = text("from");
            email.body = text("body");
            if (const auto date = text("date")) email.date = wallTime(*date);
            subjects.push_back(InternshipRules::subjectText(email));
            combined.push_back(InternshipRules::combinedText(email));
            emails.push_back(std::move(email));
        }
    }
};

const Corpus& corpus() {
    static const Corpus loaded;
    return loaded;
}

// One compiled pattern and one matcher, reset onto each text without copying it.
void rejectedFind(benchmark::State& state, const std::vector<QString>& texts) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(rejectedPattern), 0, status);
    if (U_FAILURE(status)) std::abort();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<icu::UnicodeString> aliases;
    for (const QString& text : texts) aliases.push_back(icuAlias(text));
    for (auto _ : state) {
        int found = 0;
        for (std::size_t i = 0; i < count; ++i) {
            matcher.reset(aliases[i % aliases.size()]);
            found += matcher.find(status) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RejectedFindOnSubjects(benchmark::State& state) {
    rejectedFind(state, corpus().subjects);
}
void RejectedFindOnCombined(benchmark::State& state) {
    rejectedFind(state, corpus().combined);
}

void PreTest(benchmark::State& state) {
    const auto& emails = corpus().emails;
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        int passed = 0;
        for (std::size_t i = 0; i < count; ++i)
            passed += InternshipRules::mightBeApplication(emails[i % emails.size()]);
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FullTestWithStage(benchmark::State& state) {
    const auto& emails = corpus().emails;
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        int passed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const EmailText& email = emails[i % emails.size()];
            if (InternshipRules::isApplication(email))
                passed += InternshipRules::stage(email).has_value() ? 2 : 1;
        }
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each email awaited in turn, as the filer does: the rules on a worker thread, no smart reader.
void WholeReading(benchmark::State& state) {
    const auto& emails = corpus().emails;
    const auto count = static_cast<std::size_t>(state.range(0));
    const ManualClock clock(wallTime(QStringLiteral("2026-03-02T09:00:00Z")));
    const InternshipReader reader(nullptr, [] { return false; }, clock);
    for (auto _ : state) {
        int read = 0;
        for (std::size_t i = 0; i < count; ++i)
            read += QCoro::waitFor(reader.read(emails[i % emails.size()])).has_value();
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(RejectedFindOnSubjects)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PreTest)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RejectedFindOnCombined)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FullTestWithStage)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WholeReading)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // the reader's awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
