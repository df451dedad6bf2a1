#include "Mail/MailScanSource.h"

#include "Mail/DecimalInteger.h"
#include "Mail/MailProvider.h"
#include "Mail/MessageDetailsReader.h"
#include "Mail/ReplySeparators.h"

#include <cmath>

namespace vantel {

namespace {

constexpr qsizetype tooLongAnswerBytes = 33554431;

bool isNewline(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

QString trimNewlines(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isNewline(text[start])) ++start;
    while (end > start && isNewline(text[end - 1])) --end;
    return text.mid(start, end - start);
}

std::optional<long long> decimal(QStringView text) {
    return parseDecimalInteger(text);
}

std::optional<QString> unescapedOrNone(const QString& field) {
    if (field.isEmpty()) return std::nullopt;
    return MailProvider::unescapeField(field);
}

}  // namespace

const char* ScanError::what() const noexcept {
    switch (which_) {
        case Case::failed:
            return "The mail client could not be read.";
        case Case::mailNotRunning:
            return "Mail is not running.";
        case Case::permissionDenied:
            return "This app is not allowed to control Mail.";
        case Case::timedOut:
            return "Mail did not answer in time.";
        case Case::changed:
            return "The mailbox changed while it was being read.";
    }
    return "The mail client could not be read.";
}

MailScanSource::MailScanSource(RunningCheck isMailRunning, std::shared_ptr<ScriptRunner> runner,
                               std::chrono::nanoseconds deadline)
    : isMailRunning_(std::move(isMailRunning)), runner_(std::move(runner)), deadline_(deadline) {}

std::shared_ptr<MailScanSource> MailScanSource::system() {
    return std::make_shared<MailScanSource>(&MailProvider::systemIsMailRunning,
                                            MailProvider::scriptRunner(systemMaxOutputBytes), systemDeadline);
}

const QString& MailScanSource::prelude() {
    static const QString text = [] {
        QStringList lines = MessageDetailsReader::escapeHandler();
        lines << MessageDetailsReader::epochLines() << QStringLiteral("set US to character id 31")
              << QStringLiteral("set RS to character id 30");
        return lines.join(u'\n');
    }();
    return text;
}

QString MailScanSource::wrap(const QString& body) {
    return QStringList{prelude(), QStringLiteral("with timeout of 10 seconds"),
                       QStringLiteral("tell application id \"com.apple.mail\""), body, QStringLiteral("end tell"),
                       QStringLiteral("end timeout")}
        .join(u'\n');
}

QString MailScanSource::locate(const QString& accountID, bool sent) {
    return QStringList{
        QStringLiteral("set mb to missing value"),
        QStringLiteral("repeat with b in (mailboxes of ") +
            (sent ? QStringLiteral("sent mailbox") : QStringLiteral("inbox")) + u')',
        QStringLiteral("  if (id of account of b) is ") +
            MessageDetailsReader::literal(accountID).value_or(QStringLiteral("\"\"")) + QStringLiteral(" then"),
        QStringLiteral("    set mb to contents of b"),
        QStringLiteral("    exit repeat"),
        QStringLiteral("  end if"),
        QStringLiteral("end repeat"),
        QStringLiteral("if mb is missing value then return \"X\""),
    }
        .join(u'\n');
}

QString MailScanSource::mailboxesScript() {
    return wrap(QStringList{
        QStringLiteral("set recs to {}"),
        QStringLiteral("repeat with kind in {{\"0\", mailboxes of inbox}, {\"1\", mailboxes of sent mailbox}}"),
        QStringLiteral("  repeat with b in (item 2 of kind)"),
        QStringLiteral("    try"),
        QStringLiteral("      set a to account of b"),
        QStringLiteral("      set end of recs to my esc(id of a as text) & US & my esc(name of a as text) & US & "
                       "my esc(name of b as text) & US & (item 1 of kind)"),
        QStringLiteral("    end try"),
        QStringLiteral("  end repeat"),
        QStringLiteral("end repeat"),
        QStringLiteral("set AppleScript's text item delimiters to RS"),
        QStringLiteral("return recs as text"),
    }
                    .join(u'\n'));
}

QString MailScanSource::countScript(const ScanMailbox& mailbox) {
    return wrap(locate(mailbox.accountID, mailbox.isSent) + u'\n' +
                QStringLiteral("return (count of messages of mb) as text"));
}

QString MailScanSource::fingerprintScript(const ScanMailbox& mailbox) {
    return wrap(QStringList{
        locate(mailbox.accountID, mailbox.isSent),
        QStringLiteral("set n to count of messages of mb"),
        QStringLiteral("if n is 0 then return \"0|\""),
        QStringLiteral("try"),
        QStringLiteral("  return (n as text) & \"|\" & (((date received of message 1 of mb) - epoch) as text)"),
        QStringLiteral("on error"),
        QStringLiteral("  return (n as text) & \"|\""),
        QStringLiteral("end try"),
    }
                    .join(u'\n'));
}

QString MailScanSource::listingScript(const ScanMailbox& mailbox) {
    return QStringList{
        prelude(),
        QStringLiteral("script S"),
        QStringLiteral("  property ds : {}"),
        QStringLiteral("  property ss : {}"),
        QStringLiteral("  property fs : {}"),
        QStringLiteral("  property recs : {}"),
        QStringLiteral("end script"),
        QStringLiteral("with timeout of 120 seconds"),
        QStringLiteral("tell application id \"com.apple.mail\""),
        locate(mailbox.accountID, mailbox.isSent),
        QStringLiteral("set n0 to count of messages of mb"),
        QStringLiteral("set ds of S to date received of messages of mb"),
        QStringLiteral("set ss of S to subject of messages of mb"),
        QStringLiteral("set fs of S to sender of messages of mb"),
        QStringLiteral("set n1 to count of messages of mb"),
        QStringLiteral("end tell"),
        QStringLiteral("end timeout"),
        QStringLiteral("if n0 is not n1 or (count of ds of S) is not n0 or (count of ss of S) is not n0 or "
                       "(count of fs of S) is not n0 then return \"C\""),
        QStringLiteral("set recs of S to {\"L\"}"),
        QStringLiteral("repeat with i from 1 to n0"),
        QStringLiteral("  set f to {i as text}"),
        QStringLiteral("  try"),
        QStringLiteral("    set end of f to ((item i of ds of S) - epoch) as text"),
        QStringLiteral("  on error"),
        QStringLiteral("    set end of f to \"\""),
        QStringLiteral("  end try"),
        QStringLiteral("  repeat with v in {item i of ss of S, item i of fs of S}"),
        QStringLiteral("    try"),
        QStringLiteral("      if contents of v is missing value then error number -1"),
        QStringLiteral("      set end of f to my esc((contents of v) as text)"),
        QStringLiteral("    on error"),
        QStringLiteral("      set end of f to \"\""),
        QStringLiteral("    end try"),
        QStringLiteral("  end repeat"),
        QStringLiteral("  set AppleScript's text item delimiters to US"),
        QStringLiteral("  set end of recs of S to (f as text)"),
        QStringLiteral("end repeat"),
        QStringLiteral("set AppleScript's text item delimiters to RS"),
        QStringLiteral("return (recs of S) as text"),
    }
        .join(u'\n');
}

MessageLocator MailScanSource::locator(const ScanMailbox& mailbox, const ListedMessage& at) {
    MessageLocator::Listing listing{mailbox.accountID, mailbox.isSent, at.position, std::nullopt, std::nullopt,
                                    std::nullopt};
    if (at.date) {
        const double seconds = std::chrono::duration<double>(at.date->time_since_epoch()).count();
        listing.epochSeconds = static_cast<long long>(std::round(seconds));
    }
    if (at.subject && MessageDetailsReader::literal(*at.subject)) listing.subject = at.subject;
    if (at.sender && MessageDetailsReader::literal(*at.sender)) listing.sender = at.sender;
    return MessageLocator::listed(std::move(listing));
}

QString MailScanSource::detailsScript(const ScanMailbox& mailbox, const ListedMessage& at) {
    return MessageDetailsReader::script(QString(), locator(mailbox, at));
}

MailReading MailScanSource::reading(MailReading::Kind kind, const ScanMailbox& mailbox) {
    MailReading reading;
    reading.kind = kind;
    reading.accountID = mailbox.accountID;
    reading.sent = mailbox.isSent;
    reading.clientLimit = std::chrono::seconds(10);
    switch (kind) {
        case MailReading::Kind::mailboxes:
            reading.request = mailboxesScript();
            break;
        case MailReading::Kind::count:
            reading.request = countScript(mailbox);
            break;
        case MailReading::Kind::fingerprint:
            reading.request = fingerprintScript(mailbox);
            break;
        case MailReading::Kind::listing:
            reading.clientLimit = std::chrono::seconds(120);
            reading.request = listingScript(mailbox);
            break;
        case MailReading::Kind::selection:
        case MailReading::Kind::details:
        case MailReading::Kind::aliases:
            break;
    }
    return reading;
}

std::chrono::milliseconds MailScanSource::listingDeadline(long long count, int patience) {
    const long long c = 3 * count;
    const long long base = c <= 99999 ? 10000 : c < 1200000 ? c / 10 : 120000;
    return std::chrono::milliseconds(base * std::max(patience, 1));
}

ScanError MailScanSource::error(const RunnerOutcome& outcome) {
    if (outcome.which == RunnerOutcome::Case::launchFailed)
        return ScanError::failed(ScanError::couldNotStart);
    switch (outcome.clientFailure().value_or(MailClientFailure::unreadable)) {
        case MailClientFailure::notRunning:
            return ScanError::mailNotRunning();
        case MailClientFailure::notConnected:
        case MailClientFailure::refused:
            return ScanError::permissionDenied();
        case MailClientFailure::starting:
        case MailClientFailure::timedOut:
            return ScanError::timedOut();
        case MailClientFailure::unreadable:
            break;
    }
    return ScanError::failed(outcome.which == RunnerOutcome::Case::scriptError ? outcome.code
                                                                               : ScanError::unusableAnswer);
}

std::optional<Clock::WallTime> MailScanSource::date(const QString& seconds) {
    qsizetype start = 0, end = seconds.size();
    while (start < end && (seconds[start] == u' ' || seconds[start] == u'\t')) ++start;
    while (end > start && (seconds[end - 1] == u' ' || seconds[end - 1] == u'\t')) --end;
    const QString number = seconds.mid(start, end - start);
    // Only a sign, digits, a point and an exponent; toDouble would also skip other white space.
    for (const QChar c : number)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.' && c != u'e' && c != u'E')
            return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    // Whole seconds, checked: a date the clock cannot hold is no date.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1.0e10) return std::nullopt;
    return wallTimeOf(static_cast<std::int64_t>(std::llround(value)));
}

QCoro::Task<QString> MailScanSource::run(MailReading reading,
                                         std::optional<std::chrono::nanoseconds> deadline) {
    if (!isMailRunning_()) throw ScanError::mailNotRunning();
    const RunnerOutcome outcome = co_await runner_->read(std::move(reading), deadline.value_or(deadline_));
    if (outcome.which != RunnerOutcome::Case::output) throw error(outcome);
    if (outcome.text.toUtf8().size() >= tooLongAnswerBytes) throw ScanError::failed(ScanError::unusableAnswer);
    co_return trimNewlines(outcome.text);
}

QList<ScanMailbox> MailScanSource::parseMailboxes(const QString& answer) {
    QList<ScanMailbox> result;
    if (answer.isEmpty()) return result;
    for (const QString& record : answer.split(QChar(recordSeparator))) {
        const QStringList fields = record.split(QChar(unitSeparator));
        if (fields.size() != 4 || fields[0].isEmpty() ||
            (fields[3] != QStringLiteral("0") && fields[3] != QStringLiteral("1")))
            continue;
        result << ScanMailbox{MailProvider::unescapeField(fields[0]), MailProvider::unescapeField(fields[1]),
                              MailProvider::unescapeField(fields[2]), fields[3] == QStringLiteral("1")};
    }
    return result;
}

std::optional<QList<ListedMessage>> MailScanSource::parseListing(const QString& answer) {
    QStringList pieces = answer.split(QChar(recordSeparator));
    if (pieces.first() != QStringLiteral("L")) return std::nullopt;
    pieces.removeFirst();
    QList<ListedMessage> rows;
    rows.reserve(pieces.size());
    for (const QString& piece : pieces) {
        const QStringList fields = piece.split(QChar(unitSeparator));
        if (fields.size() != 4) return std::nullopt;
        const auto position = decimal(fields[0]);
        if (!position || *position < 1 || *position > std::numeric_limits<int>::max()) return std::nullopt;
        rows << ListedMessage{static_cast<int>(*position), date(fields[1]), unescapedOrNone(fields[2]),
                              unescapedOrNone(fields[3])};
    }
    return rows;
}

QCoro::Task<QList<ScanMailbox>> MailScanSource::mailboxes() {
    const QString answer = co_await run(reading(MailReading::Kind::mailboxes, {}), std::nullopt);
    co_return parseMailboxes(answer);
}

QCoro::Task<long long> MailScanSource::count(ScanMailbox in) {
    if (!MessageDetailsReader::literal(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer = co_await run(reading(MailReading::Kind::count, in), std::nullopt);
    if (answer == QStringLiteral("X")) co_return 0;
    const auto value = decimal(answer);
    if (!value) throw ScanError::failed(ScanError::unusableAnswer);
    co_return *value;
}

QCoro::Task<MailboxFingerprint> MailScanSource::fingerprint(ScanMailbox in) {
    if (!MessageDetailsReader::literal(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer = co_await run(reading(MailReading::Kind::fingerprint, in), std::nullopt);
    if (answer == QStringLiteral("X")) co_return MailboxFingerprint{};
    const qsizetype bar = answer.indexOf(u'|');
    const auto count = bar > 0 ? decimal(QStringView(answer).left(bar)) : std::nullopt;
    if (!count) throw ScanError::failed(ScanError::unusableAnswer);
    co_return MailboxFingerprint{*count, date(answer.mid(bar + 1))};
}

QCoro::Task<QList<ListedMessage>> MailScanSource::listing(ScanMailbox in, long long count, int patience) {
    const std::chrono::milliseconds deadline = listingDeadline(count, patience);
    if (!MessageDetailsReader::literal(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer = co_await run(reading(MailReading::Kind::listing, in), deadline);
    if (answer == QStringLiteral("X")) co_return QList<ListedMessage>{};
    if (answer == QStringLiteral("C")) throw ScanError::changed();
    auto rows = parseListing(answer);
    if (!rows) throw ScanError::failed(ScanError::unusableAnswer);
    co_return std::move(*rows);
}

QCoro::Task<std::optional<ScannedMessage>> MailScanSource::details(ListedMessage at, ScanMailbox in) {
    if (!at.date && !(at.subject && MessageDetailsReader::literal(*at.subject))) co_return std::nullopt;
    if (!MessageDetailsReader::literal(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer =
        co_await run(MessageDetailsReader::reading(QString(), locator(in, at)), std::nullopt);
    if (answer == QStringLiteral("X")) co_return std::nullopt;
    auto scanned = MessageDetailsReader::parseScanned(answer);
    if (!scanned) throw ScanError::failed(ScanError::unusableAnswer);
    co_return std::move(*scanned);
}

}  // namespace vantel
