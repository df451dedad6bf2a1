// A MailReader for tests: records every reading and deadline and answers with the
// outcomes queued, then with `fallback`.
#pragma once

#include "Mail/MailReader.h"

#include <deque>
#include <vector>

namespace vantel::test {

class QueuedReader final : public MailReader {
public:
    QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds deadline) override {
        readings.push_back(std::move(reading));
        deadlines.push_back(deadline);
        RunnerOutcome outcome = fallback;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        co_return outcome;
    }

    void answer(const QString& text) { outcomes.push_back(RunnerOutcome::output(text)); }

    std::vector<MailReading> readings;
    std::vector<std::chrono::nanoseconds> deadlines;
    std::deque<RunnerOutcome> outcomes;
    RunnerOutcome fallback = RunnerOutcome::failed();
};

}  // namespace vantel::test
