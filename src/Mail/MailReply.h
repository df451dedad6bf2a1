// The reply texts of the mail readings (MailReading), built from what the client gave:
// the selection line, the message details parts, the account addresses, the mailbox
// list, a mailbox's count, fingerprint and listing, and the two short answers "X" (not
// found) and "C" (the mailbox changed while it was listed). Thunderbird's reader and the
// mail stand-in both answer through these, so a reading reads alike whichever client
// answered it. Pure functions; values are escaped here, never by the callers.
#pragma once

#include "Mail/Field.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

class MailReply {
public:
    using Text = Field<QString>;
    using Number = Field<qint64>;

    // Why a client could not give one property: the numbers the readers know. A Linux
    // client gives these and no others.
    static constexpr int noSuchProperty = -1728;  // the client has no such value for the message
    static constexpr int noTextOrDate = -1700;    // the value has no text or date form
    // The details' content is cut to this many characters before it is sent.
    static constexpr qsizetype bodyLimit = 20000;

    // The one selected message; dates in whole seconds since 1970. A field that is empty
    // is written as a value without text, which reads back as empty.
    struct Message {
        Text messageID, subject, sender;
        Number dateReceived, dateSent;
        Text mailboxName, accountID, accountName;
        Number recipientCount, rowID;
        std::optional<Number> contentLength;  // none: content was not asked for
    };

    // The five parts of a message's details, and its Message-ID for a listed message.
    struct Details {
        Text body, headers;
        Text recipients;    // every To and Cc address, joined by ","
        Text ownAddresses;  // the account's addresses, joined by ","
        Text sender;
        std::optional<Text> messageID;  // of a listed message only
    };

    struct AccountAddresses {
        QString accountID;
        QStringList addresses;
    };

    struct Mailbox {
        QString accountID, accountName, name;
        bool sent = false;
    };

    // One listed message, at its position in the listing.
    struct Row {
        std::optional<qint64> seconds;
        std::optional<QString> subject, sender;
    };

    // "N0" for none, "N" and the count for several: anything but exactly one.
    static QString selected(qint64 count);
    static QString selected(const Message& message);
    static QString details(const Details& details);
    static QString aliases(const QList<AccountAddresses>& accounts);
    // Every inbox, then every sent mailbox, each in the order given.
    static QString mailboxes(const QList<Mailbox>& mailboxes);
    static QString count(qint64 count);
    static QString fingerprint(qint64 count, std::optional<qint64> newestSeconds);
    static QString listing(const QList<Row>& rows);
    static QString notFound();
    static QString changed();
};

}  // namespace vantel
