/*
 * Turns bytes into Base32 symbols and reads typed symbols back, both through a small bit buffer
 * that gathers bits and hands them out in fives or eights. Typed text goes through canonical,
 * which cleans it and lets decode judge the result, so decode itself takes only upper-case symbols
 * without dashes.
 */
#include "Teams/RecoveryText.h"

#include <QStringList>

namespace vantel::recoverytext {

namespace {

constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int keySymbols = 52;
constexpr int keyBytes = 32;

int valueOf(QChar c) {
    for (int i = 0; i < 32; ++i)
        if (c == QLatin1Char(alphabet[i])) return i;
    return -1;
}

}  // namespace

QString encode(const QByteArray& bytes) {
    QString out;
    unsigned buffer = 0;
    int bits = 0;
    for (char byte : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            out.append(QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]));
            bits -= 5;
        }
    }
    // 32 bytes are 256 bits: 51 symbols take 255, and the last bit goes out as the top bit of a
    // 52nd symbol, filled up with four zeros.
    if (bits > 0) out.append(QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]));
    return out;
}

QString grouped(const QString& symbols) {
    QStringList groups;
    for (qsizetype i = 0; i < symbols.size(); i += 4) groups.append(symbols.mid(i, 4));
    return groups.join(QLatin1Char('-'));
}

std::optional<QByteArray> decode(const QString& symbols) {
    if (symbols.size() != keySymbols) return std::nullopt;
    QByteArray out;
    unsigned buffer = 0;
    int bits = 0;
    for (QChar c : symbols) {
        const int value = valueOf(c);
        if (value < 0) return std::nullopt;
        // At most 7 bits wait before a symbol adds 5, so 12 bits are enough to keep.
        buffer = ((buffer << 5) | static_cast<unsigned>(value)) & 0xfff;
        bits += 5;
        if (bits >= 8) {
            out.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // 52 symbols carry 260 bits, 4 more than 32 bytes; refusing non-zero ones leaves each key a
    // single canonical spelling.
    if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    if (out.size() != keyBytes) return std::nullopt;
    return out;
}

std::optional<QString> canonical(const QString& typed) {
    QString form;
    for (QChar c : typed.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('-')) continue;
        if (c == QLatin1Char('O'))
            c = QLatin1Char('0');
        else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
            c = QLatin1Char('1');
        form.append(c);
    }
    if (!decode(form)) return std::nullopt;
    return form;
}

}  // namespace vantel::recoverytext
