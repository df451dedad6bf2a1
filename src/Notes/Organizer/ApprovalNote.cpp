/*
 * Reduces an approver's note to text worth keeping, or nothing.
 */
#include "Notes/Organizer/ApprovalNote.h"

#include "Support/Text.h"

namespace vantel {

std::optional<QString> cleanedDecisionNote(const std::optional<QString>& note) {
    if (!note) return std::nullopt;
    // Trimmed before the cut, so leading blanks use up none of the limit.
    const QString cleaned =
        Text::characterPrefixWithinScalars(Text::trimmedWhitespaceAndNewlines(*note), maxDecisionNote);
    if (cleaned.isEmpty()) return std::nullopt;
    return cleaned;
}

}  // namespace vantel
