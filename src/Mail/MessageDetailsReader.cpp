/*
 * Turns one typed reply of the mail client into a MessageDetails. details() builds the request,
 * waits for the reader, strips the line ends and hands the text to parse(), which splits it and
 * passes the header part to parentIDs() and sentToList(). parseScanned() takes off the extra
 * message id and then reuses parse(). The parsing methods are static and depend on their argument
 * alone, and a reply that cannot be used comes out as nothing.
 */
#include "Mail/MessageDetailsReader.h"

#include "Mail/MailProvider.h"
#include "Mail/MailScanSource.h"
#include "Mail/ReplySeparators.h"
#include "Support/MailAddressList.h"

#include <QRegularExpression>

namespace vantel {

namespace {

// The rest of a "V" part unescaped, or nothing.
std::optional<QString> valueOf(const QString& part) {
    // "V" alone is a present but empty value, while "E-1728" gives nothing; callers rely on the
    // difference.
    if (!part.startsWith(u'V')) return std::nullopt;
    return MailProvider::unescapeField(part.mid(1));
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimmed(QStringView text, const std::function<bool(QChar)>& drop) {
    qsizetype start = 0, end = text.size();
    while (start < end && drop(text[start])) ++start;
    while (end > start && drop(text[end - 1])) --end;
    return text.mid(start, end - start).toString();
}

QString trimBlanks(QStringView text) {
    return trimmed(text, isBlank);
}

// Keeps the order of first appearance, which parentIDs() needs for its ranking.
void appendOnce(QStringList& list, const QString& item) {
    if (!list.contains(item)) list << item;
}

}  // namespace

MessageDetailsReader::MessageDetailsReader(std::shared_ptr<MailReader> reader,
                                           std::chrono::nanoseconds deadline)
    : reader_(std::move(reader)), deadline_(deadline) {}

std::shared_ptr<MessageDetailsReader> MessageDetailsReader::system() {
    return std::make_shared<MessageDetailsReader>(MailProvider::reader(systemMaxReplyBytes), systemDeadline);
}

// For 2 this gives 2 to 12 and then 1, as 0 and -1 are dropped. Later positions come first because
// mail that arrived after the listing pushes a message to a higher number.
std::vector<int> MessageLocator::positionsToTry(int around) {
    std::vector<int> positions;
    for (int p = around; p <= around + 10; ++p)
        if (p > 0) positions.push_back(p);
    for (int p = around - 1; p >= around - 3; --p)
        if (p > 0) positions.push_back(p);
    return positions;
}

// Works on whole code points, so a surrogate pair is judged as one character. Tabs and line breaks
// count as control characters here and fail the text.
bool MessageDetailsReader::isPlain(const QString& text) {
    for (const char32_t scalar : text.toUcs4())
        if (scalar < 32 || (scalar >= 127 && scalar <= 159) || scalar == 0x2028 || scalar == 0x2029)
            return false;
    return true;
}

MailReading MessageDetailsReader::reading(const QString& messageID, const MessageLocator& at) {
    MailReading reading;
    reading.kind = MailReading::Kind::details;
    // A listed message is identified by what the locator holds, so for it the message id stays
    // unset.
    if (at.isSelection()) reading.messageID = messageID;
    reading.at = at;
    reading.clientLimit = clientLimit;
    return reading;
}

QCoro::Task<std::optional<MessageDetails>> MessageDetailsReader::details(QString messageID,
                                                                         MessageLocator at) {
    // Checked before the read, so an unusable account id costs no round trip to the client.
    if (at.listing && !isPlain(at.listing->accountID)) co_return std::nullopt;
    const RunnerOutcome outcome = co_await reader_->read(reading(messageID, at), deadline_);
    if (outcome.which != RunnerOutcome::Case::output) co_return std::nullopt;
    co_return parse(trimmed(outcome.text, [](QChar c) { return c == u'\n' || c == u'\r'; }));
}

std::optional<MessageDetails> MessageDetailsReader::parse(const QString& reply) {
    const QStringList parts = reply.split(QChar(unitSeparator));
    // The "X" reply for a message not found has one part and ends here too.
    if (parts.size() != 5) return std::nullopt;
    MessageDetails details;
    // An "E" part leaves the body absent, which differs from an empty body. The cut counts UTF-16
    // units.
    if (const auto body = valueOf(parts[0])) details.body = body->left(MessageDetails::maxBodyCharacters);
    if (const auto headers = valueOf(parts[1])) {
        details.parentMessageIDs = parentIDs(*headers);
        details.sentToList = sentToList(*headers);
    }
    for (const QString& piece : valueOf(parts[2]).value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype at = piece.lastIndexOf(u'@');
        if (at < 0) continue;
        const QString domain = trimmed(QStringView(piece).mid(at + 1), [](QChar c) {
                                   return isBlank(c) || c == u'<' || c == u'>';
                               }).toLower();
        if (domain.contains(u'.')) appendOnce(details.recipientDomains, domain);
    }
    // The user's own addresses, lower-cased to match what address() returns. If the client gave an
    // error for them the set is empty and isFromMe stays false.
    QSet<QString> own;
    for (const QString& piece : valueOf(parts[3]).value_or(QString()).split(u',', Qt::SkipEmptyParts))
        own.insert(trimBlanks(piece).toLower());
    if (const auto sender = valueOf(parts[4]))
        if (const auto from = address(*sender)) details.isFromMe = own.contains(*from);
    return details;
}

std::optional<ScannedMessage> MessageDetailsReader::parseScanned(const QString& reply) {
    QStringList parts = reply.split(QChar(unitSeparator));
    if (parts.size() != 6) return std::nullopt;
    const auto messageID = valueOf(parts[5]);
    if (!messageID || messageID->isEmpty()) return std::nullopt;
    // parse() accepts exactly five parts, so the id must come off before the rest is joined again.
    parts.removeLast();
    auto details = parse(parts.join(QChar(unitSeparator)));
    if (!details) return std::nullopt;
    return ScannedMessage{*messageID, std::move(*details)};
}

QStringList MessageDetailsReader::unfolded(const QString& headers) {
    // "\r\n" stands first so that it counts as one break; otherwise an empty line would fall
    // between a header and its continuation, and they would not be joined.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines;
    for (const QString& line : headers.split(lineBreak)) {
        // "References: <a@x>" followed by " <b@x>" becomes "References: <a@x> <b@x>". A blank-led
        // first line has nothing to join and is kept as it is.
        if (!line.isEmpty() && isBlank(line[0]) && !lines.isEmpty())
            lines.last() += u' ' + trimBlanks(line);
        else
            lines << line;
    }
    return lines;
}

bool MessageDetailsReader::sentToList(const QString& headers) {
    for (const QString& line : unfolded(headers)) {
        const QString lower = line.toLower();
        if (lower.startsWith(QLatin1String("list-id:")) ||
            lower.startsWith(QLatin1String("list-unsubscribe:")))
            return true;
        if (lower.startsWith(QLatin1String("precedence:"))) {
            // 11 is the length of "precedence:". The value must match as a whole, so "bulk mail"
            // does not count.
            const QString value = trimBlanks(QStringView(lower).mid(11));
            if (value == QLatin1String("bulk") || value == QLatin1String("list")) return true;
        }
    }
    return false;
}

QStringList MessageDetailsReader::parentIDs(const QString& headers) {
    const QStringList unfolded = MessageDetailsReader::unfolded(headers);
    QStringList ids;
    // One pass per header name puts In-Reply-To first wherever it stands in the mail. With
    // In-Reply-To <c> and References <a> <b> <c> the result is c, a, b, and the final cut drops
    // ids from the end.
    for (const QString& name : {QStringLiteral("in-reply-to:"), QStringLiteral("references:")}) {
        for (const QString& line : unfolded) {
            if (!line.toLower().startsWith(name)) continue;
            qsizetype from = name.size();
            for (;;) {
                const qsizetype open = line.indexOf(u'<', from);
                if (open < 0) break;
                const qsizetype close = line.indexOf(u'>', open + 1);
                // An unclosed bracket ends the scan of this line; ids found before it are kept.
                if (close < 0) break;
                const QString id = trimBlanks(QStringView(line).mid(open + 1, close - open - 1));
                if (!id.isEmpty()) appendOnce(ids, id);
                from = close + 1;
            }
        }
    }
    return ids.mid(0, MessageDetails::maxParentMessageIDs);
}

std::optional<QString> MessageDetailsReader::address(const QString& sender) {
    // The bracket search below is the fallback for a sender in which the address parser finds no
    // mailbox. Without a usable pair of brackets the whole text is taken, provided it holds an
    // "@".
    if (const auto mailbox = MailAddressList::first(sender)) return mailbox->address.toLower();
    const qsizetype open = sender.lastIndexOf(u'<');
    const qsizetype close = sender.lastIndexOf(u'>');
    const QString inside =
        open >= 0 && close >= 0 && open < close ? sender.mid(open + 1, close - open - 1) : sender;
    const QString result = trimBlanks(inside).toLower();
    if (!result.contains(u'@')) return std::nullopt;
    return result;
}

}  // namespace vantel
