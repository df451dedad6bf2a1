// Where the update model gets the releases: the feed's releases in feed order (maybe
// none listed), or nothing when the feed could not be fetched or read.
#pragma once

#include "Updates/ReleaseInfo.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace vantel {

class UpdateFetching {
public:
    virtual ~UpdateFetching() = default;
    virtual QCoro::Task<std::optional<std::vector<ReleaseInfo>>> releases() = 0;
};

}  // namespace vantel
