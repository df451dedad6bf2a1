/*
 * Decodes in three steps: parse the body, read the keys, then check once, because read() notes a
 * wrong type in the object instead of returning it. A single badly typed key drops the whole
 * record.
 */
#include "Mail/Bridge/OutlookSelection.h"

#include "Mail/Bridge/StrictJsonObject.h"
#include "Support/Text.h"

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
    // What a page posts is shown and stored: its texts pass the outside-text rule.
    if (record.subject) record.subject = Text::fromOutside(*record.subject, Text::Outside::line);
    // Subject and sender alone are rewritten; the other texts stay as posted.
    if (record.from) record.from = Text::fromOutside(*record.from, Text::Outside::line);
    return record;
}

}  // namespace vantel
