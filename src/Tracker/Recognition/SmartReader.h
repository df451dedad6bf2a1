// A reader that may fill what the fixed rules left open (company, role, stage, deadline).
// None means no answer: unavailable, failed or too slow. It never throws.
#pragma once

#include "Notes/Organizer/ApplicationStage.h"
#include "Notes/Organizer/EmailText.h"
#include "Support/Clock.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

namespace vantel {

struct SmartReading {
    std::optional<QString> company;
    std::optional<QString> role;
    std::optional<ApplicationStage> stage;
    std::optional<Clock::WallTime> deadline;

    bool operator==(const SmartReading&) const = default;
};

class SmartReader {
public:
    virtual ~SmartReader() = default;
    virtual QCoro::Task<std::optional<SmartReading>> read(const EmailText& email) = 0;
};

}  // namespace vantel
