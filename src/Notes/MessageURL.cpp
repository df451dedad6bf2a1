/*
 * Writes a Message-ID into a mail link by walking its UTF-8 bytes and escaping those outside a
 * fixed set.
 */
#include "Notes/MessageURL.h"

#include "Support/Text.h"

namespace vantel {

namespace {

bool staysUnencoded(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    static constexpr char kept[] = "!$&'()*+,-.:;=@_~";
    // The array includes its terminating zero, which must not let a zero byte through unencoded.
    for (const char c : kept)
        if (c != '\0' && static_cast<unsigned char>(c) == byte) return true;
    return false;
}

}  // namespace

std::optional<QString> messageURL(const std::optional<QString>& messageID) {
    // Converting an unpaired surrogate to UTF-8 would substitute another character and so name a
    // different message.
    if (!messageID || messageID->isEmpty() || Text::hasUnpairedSurrogate(*messageID)) return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    QString url = QStringLiteral("message://%3C");
    for (const char c : messageID->toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (staysUnencoded(byte)) {
            url += QChar(byte);
        } else {
            url += u'%';
            // High half first: "/" is 0x2F and becomes "%2F".
            url += QChar(hex[byte >> 4]);
            url += QChar(hex[byte & 0xF]);
        }
    }
    return url + QStringLiteral("%3E");
}

}  // namespace vantel
