// What the mail stand-in answers to a reading, as typed values on its socket, and back.
// The stand-in says what it holds; StandInReader builds the reply text from that with
// MailReply, as Thunderbird's reader does from our add-on's answers, so the reply formats
// have one builder and the stand-in writes none of them.
//
// A message's value is a text or a whole number, null for a value without text, or
// {"error": number} for one the client could not give. The answers, by reading:
//   selection:   {"count": >= 0, "message"?: {"messageID", "subject", "sender",
//                 "dateReceived", "dateSent", "mailboxName", "accountID", "accountName",
//                 "recipientCount", "rowID", "contentLength"? (when content was asked)}}
//                 with a message exactly when the count is 1
//   details:     {"found": false} or {"found": true, "body", "headers", "recipients" (the
//                 addresses joined by ","), "ownAddresses" (likewise), "sender", "messageID"?}
//   aliases:     {"accounts": [{"id", "addresses": [texts]}]}
//   mailboxes:   {"mailboxes": [{"accountID", "accountName", "name", "sent": bool}]}
//   count, fingerprint: {"found": false} or {"found": true, "count": >= 0, "newest": seconds or null}
//   listing:     {"found": false} or {"found": true, "changed": true} or
//                {"found": true, "changed": false, "rows": [[seconds or null, subject, sender]]}
// Reading back is strict: a member missing, unknown or of another type, or a negative
// count, gives none, so that an answer of another form is an unreadable reply.
// Pure functions.
#pragma once

#include "Mail/MailReply.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vantel {

class StandInAnswers {
public:
    struct Selection {
        qint64 count = 0;
        std::optional<MailReply::Message> message;  // the one selected message
    };

    struct Folder {
        qint64 count = 0;
        std::optional<qint64> newestSeconds;
    };

    struct Listing {
        bool changed = false;  // the mailbox changed while it was listed
        QList<MailReply::Row> rows;
    };

    // A message or mailbox the stand-in does not hold is none.
    static nlohmann::json selection(const Selection& selection);
    static nlohmann::json details(const std::optional<MailReply::Details>& details);
    static nlohmann::json aliases(const QList<MailReply::AccountAddresses>& accounts);
    static nlohmann::json mailboxes(const QList<MailReply::Mailbox>& mailboxes);
    static nlohmann::json folder(const std::optional<Folder>& folder);
    static nlohmann::json listing(const std::optional<Listing>& listing);

    // None for an answer of another form; inside, none for "found": false.
    static std::optional<Selection> selectionOf(const nlohmann::json& answer);
    static std::optional<std::optional<MailReply::Details>> detailsOf(const nlohmann::json& answer);
    static std::optional<QList<MailReply::AccountAddresses>> aliasesOf(const nlohmann::json& answer);
    static std::optional<QList<MailReply::Mailbox>> mailboxesOf(const nlohmann::json& answer);
    static std::optional<std::optional<Folder>> folderOf(const nlohmann::json& answer);
    static std::optional<std::optional<Listing>> listingOf(const nlohmann::json& answer);
};

}  // namespace vantel
