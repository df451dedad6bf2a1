#include "Support/Uuid.h"

namespace vantel {

QString uuidString(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString newUUIDString() { return uuidString(QUuid::createUuid()); }

// Checked by hand: lists parse an id per row, and a regular expression per row cost more
// than the rest of the row.
std::optional<QUuid> parseUUID(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

}  // namespace vantel
