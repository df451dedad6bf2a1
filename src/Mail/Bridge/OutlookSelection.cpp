#include "Mail/Bridge/OutlookSelection.h"

#include "Mail/Bridge/StrictJsonObject.h"

namespace vantel {

std::optional<OutlookSelection> OutlookSelection::decode(const QByteArray& body) {
    std::optional<StrictJsonObject> object = StrictJsonObject::parse(body);
    if (!object) return std::nullopt;
    OutlookSelection record;
    object->read("internetMessageId", record.internetMessageId);
    object->read("subject", record.subject);
    object->read("from", record.from);
    object->read("received", record.received);
    object->read("account", record.account);
    object->read("recipients", record.recipients);
    object->read("count", record.count);
    object->read("sentAt", record.sentAt);
    if (!object->valid()) return std::nullopt;
    return record;
}

}  // namespace vantel
