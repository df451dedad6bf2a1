#include "Mail/MessageDetailsReader.h"

#include "Mail/MailBackend.h"
#include "Mail/MailProvider.h"
#include "Mail/MailScanSource.h"
#include "Mail/ReplySeparators.h"
#include "Support/MailAddressList.h"

#include <QRegularExpression>

namespace vantel {

namespace {

QString tryPart(const QString& expression) {
    return QStringList{QStringLiteral("try"),
                       QStringLiteral("  set v to (") + expression + QStringLiteral(") as text"),
                       QStringLiteral("  set end of parts to \"V\" & my esc(v)"),
                       QStringLiteral("on error e number n"),
                       QStringLiteral("  set end of parts to \"E\" & n"),
                       QStringLiteral("end try")}
        .join(u'\n');
}

QString check(const QString& condition) {
    return QStringList{QStringLiteral("    try"),
                       QStringLiteral("      if ") + condition + QStringLiteral(" then set ok to false"),
                       QStringLiteral("    on error"), QStringLiteral("      set ok to false"),
                       QStringLiteral("    end try")}
        .join(u'\n');
}

// The rest of a "V" part unescaped, or nothing.
std::optional<QString> valueOf(const QString& part) {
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

void appendOnce(QStringList& list, const QString& item) {
    if (!list.contains(item)) list << item;
}

}  // namespace

MessageDetailsReader::MessageDetailsReader(std::shared_ptr<ScriptRunner> runner, std::chrono::nanoseconds deadline)
    : runner_(std::move(runner)), deadline_(deadline) {}

std::shared_ptr<MessageDetailsReader> MessageDetailsReader::system() {
    return std::make_shared<MessageDetailsReader>(MailProvider::scriptRunner(systemMaxOutputBytes),
                                                  systemDeadline);
}

std::vector<int> MessageLocator::positionsToTry(int around) {
    std::vector<int> positions;
    for (int p = around; p <= around + 10; ++p)
        if (p > 0) positions.push_back(p);
    for (int p = around - 1; p >= around - 3; --p)
        if (p > 0) positions.push_back(p);
    return positions;
}

std::optional<QString> MessageDetailsReader::literal(const QString& text) {
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar < 32 || (scalar >= 127 && scalar <= 159) || scalar == 0x2028 || scalar == 0x2029)
            return std::nullopt;
    }
    QString written = text;
    written.replace(u'\\', QStringLiteral("\\\\"));
    written.replace(u'"', QStringLiteral("\\\""));
    return u'"' + written + u'"';
}

const QStringList& MessageDetailsReader::escapeHandler() {
    static const QStringList lines{
        QStringLiteral("on esc(t)"),
        QStringLiteral("  set saved to AppleScript's text item delimiters"),
        QStringLiteral(
            "  repeat with pair in {{\"%\", \"%25\"}, {character id 31, \"%1F\"}, {character id 30, \"%1E\"}}"),
        QStringLiteral("    set AppleScript's text item delimiters to (item 1 of pair)"),
        QStringLiteral("    set ps to text items of t"),
        QStringLiteral("    set AppleScript's text item delimiters to (item 2 of pair)"),
        QStringLiteral("    set t to ps as text"),
        QStringLiteral("  end repeat"),
        QStringLiteral("  set AppleScript's text item delimiters to saved"),
        QStringLiteral("  return t"),
        QStringLiteral("end esc"),
    };
    return lines;
}

const QStringList& MessageDetailsReader::epochLines() {
    static const QStringList lines{
        QStringLiteral("set epoch to current date"),      QStringLiteral("set year of epoch to 1970"),
        QStringLiteral("set month of epoch to January"),  QStringLiteral("set day of epoch to 1"),
        QStringLiteral("set time of epoch to 0"),         QStringLiteral("set epoch to epoch + (time to GMT)"),
    };
    return lines;
}

