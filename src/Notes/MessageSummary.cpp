/*
 * Condenses a selected message into short display texts and one date. from() reads the reported
 * fields, and the subject and sender both pass through clean(), after which displaySender() picks
 * the name or address out of the sender.
 */
#include "Notes/MessageSummary.h"

#include "Notes/FieldValue.h"
#include "Support/Text.h"

namespace vantel {

namespace {

bool isNameTrim(char32_t c) {
    return Text::isSpaceOrTab(c) || c == U'"';
}

}  // namespace

const MessageSummary& MessageSummary::empty() {
    static const MessageSummary none;
    return none;
}

MessageSummary MessageSummary::from(const SelectedMessage& message) {
    MessageSummary summary;
    summary.subject = clean(fieldValue(message.subject), subjectLimit);
    if (const std::optional<QString> sender = fieldValue(message.sender)) {
        summary.sender = displaySender(*sender);
        summary.senderAddress = *sender;
    }
    summary.date = fieldValue(message.dateReceived);
    if (!summary.date) summary.date = fieldValue(message.dateSent);
    return summary;
}

std::optional<QString> MessageSummary::clean(const std::optional<QString>& text, qsizetype limit) {
    if (!text) return std::nullopt;
    const QString collapsed = Text::collapseWhitespace(*text);
    if (collapsed.isEmpty()) return std::nullopt;
    return Text::truncatedCharacters(collapsed, limit);
}

std::optional<QString> MessageSummary::displaySender(const QString& sender) {
    // The cut comes before the parsing, so an overlong sender ends in "…" instead of ">" and is
    // shown without being split.
    const std::optional<QString> shown = clean(sender, senderLimit);
    if (!shown) return std::nullopt;
    const qsizetype open = Text::firstCharacter(*shown, u'<');
    if (open < 0 || !Text::endsWithCharacter(*shown, u'>')) return shown;
    // Quotes go along with the blanks: "Ann Lee" in quotes before the bracket gives Ann Lee.
    const QString name = Text::trimmed(shown->left(open), isNameTrim);
    if (!name.isEmpty()) return name;
    // For "<ann>" open is 0 and the size 5, so three characters from position 1 remain.
    return shown->mid(open + 1, shown->size() - open - 2);
}

}  // namespace vantel
