// The tint of an empty state: neutral, attention or error.
#pragma once

namespace vantel {

enum class VantelStateSeverity { neutral, attention, error };

}  // namespace vantel
