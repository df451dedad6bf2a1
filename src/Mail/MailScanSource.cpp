/*
 * Turns each scan operation into one MailReading, sends it through run and parses the text that
 * comes back. run is the common gate: it checks that the mail client is running, awaits the reader
 * and throws a ScanError for any outcome but output. The operations on one mailbox check the
 * account id before they call run, and look for the short answers "X" and "C" before they parse.
 * The parsers are static and return none for an answer they cannot use, which the operations turn
 * into an unusableAnswer error.
 */
#include "Mail/MailScanSource.h"

#include "Mail/DecimalInteger.h"
#include "Mail/MailProvider.h"
#include "Mail/MessageDetailsReader.h"
#include "Mail/ReplySeparators.h"

#include <cmath>

namespace vantel {

namespace {

// One byte under systemMaxReplyBytes, so an answer as long as the limit given to the system reader
// is refused and not parsed.
constexpr qsizetype tooLongAnswerBytes = 33554431;

// Spaces and tabs are not in this set, so trimNewlines leaves them at the ends of an answer.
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

// An empty field means that the listing had no value, which is kept apart from a text.
std::optional<QString> unescapedOrNone(const QString& field) {
    if (field.isEmpty()) return std::nullopt;
    return MailProvider::unescapeField(field);
}

}  // namespace

// Returns fixed literals, so nothing is allocated and the pointer outlives the exception. The last
// return serves a value outside the enum.
const char* ScanError::what() const noexcept {
    switch (which_) {
        case Case::failed:
            return "The mail client could not be read.";
        case Case::mailNotRunning:
            return "The mail client is not running.";
        case Case::permissionDenied:
            return "This app is not allowed to read the mail client.";
        case Case::timedOut:
            return "The mail client did not answer in time.";
        case Case::changed:
            return "The mailbox changed while it was being read.";
    }
    return "The mail client could not be read.";
}

// The deadline kept here is the one run uses when an operation passes none; only listing passes
// its own.
MailScanSource::MailScanSource(RunningCheck isMailRunning, std::shared_ptr<MailReader> reader,
                               std::chrono::nanoseconds deadline)
    : isMailRunning_(std::move(isMailRunning)), reader_(std::move(reader)), deadline_(deadline) {}

std::shared_ptr<MailScanSource> MailScanSource::system() {
    return std::make_shared<MailScanSource>(&MailProvider::systemIsMailRunning,
                                            MailProvider::reader(systemMaxReplyBytes), systemDeadline);
}

// The position is set in every case; date, subject and sender are further marks of the message,
// each left as none when it is missing.
MessageLocator MailScanSource::locator(const ScanMailbox& mailbox, const ListedMessage& at) {
    MessageLocator::Listing listing{mailbox.accountID, mailbox.isSent, at.position,
                                    std::nullopt,      std::nullopt,   std::nullopt};
    if (at.date) {
        const double seconds = std::chrono::duration<double>(at.date->time_since_epoch()).count();
        // The locator holds whole seconds, so a date of 1700000000.6 goes out as 1700000001.
        listing.epochSeconds = static_cast<long long>(std::round(seconds));
    }
    // A subject or sender that isPlain refuses is left out of the locator rather than altered, so
    // the reader gets fewer marks but no false one.
    if (at.subject && MessageDetailsReader::isPlain(*at.subject)) listing.subject = at.subject;
    if (at.sender && MessageDetailsReader::isPlain(*at.sender)) listing.sender = at.sender;
    return MessageLocator::listed(std::move(listing));
}

// A listing goes through the whole mailbox, so the client gets 120 seconds for it and 10 for the
// other kinds.
MailReading MailScanSource::reading(MailReading::Kind kind, const ScanMailbox& mailbox) {
    MailReading reading;
    reading.kind = kind;
    reading.accountID = mailbox.accountID;
    reading.sent = mailbox.isSent;
    reading.clientLimit =
        kind == MailReading::Kind::listing ? std::chrono::seconds(120) : std::chrono::seconds(10);
    return reading;
}

// The time grows with the mailbox between a floor of 10 seconds and a ceiling of 120, before
// patience multiplies it. 1000 messages give 10000 ms, 100000 give 300000 / 10 = 30000 ms, and
// 400000 reach 120000 ms. With patience 2 the middle case gets 60000 ms; a patience below 1 counts
// as 1.
std::chrono::milliseconds MailScanSource::listingDeadline(long long count, int patience) {
    const long long c = 3 * count;
    const long long base = c <= 99999 ? 10000 : c < 1200000 ? c / 10 : 120000;
    return std::chrono::milliseconds(base * std::max(patience, 1));
}

// A reader that could not start is told apart first. A client that is still starting counts as
// timed out here, whereas MailProvider::interpret has an answer of its own for it.
ScanError MailScanSource::error(const RunnerOutcome& outcome) {
    if (outcome.which == RunnerOutcome::Case::failed) return ScanError::failed(ScanError::couldNotStart);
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
    return ScanError::failed(ScanError::unusableAnswer);
}

// Reads a number of seconds and rounds it to a whole one: " 1700000000.5 " gives 1700000001. An
// empty text is no number and gives none, which is how the fingerprint "0|" comes to have no date.
std::optional<Clock::WallTime> MailScanSource::date(const QString& seconds) {
    qsizetype start = 0, end = seconds.size();
    while (start < end && (seconds[start] == u' ' || seconds[start] == u'\t')) ++start;
    while (end > start && (seconds[end - 1] == u' ' || seconds[end - 1] == u'\t')) --end;
    const QString number = seconds.mid(start, end - start);
    // Only a sign, digits, a point and an exponent; toDouble would also skip other white space.
    for (const QChar c : number)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.' && c != u'e' &&
            c != u'E')
            return std::nullopt;
    bool ok = false;
    // An exponent is allowed, so "1e300" gets this far. The bound must stay ahead of llround,
    // whose result is unspecified for a value that long long cannot hold.
    const double value = number.toDouble(&ok);
    // Whole seconds, checked: a date the clock cannot hold is no date.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1.0e10) return std::nullopt;
    return wallTimeOf(static_cast<std::int64_t>(std::llround(value)));
}

