// The selection reply format: the field escaping, and how a reader's outcome becomes a
// MailAccess. Pure functions; nothing here throws.
#include "Mail/DecimalInteger.h"
#include "Mail/MailProvider.h"
#include "Mail/ReplySeparators.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace vantel {

namespace {

// The first character of a field is its tag: "V" brings a value, "E" an error number. "E-1728"
// becomes unavailable with code -1728, and "Vabc" is handed to convert as "abc". An empty field, a
// bare "V" and a value convert refuses all end as empty, so one bad value does not spoil the rest
// of the message.
template <typename T, typename Convert>
Field<T> decode(const QString& text, Convert convert) {
    if (text.isEmpty()) return Field<T>::empty();
    const QChar tag = text[0];
    const QString body = text.mid(1);
    if (tag == u'V') {
        if (body.isEmpty()) return Field<T>::empty();
        std::optional<T> value = convert(body);
        return value ? Field<T>::value(std::move(*value)) : Field<T>::empty();
    }
    if (tag == u'E') {
        const auto code = parseDecimalInteger(body);
        // The range is checked before the cast to int. "E9999999999" does not fit, so the field is
        // still unavailable, with code -1 in place of the number.
        const bool fits =
            code && *code >= std::numeric_limits<int>::min() && *code <= std::numeric_limits<int>::max();
        return Field<T>::unavailable(fits ? static_cast<int>(*code) : -1);
    }
    // An unknown tag reads as empty. This includes the "S" that MailReply::selected writes when
    // the content length was not asked for.
    return Field<T>::empty();
}

std::optional<QString> asText(const QString& body) {
    return MailProvider::unescapeField(body);
}

std::optional<long long> asInteger(const QString& body) {
    return parseDecimalInteger(body);
}

// A fraction of a second is passed on as it stands; MailScanSource::date, by contrast, rounds to
// whole seconds.
std::optional<Clock::WallTime> asDate(const QString& body) {
    bool ok = false;
    const double seconds = body.toDouble(&ok);
    // A date the clock cannot hold is no date.
    if (!ok) return std::nullopt;
    return wallTimeOfSeconds(seconds);
}

}  // namespace

// The percent sign has to be escaped along with the two separators. Otherwise a text that already
// holds "%1F" would come back as a separator; as it is, "a%1Fb" is written "a%251Fb" and read back
// unchanged.
QString MailProvider::escapeField(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'%')
            result += QStringLiteral("%25");
        else if (c == unitSeparator)
            result += QStringLiteral("%1F");
        else if (c == recordSeparator)
            result += QStringLiteral("%1E");
        else
            result += c;
    }
    return result;
}

QString MailProvider::unescapeField(const QString& text) {
    // Only "%25", "%1F" and "%1E" (upper case) are escapes; everything else is kept.
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both code characters must be present, so a "%" or "%2" at the very end of the text is
        // kept as it is.
        if (text[i] == u'%' && i + 2 < text.size()) {
            const QStringView code = QStringView(text).mid(i + 1, 2);
            if (code == u"25") {
                result += u'%';
                // Together with the loop's own step this passes the whole escape, so the "%" just
                // written is not looked at again: "%251F" gives the text "%1F", not a separator.
                i += 2;
                continue;
            }
            if (code == u"1F") {
                result += QChar(unitSeparator);
                i += 2;
                continue;
            }
            if (code == u"1E") {
                result += QChar(recordSeparator);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Output is judged by its text in the first switch. A client failure or a timeout leaves that
// switch and is sorted by its MailClientFailure in the second, where an outcome without one counts
// as unreadable.
MailAccess MailProvider::interpret(const RunnerOutcome& outcome, bool includeContent) {
    switch (outcome.which) {
        case RunnerOutcome::Case::output: {
            const QString& text = outcome.text;
            if (text == QStringLiteral("N0")) return MailAccess::noSelection();
            if (text.startsWith(u'N')) {
                const auto count = parseDecimalInteger(QStringView(text).mid(1));
                // A negative count is no selection a client can have: the reply is unreadable.
                if (count && *count < 0) return MailAccess::failed(MailAccess::unreadableReply);
                // "N3" gives multipleSelected(3). A count that is no number or is too large for an
                // int goes on to parse, which refuses it because the reply does not begin with
                // "M1", and so it ends as an unreadable reply.
                if (count && *count <= std::numeric_limits<int>::max())
                    return MailAccess::multipleSelected(static_cast<int>(*count));
            }
            if (auto access = parse(text, includeContent)) return *access;
            return MailAccess::failed(MailAccess::unreadableReply);
        }
        case RunnerOutcome::Case::failed:
            return MailAccess::failed(MailAccess::couldNotStart);
        case RunnerOutcome::Case::clientFailed:
        case RunnerOutcome::Case::timedOut:
            break;
    }
    switch (outcome.clientFailure().value_or(MailClientFailure::unreadable)) {
        case MailClientFailure::notRunning:
            return MailAccess::mailNotRunning();
        case MailClientFailure::notConnected:
        case MailClientFailure::refused:
            return MailAccess::permissionDenied();
        case MailClientFailure::starting:
            return MailAccess::starting();
        case MailClientFailure::timedOut:
            return MailAccess::timedOut();
        case MailClientFailure::unreadable:
            break;
    }
    return MailAccess::failed(MailAccess::unreadableReply);
}

// Splitting comes before unescaping, since an escaped value cannot hold a raw separator. Fields
// are told apart by position alone, so their order here must stay that of MailReply::selected.
std::optional<MailAccess> MailProvider::parse(const QString& reply, bool includeContent) {
    const QStringList record = reply.split(QChar(recordSeparator));
    if (record.size() != 2 || record[0] != QStringLiteral("M1")) return std::nullopt;
    const QStringList fields = record[1].split(QChar(unitSeparator));
    // Empty fields survive the split and count towards the eleven. The last one, the content
    // length, is decoded only when includeContent is set; otherwise it is left out whatever the
    // reply holds.
    if (fields.size() != 11) return std::nullopt;
    // Built in one initialiser: assigning into default-made fields trips a false
    // "maybe uninitialized" in GCC 12's optimiser.
    SelectedMessage message{
        .messageID = decode<QString>(fields[0], asText),
        .subject = decode<QString>(fields[1], asText),
        .sender = decode<QString>(fields[2], asText),
        .dateReceived = decode<Clock::WallTime>(fields[3], asDate),
        .dateSent = decode<Clock::WallTime>(fields[4], asDate),
        .mailboxName = decode<QString>(fields[5], asText),
        .accountID = decode<QString>(fields[6], asText),
        .accountName = decode<QString>(fields[7], asText),
        .recipientCount = decode<long long>(fields[8], asInteger),
        .mailRowID = decode<QString>(fields[9], asText),
        .contentLength =
            includeContent ? std::optional(decode<long long>(fields[10], asInteger)) : std::nullopt,
    };
    return MailAccess::message(std::move(message));
}

}  // namespace vantel
