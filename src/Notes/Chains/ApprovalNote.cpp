/*
 * Trims before cutting to 200 characters, so leading blanks use up none of them; absent and blank
 * notes both give nothing.
 */
#include "Notes/Chains/ApprovalNote.h"

#include "Support/Text.h"

namespace vantel {

std::optional<QString> cleanedDecisionNote(const std::optional<QString>& note) {
    if (!note) return std::nullopt;
    const QString cleaned = Text::characterPrefix(Text::trimmedWhitespaceAndNewlines(*note), 200);
    if (cleaned.isEmpty()) return std::nullopt;
    return cleaned;
}

}  // namespace vantel
