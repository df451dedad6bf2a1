// Reads one job email: the fixed rules first, the company from the company detector, then,
// only when allowed and only for what the rules left open, a smart reader. Keeps no state
// between readings; `smartEnabled` and `now` are asked anew on each reading and may be
// called from any thread. The rules run on a worker thread, off the caller's.
#pragma once

#include "Notes/Organizer/InternshipReading.h"
#include "Tracker/Recognition/SmartReader.h"

#include <qcoro/qcorotask.h>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace vantel {

class InternshipReader {
public:
    InternshipReader(
        std::shared_ptr<SmartReader> smart, std::function<bool()> smartEnabled,
        const Clock& clock = Clock::system(),
        std::function<QTimeZone()> zone = [] { return QTimeZone::systemTimeZone(); });

    // None: not a job-application email.
    QCoro::Task<std::optional<InternshipReading>> read(EmailText email) const;
    // The rules' reading alone, on the calling thread.
    std::optional<InternshipReading> readByRules(const EmailText& email) const;

    static std::optional<QString> role(const std::optional<QString>& role,
                                       const std::optional<QString>& without);

    std::shared_ptr<SmartReader> smart;
    std::function<bool()> smartEnabled;
    std::function<Clock::WallTime()> now;
    std::function<QTimeZone()> zone;
};

}  // namespace vantel