// Every reading passes through here, so a client that is not running is found before the reader is
// asked. The caller gets the text without newlines at its ends; those inside stay.
QCoro::Task<QString> MailScanSource::run(MailReading reading,
                                         std::optional<std::chrono::nanoseconds> deadline) {
    if (!isMailRunning_()) throw ScanError::mailNotRunning();
    const RunnerOutcome outcome = co_await reader_->read(std::move(reading), deadline.value_or(deadline_));
    if (outcome.which != RunnerOutcome::Case::output) throw error(outcome);
    // The limit is in bytes, so the text is measured as UTF-8; QString's own size counts UTF-16
    // units and would be smaller for text beyond ASCII.
    if (outcome.text.toUtf8().size() >= tooLongAnswerBytes)
        throw ScanError::failed(ScanError::unusableAnswer);
    co_return trimNewlines(outcome.text);
}

// A record with the wrong number of fields, no account id or a flag other than "0" or "1" is
// skipped and the others are kept. parseListing is stricter and refuses the whole answer for one
// bad row.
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
    // split gives at least one piece even for an empty text, so first() has something to read. "L"
    // alone is a valid listing without rows, while a missing "L" means the answer cannot be used.
    if (pieces.first() != QStringLiteral("L")) return std::nullopt;
    pieces.removeFirst();
    QList<ListedMessage> rows;
    rows.reserve(pieces.size());
    for (const QString& piece : pieces) {
        const QStringList fields = piece.split(QChar(unitSeparator));
        if (fields.size() != 4) return std::nullopt;
        const auto position = decimal(fields[0]);
        // The check keeps the cast to int below within range. Positions need not follow one
        // another, and an unreadable date does not refuse the row: it only leaves the row without
        // a date.
        if (!position || *position < 1 || *position > std::numeric_limits<int>::max()) return std::nullopt;
        rows << ListedMessage{static_cast<int>(*position), date(fields[1]), unescapedOrNone(fields[2]),
                              unescapedOrNone(fields[3])};
    }
    return rows;
}

