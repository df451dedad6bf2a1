// What reading found in one job email: company, role, stage, deadline and requests.
#pragma once

#include "Notes/Organizer/ApplicationStage.h"
#include "Notes/Organizer/CompanyIdentity.h"
#include "Support/Clock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

struct InternshipReading {
    std::optional<CompanyIdentity> company;
    std::optional<QString> role;
    std::optional<ApplicationStage> stage;
    std::optional<Clock::WallTime> deadline;
    QStringList asks;
    bool usedSmartReader = false;

    bool operator==(const InternshipReading&) const = default;
};

}  // namespace vantel
