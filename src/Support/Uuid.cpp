#include "Support/Uuid.h"

namespace vantel {

QString uuidString(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString newUUIDString() { return uuidString(QUuid::createUuid()); }

// 8-4-4-4-12 hexadecimal digits, checked by hand: lists parse an id per row.
std::optional<QUuid> parseUUID(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex) return std::nullopt;
    }
    return QUuid::fromString(text);
}

}  // namespace vantel
