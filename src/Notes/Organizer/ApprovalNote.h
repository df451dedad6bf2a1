// The note an approver gives when sending a request back: trimmed of white space and
// line breaks, cut to whole characters holding at most 200 scalars (what the schema's
// CHECK counts); nothing when empty.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

inline constexpr qsizetype maxDecisionNote = 200;

std::optional<QString> cleanedDecisionNote(const std::optional<QString>& note);

}  // namespace vantel
