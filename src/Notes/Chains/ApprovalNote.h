// The note an approver gives when sending a request back: trimmed of white space and
// line breaks, at most 200 characters; nothing when empty.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

std::optional<QString> cleanedDecisionNote(const std::optional<QString>& note);

}  // namespace vantel
