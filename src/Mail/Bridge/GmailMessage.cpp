/*
 * Decodes a JSON body into a GmailMessage: the known keys are read into their optional fields, the
 * object is judged once, and the free texts are then cleaned.
 */
#include "Mail/Bridge/GmailMessage.h"

#include "Mail/Bridge/StrictJsonObject.h"
#include "Support/Text.h"

namespace vantel {

std::optional<GmailMessage> GmailMessage::decode(const QByteArray& body) {
    std::optional<StrictJsonObject> object = StrictJsonObject::parse(body);
    if (!object) return std::nullopt;
    GmailMessage record;
    object->read("messageId", record.messageId);
    object->read("subject", record.subject);
    object->read("from", record.from);
    object->read("date", record.date);
    object->read("account", record.account);
    object->read("body", record.body);
    object->read("parents", record.parents);
    object->read("recipientDomains", record.recipientDomains);
    object->read("fromMe", record.fromMe);
    object->read("count", record.count);
    // Asked after the reads, so one verdict covers them all and a bad field rejects the whole
    // record.
    if (!object->valid()) return std::nullopt;
    // What a page posts is shown and stored: its texts pass the outside-text rule.
    if (record.subject) record.subject = Text::fromOutside(*record.subject, Text::Outside::line);
    if (record.from) record.from = Text::fromOutside(*record.from, Text::Outside::line);
    // The body has a rule of its own, apart from the one-line rule for subject and sender.
    if (record.body) record.body = Text::fromOutside(*record.body, Text::Outside::body);
    return record;
}

}  // namespace vantel