QString MessageDetailsReader::script(const QString& messageID, const MessageLocator& at) {
    QStringList lines = escapeHandler();
    lines << QStringLiteral("on joined(xs)") << QStringLiteral("  set saved to AppleScript's text item delimiters")
          << QStringLiteral("  set AppleScript's text item delimiters to \",\"")
          << QStringLiteral("  set t to xs as text")
          << QStringLiteral("  set AppleScript's text item delimiters to saved") << QStringLiteral("  return t")
          << QStringLiteral("end joined");
    if (at.listing) lines << epochLines();
    lines << QStringLiteral("with timeout of 6 seconds") << QStringLiteral("tell application id \"com.apple.mail\"");
    if (!at.listing) {
        lines << QStringLiteral("set sel to selection") << QStringLiteral("if (count of sel) is not 1 then return \"X\"")
              << QStringLiteral("set m to item 1 of sel")
              << QStringLiteral("if (message id of m) is not ") + literal(messageID).value_or(QStringLiteral("\"\"")) +
                     QStringLiteral(" then return \"X\"");
    } else {
        const MessageLocator::Listing& listing = *at.listing;
        QStringList positions;
        for (const int p : MessageLocator::positionsToTry(listing.position)) positions << QString::number(p);
        lines << MailScanSource::locate(listing.accountID, listing.sent)
              << QStringLiteral("set n to count of messages of mb") << QStringLiteral("set found to false")
              << QStringLiteral("repeat with p in {") + positions.join(QStringLiteral(", ")) + u'}'
              << QStringLiteral("  set q to contents of p") << QStringLiteral("  if q ≤ n then")
              << QStringLiteral("    set m to message q of mb") << QStringLiteral("    set ok to true");
        if (listing.epochSeconds)
            lines << check(QStringLiteral("((date received of m) - epoch) is not ") +
                           QString::number(*listing.epochSeconds));
        const auto subject = listing.subject ? literal(*listing.subject) : std::nullopt;
        if (subject) lines << check(QStringLiteral("(subject of m) is not ") + *subject);
        const auto sender = listing.sender ? literal(*listing.sender) : std::nullopt;
        if (sender) lines << check(QStringLiteral("(sender of m) is not ") + *sender);
        lines << QStringLiteral("    if ok then") << QStringLiteral("      set found to true")
              << QStringLiteral("      exit repeat") << QStringLiteral("    end if") << QStringLiteral("  end if")
              << QStringLiteral("end repeat") << QStringLiteral("if not found then return \"X\"");
    }
    lines << QStringLiteral("set parts to {}") << QStringLiteral("try")
          << QStringLiteral("  set c to (content of m) as text")
          << QStringLiteral("  if (length of c) > 20000 then set c to text 1 thru 20000 of c")
          << QStringLiteral("  set end of parts to \"V\" & my esc(c)") << QStringLiteral("on error e number n")
          << QStringLiteral("  set end of parts to \"E\" & n") << QStringLiteral("end try")
          << tryPart(QStringLiteral("all headers of m")) << QStringLiteral("try")
          << QStringLiteral(
                 "  set rs to (address of every to recipient of m) & (address of every cc recipient of m)")
          << QStringLiteral("  set end of parts to \"V\" & my esc(my joined(rs))")
          << QStringLiteral("on error e number n") << QStringLiteral("  set end of parts to \"E\" & n")
          << QStringLiteral("end try") << QStringLiteral("try")
          << QStringLiteral("  set end of parts to \"V\" & my esc(my joined(email addresses of account of mailbox of m))")
          << QStringLiteral("on error") << QStringLiteral("  try")
          << QStringLiteral("    set end of parts to \"V\" & my esc(my joined(email addresses of every account))")
          << QStringLiteral("  on error e number n") << QStringLiteral("    set end of parts to \"E\" & n")
          << QStringLiteral("  end try") << QStringLiteral("end try") << tryPart(QStringLiteral("sender of m"));
    if (at.listing) lines << tryPart(QStringLiteral("message id of m"));
    lines << QStringLiteral("set AppleScript's text item delimiters to character id 31")
          << QStringLiteral("return parts as text") << QStringLiteral("end tell") << QStringLiteral("end timeout");
    return lines.join(u'\n');
}

MailReading MessageDetailsReader::reading(const QString& messageID, const MessageLocator& at) {
    MailReading reading;
    reading.kind = MailReading::Kind::details;
    if (at.isSelection()) reading.messageID = messageID;
    reading.at = at;
    reading.clientLimit = clientLimit;
    reading.request = script(messageID, at);
    return reading;
}

QCoro::Task<std::optional<MessageDetails>> MessageDetailsReader::details(QString messageID, MessageLocator at) {
    if (at.listing && !literal(at.listing->accountID)) co_return std::nullopt;
    const RunnerOutcome outcome = co_await runner_->read(reading(messageID, at), deadline_);
    if (outcome.which != RunnerOutcome::Case::output) co_return std::nullopt;
    co_return parse(trimmed(outcome.text, [](QChar c) { return c == u'\n' || c == u'\r'; }));
}

std::optional<MessageDetails> MessageDetailsReader::parse(const QString& reply) {
    const QStringList parts = reply.split(QChar(unitSeparator));
    if (parts.size() != 5) return std::nullopt;
    MessageDetails details;
    if (const auto body = valueOf(parts[0])) details.body = body->left(MessageDetails::maxBodyCharacters);
    if (const auto headers = valueOf(parts[1])) details.parentMessageIDs = parentIDs(*headers);
    for (const QString& piece : valueOf(parts[2]).value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype at = piece.lastIndexOf(u'@');
        if (at < 0) continue;
        const QString domain =
            trimmed(QStringView(piece).mid(at + 1), [](QChar c) { return isBlank(c) || c == u'<' || c == u'>'; })
                .toLower();
        if (domain.contains(u'.')) appendOnce(details.recipientDomains, domain);
    }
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
    parts.removeLast();
    auto details = parse(parts.join(QChar(unitSeparator)));
    if (!details) return std::nullopt;
    return ScannedMessage{*messageID, std::move(*details)};
}

QStringList MessageDetailsReader::parentIDs(const QString& headers) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList unfolded;
    for (const QString& line : headers.split(lineBreak)) {
        if (!line.isEmpty() && isBlank(line[0]) && !unfolded.isEmpty())
            unfolded.last() += u' ' + trimBlanks(line);
        else
            unfolded << line;
    }
    QStringList ids;
    for (const QString& name : {QStringLiteral("in-reply-to:"), QStringLiteral("references:")}) {
        for (const QString& line : unfolded) {
            if (!line.toLower().startsWith(name)) continue;
            qsizetype from = name.size();
            for (;;) {
                const qsizetype open = line.indexOf(u'<', from);
                if (open < 0) break;
                const qsizetype close = line.indexOf(u'>', open + 1);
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
    if (const auto mailbox = MailAddressList::first(sender)) return mailbox->address.toLower();
    const qsizetype open = sender.lastIndexOf(u'<');
    const qsizetype close = sender.lastIndexOf(u'>');
    const QString inside = open >= 0 && close >= 0 && open < close ? sender.mid(open + 1, close - open - 1) : sender;
    const QString result = trimBlanks(inside).toLower();
    if (!result.contains(u'@')) return std::nullopt;
    return result;
}

}  // namespace vantel
