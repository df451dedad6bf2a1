// A ScriptRunner for tests: records every reading, script and deadline and answers
// with the outcomes queued, then with `fallback`.
#pragma once

#include "Mail/ScriptRunner.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace vantel::test {

class ScriptedRunner final : public ScriptRunner {
public:
    QCoro::Task<RunnerOutcome> run(QString script, std::chrono::nanoseconds deadline) override {
        // The call is recorded before an outcome is chosen, so it shows up even when the fallback
        // answers.
        scripts << script;
        deadlines.push_back(deadline);
        RunnerOutcome outcome = fallback;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        co_return outcome;
    }

    QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds deadline) override {
        // The reading is copied here before its request is moved out on the next line; the other
        // order would record an emptied request.
        readings.push_back(reading);
        // Passing through run() means that a reading also lands in `scripts` and `deadlines` and
        // uses up the same queue of outcomes.
        return run(std::move(reading.request), deadline);
    }

    void answer(const QString& text) { outcomes.push_back(RunnerOutcome::output(text)); }

    std::vector<MailReading> readings;

    QStringList scripts;
    std::vector<std::chrono::nanoseconds> deadlines;
    std::deque<RunnerOutcome> outcomes;
    RunnerOutcome fallback = RunnerOutcome::launchFailed();
};

}  // namespace vantel::test
