/*
 * Brings outside text into the one form that is stored or compared, answering nothing where a text
 * cannot be accepted.
 */
#include "Notes/Organizer/RemoteChangeRules.h"

#include "Notes/RecordLimits.h"
#include "Support/Text.h"

namespace vantel {

std::optional<QString> RemoteChangeRules::cleanRole(const std::optional<QString>& role) {
    if (!role) return std::nullopt;
    const QString collapsed = Text::collapseWhitespace(Text::fromOutside(*role, Text::Outside::line));
    // Tested before the cut below, so an "@" beyond the length limit still refuses the role.
    if (collapsed.isEmpty() || collapsed.contains(u'@')) return std::nullopt;
    return Text::characterPrefix(collapsed, RecordLimits::role.most);
}

QString RemoteChangeRules::roleKey(const QString& role) {
    return Text::collapseWhitespace(Text::lowercased(role));
}

QString RemoteChangeRules::companyKey(const QString& companyName) {
    // Composing comes last, because folding can leave text that is not composed.
    return QStringLiteral("name:") + Text::nfc(Text::foldCase(companyName));
}

// Unlike a role, a text that is too long is refused, not shortened.
std::optional<QString> RemoteChangeRules::cleanChecklistText(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString collapsed = Text::collapseWhitespace(Text::fromOutside(*text, Text::Outside::line));
    // 200 characters for the user; the schema's CHECK counts scalars, so both must hold.
    if (collapsed.isEmpty() || Text::characterCount(collapsed) > maxChecklistText ||
        Text::scalarCount(collapsed) > maxChecklistText)
        return std::nullopt;
    return collapsed;
}

}  // namespace vantel