QCoro::Task<QList<ScanMailbox>> MailScanSource::mailboxes() {
    // This reading concerns no single account, so an empty ScanMailbox stands in and there is no
    // account id to check.
    const QString answer = co_await run(reading(MailReading::Kind::mailboxes, {}), std::nullopt);
    co_return parseMailboxes(answer);
}

QCoro::Task<long long> MailScanSource::count(ScanMailbox in) {
    if (!MessageDetailsReader::isPlain(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer = co_await run(reading(MailReading::Kind::count, in), std::nullopt);
    if (answer == QStringLiteral("X")) co_return 0;
    const auto value = decimal(answer);
    // An answer that is no number is an error and not a count of 0, so a broken reply cannot pass
    // for an empty mailbox.
    if (!value) throw ScanError::failed(ScanError::unusableAnswer);
    co_return *value;
}

QCoro::Task<MailboxFingerprint> MailScanSource::fingerprint(ScanMailbox in) {
    if (!MessageDetailsReader::isPlain(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer = co_await run(reading(MailReading::Kind::fingerprint, in), std::nullopt);
    if (answer == QStringLiteral("X")) co_return MailboxFingerprint{};
    const qsizetype bar = answer.indexOf(u'|');
    // There must be something before the bar: "12|1700000000" gives 12 and a date, "12|" gives 12
    // without one, and "|5" or "12" is refused. Once there is a count the bar was found, so the
    // text after it can be taken as the date.
    const auto count = bar > 0 ? decimal(QStringView(answer).left(bar)) : std::nullopt;
    if (!count) throw ScanError::failed(ScanError::unusableAnswer);
    co_return MailboxFingerprint{*count, date(answer.mid(bar + 1))};
}

QCoro::Task<QList<ListedMessage>> MailScanSource::listing(ScanMailbox in, long long count, int patience) {
    // The count only sets how long to wait; it is not part of the reading and is not compared with
    // the number of rows that come back.
    const std::chrono::milliseconds deadline = listingDeadline(count, patience);
    if (!MessageDetailsReader::isPlain(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer = co_await run(reading(MailReading::Kind::listing, in), deadline);
    if (answer == QStringLiteral("X")) co_return QList<ListedMessage>{};
    // A change during the listing has its own error, so the caller can tell it from an answer that
    // cannot be used.
    if (answer == QStringLiteral("C")) throw ScanError::changed();
    auto rows = parseListing(answer);
    if (!rows) throw ScanError::failed(ScanError::unusableAnswer);
    co_return std::move(*rows);
}

QCoro::Task<std::optional<ScannedMessage>> MailScanSource::details(ListedMessage at, ScanMailbox in) {
    // A position, even with a sender, is not taken as enough to find the message again: a date or
    // a plain subject is needed. This test comes before the account id check, so such a row gives
    // none even when the id is bad.
    if (!at.date && !(at.subject && MessageDetailsReader::isPlain(*at.subject))) co_return std::nullopt;
    if (!MessageDetailsReader::isPlain(in.accountID)) throw ScanError::failed(ScanError::badAccountID);
    const QString answer =
        co_await run(MessageDetailsReader::reading(QString(), locator(in, at)), std::nullopt);
    if (answer == QStringLiteral("X")) co_return std::nullopt;
    auto scanned = MessageDetailsReader::parseScanned(answer);
    if (!scanned) throw ScanError::failed(ScanError::unusableAnswer);
    co_return std::move(*scanned);
}

}  // namespace vantel
