// A ScriptRunner for tests: records every script and deadline and answers with the
// outcomes queued, then with `fallback`.
#pragma once

#include "Mail/ScriptRunner.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace vantel::test {

class ScriptedRunner final : public ScriptRunner {
public:
    QCoro::Task<RunnerOutcome> run(QString script, std::chrono::nanoseconds deadline) override {
        scripts << script;
        deadlines.push_back(deadline);
        RunnerOutcome outcome = fallback;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        co_return outcome;
    }

    void answer(const QString& text) { outcomes.push_back(RunnerOutcome::output(text)); }

    QStringList scripts;
    std::vector<std::chrono::nanoseconds> deadlines;
    std::deque<RunnerOutcome> outcomes;
    RunnerOutcome fallback = RunnerOutcome::launchFailed();
};

}  // namespace vantel::test
