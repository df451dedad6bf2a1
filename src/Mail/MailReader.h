// Answers one typed reading of the mail client within a time limit. Never throws: every
// ending is a RunnerOutcome. Thunderbird's reader and the mail stand-in's implement it;
// models hold this interface so tests can give another implementation.
#pragma once

#include "Mail/MailReading.h"
#include "Mail/RunnerOutcome.h"

#include <QCoroTask>

#include <chrono>

namespace vantel {

class MailReader {
public:
    virtual ~MailReader() = default;
    virtual QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds deadline) = 0;
};

}  // namespace vantel
