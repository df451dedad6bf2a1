#include "Mail/Bridge/GmailMessage.h"

#include "Mail/Bridge/StrictJsonObject.h"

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
    if (!object->valid()) return std::nullopt;
    return record;
}

}  // namespace vantel
