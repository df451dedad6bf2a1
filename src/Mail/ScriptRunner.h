// Runs one script in a child program with a time limit. Never throws: every ending
// of the child is a RunnerOutcome. Models hold this interface so tests can give
// another implementation.
#pragma once

#include "Mail/RunnerOutcome.h"

#include <QCoroTask>

#include <chrono>

namespace vantel {

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    virtual QCoro::Task<RunnerOutcome> run(QString script, std::chrono::nanoseconds deadline) = 0;
};

}  // namespace vantel
