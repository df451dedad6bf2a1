// The mailbox the mail stand-in plays: accounts, their mailboxes and messages, read
// from a small JSON file of our own (tests/Fixtures/Mail/). The stand-in reads only
// this file, never the user's mail.
//
// {"accounts": [{"id", "name", "addresses": [...], "mailboxes": [{"name", "kind"?, "generate"?,
//    "messages": [{"rowID": integer (unique), "messageID"?, "subject"?, "sender"?, "dateReceived"?,
//     "dateSent"? (seconds since 1970), "to": [...], "cc": [...], "content"?, "headers"?}]}]}],
//  "selection"?: [rowID, ...]}
// A mailbox's "kind" is "inbox", "sent" or "other" (default: "inbox" for a mailbox named
// "INBOX", else "other"). "generate": N appends N made-up messages after the listed ones,
// so a large mailbox needs no large file. Unknown keys, wrong types and duplicate row
// ids are refused.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vantel {

struct MailSimMessage {
    qint32 rowID = 0;
    std::optional<QString> messageID;
    std::optional<QString> subject;
    std::optional<QString> sender;
    std::optional<double> dateReceived;
    std::optional<double> dateSent;
    QStringList to;
    QStringList cc;
    std::optional<QString> content;
    std::optional<QString> headers;
};

struct MailSimMailbox {
    enum class Kind { inbox, sent, other };
    QString name;
    std::vector<MailSimMessage> messages;
    Kind kind = Kind::other;
};

struct MailSimAccount {
    QString id;
    QString name;
    QStringList addresses;
    std::vector<MailSimMailbox> mailboxes;
};

class MailSimFixture {
public:
    struct Location {
        size_t account = 0, mailbox = 0, message = 0;
    };

    // Throws std::runtime_error with a sentence naming what is wrong.
    static MailSimFixture load(const QString& path);
    static MailSimFixture parse(const QByteArray& json);

    std::vector<MailSimAccount> accounts;
    QList<qint32> selection;
    qint32 highestRowID = 0;  // of every message; 0 until the first generate()

    std::optional<Location> find(qint32 rowID) const;
    // Appends one made-up message (number `n` of its mailbox) with a new row id.
    void generate(size_t account, size_t mailbox, int n);
    const MailSimMessage& message(const Location& at) const {
        return accounts[at.account].mailboxes[at.mailbox].messages[at.message];
    }
};

}  // namespace vantel
