/*
 * Finds a new stage for items that lose theirs, by list order alone; a list of just saved and
 * `besides` gives none.
 */
#include "Notes/Organizer/StageInfo.h"

namespace vantel {

std::optional<StageInfo> fallback(const std::vector<StageInfo>& stages,
                                  const std::optional<StageRef>& besides) {
    const StageRef saved = StageRef::builtin(ApplicationStage::saved);
    for (const StageInfo& stage : stages)
        if (stage.ref != saved && (!besides || stage.ref != *besides)) return stage;
    return std::nullopt;
}

}  // namespace vantel
