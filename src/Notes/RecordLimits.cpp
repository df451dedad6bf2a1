/*
 * Measures texts in the unit their limit names and checks them against its bounds, both inclusive.
 * Each check exists for QString and for UTF-8, and cheap size tests turn away far too long texts
 * before the costlier counting starts.
 */
#include "Notes/RecordLimits.h"

#include "Support/Text.h"

namespace vantel::RecordLimits {

namespace {

bool isContinuationByte(char c) {
    // The top two bits of a continuation byte are 10: 0xA9 gives 0x80 and counts as one, while the
    // lead byte 0xC3 gives 0xC0.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

qsizetype measure(Unit unit, const QString& text) {
    switch (unit) {
        case Unit::scalars:
            return Text::scalarCount(text);
        case Unit::characters:
            return Text::characterCount(text);
        case Unit::utf8Bytes:
            return Text::utf8Length(text);
    }
    return 0;
}

qsizetype measure(Unit unit, std::string_view utf8) {
    switch (unit) {
        case Unit::scalars: {
            qsizetype count = 0;
            for (const char c : utf8)
                if (!isContinuationByte(c)) ++count;
            return count;
        }
        case Unit::characters:
            return Text::characterCount(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        case Unit::utf8Bytes:
            return static_cast<qsizetype>(utf8.size());
    }
    return 0;
}

bool fits(const Length& length, const QString& text) {
    // A scalar takes at most two UTF-16 units: a text far too long is told without counting.
    if (length.unit == Unit::scalars && text.size() > 2 * length.most) return false;
    const qsizetype size = measure(length.unit, text);
    return size >= length.least && size <= length.most;
}

bool fits(const Length& length, std::string_view utf8) {
    // A scalar takes at most four bytes, so with a limit of 80 scalars, 321 bytes cannot fit. A
    // character can hold many scalars, so its bytes have no such bound.
    if (length.unit != Unit::characters && static_cast<qsizetype>(utf8.size()) > 4 * length.most)
        return false;
    const qsizetype size = measure(length.unit, utf8);
    return size >= length.least && size <= length.most;
}

bool isKey(std::string_view utf8) {
    if (!fits(companyKey, utf8)) return false;
    for (const char c : utf8)
        if (c == '@' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool isKey(const QString& text) {
    // The view passed on points into these bytes, so they need a name to outlive the call.
    const QByteArray bytes = text.toUtf8();
    return isKey(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool isCompanyName(const QString& cleaned) {
    return !cleaned.contains(u'@');
}

}  // namespace vantel::RecordLimits
