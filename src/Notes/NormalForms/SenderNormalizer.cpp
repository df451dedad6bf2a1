/*
 * Turns a sender line into a hashed address and a domain, or into nothing when the line holds no
 * usable address. normalize hands the line to normalizeLine and, if that refuses it, may retry
 * with the address MailAddressList finds in it. normalizeLine cuts out, folds and checks the
 * address, lets normalizeDomain judge the part after "@", and hashes only what passed both. No
 * state is kept between calls.
 */
#include "Notes/NormalForms/SenderNormalizer.h"

#include "Support/MailAddressList.h"
#include "Support/Sha256.h"
#include "Support/Text.h"

namespace vantel {

namespace {

QString trimComposeLower(const QString& text) {
    return Text::lowercased(Text::nfc(Text::trimmedWhitespaceAndNewlines(text)));
}

bool hasWhitespaceCharacter(const QString& text) {
    const QList<qsizetype> b = Text::characterBoundaries(text);
    for (qsizetype k = 0; k + 1 < b.size(); ++k)
        if (Text::isWhitespaceCharacterAt(text, b.at(k))) return true;
    return false;
}

}  // namespace

QString SenderNormalizer::hash(const QString& text) {
    return Sha256::hexDigest(text.toUtf8());
}

std::optional<NormalizedSender> SenderNormalizer::normalize(const QString& senderLine) {
    if (std::optional<NormalizedSender> sender = normalizeLine(senderLine)) return sender;
    // Lines of other header forms ("addr (Name)", a group, a name with a comma) by their
    // address alone; the lines read above keep the keys they always had.
    // A line with "<" but no address between "<" and ">" stays refused.
    if (senderLine.contains(u'<')) return std::nullopt;
    const std::optional<MailAddressList::Mailbox> mailbox = MailAddressList::first(senderLine);
    // An address equal to the whole trimmed line is the text normalizeLine has just refused, so
    // trying it again would change nothing.
    if (!mailbox || mailbox->address == Text::trimmedWhitespaceAndNewlines(senderLine)) return std::nullopt;
    return normalizeLine(mailbox->address);
}

std::optional<NormalizedSender> SenderNormalizer::normalizeLine(const QString& senderLine) {
    QString address = Text::trimmedWhitespaceAndNewlines(senderLine);
    const qsizetype open = Text::lastCharacter(address, u'<');
    const qsizetype close = Text::lastCharacter(address, u'>');
    if (open >= 0 && close >= 0 && open < close) address = address.mid(open + 1, close - open - 1);
    address = trimComposeLower(address);
    // toUtf8 writes a substitute for a lone surrogate, so without this check different addresses
    // could share one key.
    if (Text::hasUnpairedSurrogate(address)) return std::nullopt;

    const QList<qsizetype> ats = Text::characterPositions(address, u'@');
    if (ats.size() != 1 || ats.first() == 0 || ats.first() == address.size() - 1) return std::nullopt;
    for (const QChar refused : {QChar(u'<'), QChar(u'>'), QChar(u',')})
        if (!Text::characterPositions(address, refused).isEmpty()) return std::nullopt;
    if (hasWhitespaceCharacter(address)) return std::nullopt;

    const std::optional<QString> domain = normalizeDomain(address.mid(ats.first() + 1));
    if (!domain) return std::nullopt;
    return NormalizedSender{hash(address), *domain};
}

std::optional<QString> SenderNormalizer::normalizeDomain(const QString& domain) {
    QString text = trimComposeLower(domain);
    if (Text::endsWithCharacter(text, u'.')) text.chop(1);
    if (text.isEmpty()) return std::nullopt;
    if (!Text::characterPositions(text, u'@').isEmpty() || hasWhitespaceCharacter(text)) return std::nullopt;
    const QList<qsizetype> dots = Text::characterPositions(text, u'.');
    if (!dots.isEmpty() && dots.first() == 0) return std::nullopt;
    for (qsizetype k = 0; k + 1 < dots.size(); ++k)
        if (dots.at(k + 1) == dots.at(k) + 1) return std::nullopt;
    return text;
}

}  // namespace vantel
