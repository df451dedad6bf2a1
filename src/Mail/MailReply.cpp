/*
 * Builds the flat reply texts that MailProvider and MailScanSource take apart again. Fields are
 * joined by the unit separator and records by the record separator, and a reader knows a field by
 * its position, so a change of order or number here needs the same change in the parser. Selection
 * and details fields carry a "V" or "E" tag through the field helpers, while mailbox and listing
 * fields are written without one. No state is kept between calls.
 */
#include "Mail/MailReply.h"

#include "Mail/MailProvider.h"
#include "Mail/ReplySeparators.h"

namespace vantel {

namespace {

// An error code is looked for first and gives "E" with the number. A field with neither code nor
// value gives a bare "V", and so does a value that is an empty text: both read back as empty.
QString field(const MailReply::Text& text) {
    if (const int* code = text.code()) return u'E' + QString::number(*code);
    if (const QString* value = text.get()) return u'V' + MailProvider::escapeField(*value);
    return QStringLiteral("V");
}

QString field(const MailReply::Number& number) {
    if (const int* code = number.code()) return u'E' + QString::number(*code);
    if (const qint64* value = number.get()) return u'V' + QString::number(*value);
    return QStringLiteral("V");
}

// Nothing and an empty text are written alike here, and the listing's parser reads both as none.
QString escaped(const std::optional<QString>& text) {
    return text ? MailProvider::escapeField(*text) : QString();
}

}  // namespace

QString MailReply::selected(qint64 count) {
    return u'N' + QString::number(count);
}

// MailProvider::parse wants exactly eleven fields, so a content length that was not asked for
// still takes its place, as "S".
QString MailReply::selected(const Message& m) {
    const QStringList fields{
        field(m.messageID),
        field(m.subject),
        field(m.sender),
        field(m.dateReceived),
        field(m.dateSent),
        field(m.mailboxName),
        field(m.accountID),
        field(m.accountName),
        field(m.recipientCount),
        field(m.rowID),
        m.contentLength ? field(*m.contentLength) : QStringLiteral("S"),
    };
    return QStringLiteral("M1") + QChar(recordSeparator) + fields.join(QChar(unitSeparator));
}

QString MailReply::details(const Details& d) {
    Text body = d.body;
    // The cut is made on the raw text, before field escapes it, so the written part can be longer
    // than bodyLimit.
    if (const QString* text = d.body.get(); text && text->size() > bodyLimit)
        body = Text::value(text->left(bodyLimit));
    QStringList parts{field(body), field(d.headers), field(d.recipients), field(d.ownAddresses),
                      field(d.sender)};
    // Only a listed message has this sixth part; the details of the selection end after five.
    if (d.messageID) parts << field(*d.messageID);
    return parts.join(QChar(unitSeparator));
}

QString MailReply::aliases(const QList<AccountAddresses>& accounts) {
    QStringList records;
    for (const AccountAddresses& account : accounts)
        records << (QStringList{account.accountID} + account.addresses).join(QChar(unitSeparator));
    return records.join(QChar(recordSeparator));
}

QString MailReply::mailboxes(const QList<Mailbox>& mailboxes) {
    QStringList records;
    // Two passes put the inboxes before the sent mailboxes and keep the given order within each
    // group.
    for (const bool sent : {false, true})
        for (const Mailbox& mailbox : mailboxes) {
            if (mailbox.sent != sent) continue;
            records << QStringList{MailProvider::escapeField(mailbox.accountID),
                                   MailProvider::escapeField(mailbox.accountName),
                                   MailProvider::escapeField(mailbox.name),
                                   sent ? QStringLiteral("1") : QStringLiteral("0")}
                           .join(QChar(unitSeparator));
        }
    return records.join(QChar(recordSeparator));
}

QString MailReply::count(qint64 count) {
    return QString::number(count);
}

// The bar is written even without a date, because MailScanSource::fingerprint refuses an answer
// that lacks it. Twelve messages give "12|1700000000", and an empty mailbox gives "0|" even if a
// date was passed in.
QString MailReply::fingerprint(qint64 count, std::optional<qint64> newestSeconds) {
    return QString::number(count) + u'|' +
           (newestSeconds && count > 0 ? QString::number(*newestSeconds) : QString());
}

// The leading "L" record lets an empty mailbox answer "L" and not an empty text, which the parser
// would refuse. Positions count from 1, and a missing date, subject or sender leaves its field
// empty so that each row has four.
QString MailReply::listing(const QList<Row>& rows) {
    QStringList records{QStringLiteral("L")};
    records.reserve(rows.size() + 1);
    qint64 position = 0;
    for (const Row& row : rows)
        records << QStringList{QString::number(++position),
                               row.seconds ? QString::number(*row.seconds) : QString(), escaped(row.subject),
                               escaped(row.sender)}
                       .join(QChar(unitSeparator));
    return records.join(QChar(recordSeparator));
}

QString MailReply::notFound() {
    return QStringLiteral("X");
}

QString MailReply::changed() {
    return QStringLiteral("C");
}

}  // namespace vantel
