// One stage of a tracker's stage list, in the tracker's stage order.
#pragma once

#include "Notes/Organizer/StageRef.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantel {

struct StageInfo {
    StageRef ref = StageRef::builtin(ApplicationStage::saved);
    QString name;
    bool isBuiltin = false;
    bool ends = false;  // items at this stage are finished

    bool operator==(const StageInfo&) const = default;
};

// The stage that receives items which lose theirs: the first stage in list order that is
// neither `besides` nor the built-in saved stage (saved never receives items this way).
std::optional<StageInfo> fallback(const std::vector<StageInfo>& stages,
                                  const std::optional<StageRef>& besides);

}  // namespace vantel
