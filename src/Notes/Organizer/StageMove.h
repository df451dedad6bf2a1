// The outcome of requesting a stage: moved at once, or waiting for an approver.
#pragma once

namespace vantel {

enum class StageMove { moved, requested };

}  // namespace vantel
