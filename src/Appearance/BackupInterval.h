// How often automatic backups run.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class BackupInterval { daily, weekly };

template <>
struct RawValues<BackupInterval> {
    // The length is written out, so a third row does not compile until the 2 becomes 3.
    static constexpr std::array<std::pair<BackupInterval, const char*>, 2> table{{
        {BackupInterval::daily, "daily"},
        {BackupInterval::weekly, "weekly"},
    }};
};

}  // namespace vantel
