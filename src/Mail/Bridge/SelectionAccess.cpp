// Posted records as readings of the selection.
#include "Mail/Bridge/GmailBridge.h"
#include "Mail/Bridge/InternetDateTime.h"
#include "Mail/Bridge/OutlookBridge.h"

namespace vantel {

namespace {

// An empty text counts the same as an absent one, so "" never reaches a message as a value.
Field<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return Field<QString>::empty();
    return Field<QString>::value(*text);
}

// 0 selected is none, 2 or more are several, anything else (1, negative) one message.
std::optional<MailAccess> countAccess(const std::optional<qint64>& count) {
    const qint64 selected = count.value_or(1);
    if (selected == 0) return MailAccess::noSelection();
    // Capped before the cast: a posted 5000000000 becomes INT_MAX instead of wrapping to some
    // other number.
    if (selected >= 2)
        return MailAccess::multipleSelected(static_cast<int>(std::min<qint64>(selected, INT_MAX)));
    return std::nullopt;
}

}  // namespace

// The count decides first: with none or several selected, the other posted fields are ignored.
MailAccess OutlookBridge::access(const Selection& selection) {
    if (std::optional<MailAccess> counted = countAccess(selection.count)) return *counted;
    SelectedMessage message;
    message.messageID = nonEmpty(selection.internetMessageId);
    message.subject = nonEmpty(selection.subject);
    message.sender = nonEmpty(selection.from);
    if (selection.received) {
        // A date that does not parse leaves the field as it was constructed and keeps the rest of
        // the message.
        if (std::optional<Clock::WallTime> received = parseInternetDateTime(*selection.received))
            message.dateReceived = Field<Clock::WallTime>::value(*received);
    }
    if (selection.account)
        message.accountID = Field<QString>::value(QStringLiteral("outlook:") + selection.account->toLower());
    message.accountName = nonEmpty(selection.account);
    if (selection.recipients) message.recipientCount = Field<long long>::value(*selection.recipients);
    return MailAccess::message(std::move(message));
}

// Works like the Outlook reading above, except that the account's ID comes from the caller and is
// not built from the posted account, which gives only the name.
MailAccess GmailBridge::access(const Message& posted, const std::optional<QString>& accountID) {
    if (std::optional<MailAccess> counted = countAccess(posted.count)) return *counted;
    SelectedMessage message;
    message.messageID = nonEmpty(posted.messageId);
    message.subject = nonEmpty(posted.subject);
    message.sender = nonEmpty(posted.from);
    if (std::optional<Clock::WallTime> received = date(posted.date))
        message.dateReceived = Field<Clock::WallTime>::value(*received);
    message.accountID = nonEmpty(accountID);
    message.accountName = nonEmpty(posted.account);
    return MailAccess::message(std::move(message));
}

}  // namespace vantel
