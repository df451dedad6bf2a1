// One email filed to a tracker item, with the stage read from it and how it was filed.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Organizer/ApplicationStage.h"
#include "Notes/Organizer/ThreadItemSource.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct ApplicationEmail {
    QUuid id;  // the email reference
    MessageIdentity identity = MessageIdentity::unscopedRFC(QString());
    std::optional<QString> title;
    std::optional<Clock::WallTime> mailDate;
    std::optional<ApplicationStage> stage;  // absent when none was read or it was added by hand
    ThreadItemSource source = ThreadItemSource::automatic;

    bool operator==(const ApplicationEmail&) const = default;
};

}  // namespace vantel
