// The kind of job a role names, worked out from the role's words; never stored.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantel {

enum class JobKind { internship, fullTime, partTime, trades };

inline constexpr std::array<JobKind, 4> allJobKinds{JobKind::internship, JobKind::fullTime, JobKind::partTime,
                                                    JobKind::trades};

// Items counted: all of them, and those of each kind (allJobKinds' order).
struct ItemCounts {
    int all = 0;
    std::array<int, allJobKinds.size()> kinds{};
    bool operator==(const ItemCounts&) const = default;
};

QString rawValue(JobKind kind);
std::optional<JobKind> jobKindFromRaw(const QString& raw);
// Nothing for an empty role or the placeholder "Application" (any case); else the first
// of the intern, trade and part-time word lists that matches, or full time.
std::optional<JobKind> jobKind(const QString& role);

}  // namespace vantel
