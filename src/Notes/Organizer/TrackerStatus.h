// The status of a noted email or of an email, stored as its text.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace vantel {

enum class TrackerStatus { open, waiting, done };

inline constexpr std::array<TrackerStatus, 3> allTrackerStatuses{TrackerStatus::open, TrackerStatus::waiting,
                                                                 TrackerStatus::done};

QString rawValue(TrackerStatus status);
// The word shown for it: "Open", "Waiting" or "Done".
QString displayWord(TrackerStatus status);
// Exact, case-sensitive match of a stored text; nothing for any other text.
std::optional<TrackerStatus> trackerStatusFromRaw(const QString& raw);

// JSON: the text alone. Reading another value throws nlohmann::json::exception.
void to_json(nlohmann::json& json, TrackerStatus status);
void from_json(const nlohmann::json& json, TrackerStatus& status);

}  // namespace vantel
