// The mailbox the mail stand-in plays: accounts, their mailboxes and messages, read
// from a small JSON file of our own (tests/Fixtures/Mail/). The stand-in reads only
// this file, never the user's mail.
//
// {"accounts": [{"id", "name", "addresses": [...], "mailboxes": [{"name", "kind"?, "generate"?,
//    "generateFrom"?, "jobEvery"?,
//    "messages": [{"rowID": integer (unique), "messageID"?, "subject"?, "sender"?, "dateReceived"?,
//     "dateSent"? (seconds since 1970), "to": [...], "cc": [...], "content"?, "headers"?}]}]}],
//  "jobCorpus"?: "path", "selection"?: [rowID, ...]}
// A mailbox's "kind" is "inbox", "sent" or "other" (default: "inbox" for a mailbox named
// "INBOX", else "other"). "generate": N appends N made-up messages after the listed ones,
// so a large mailbox needs no large file; message n is dated "generateFrom" (seconds,
// default 1700000000) minus n minutes. With "jobEvery": K, generated messages 1, K + 1,
// 2K + 1, ... take their subject, sender and body from the next line of the job corpus
// (JSON lines of {"subject"?, "from"?, "body"?, ...}, the path relative to the fixture's
// folder). Unknown keys and wrong types are refused, but within a message they leave out
// only that message (a wrong type, an unknown key, a duplicate row id), and a date outside
// the years 1678 to 2261 leaves the message without it: each such message is named in
// `notices`, one line each, and the rest of the mailbox is served.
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
    double generateFrom = 1700000000.0;
    int jobEvery = 0;  // 0: no job emails among the generated ones
};

// One line of the job corpus.
struct MailSimJobEmail {
    std::optional<QString> subject;
    std::optional<QString> from;
    std::optional<QString> body;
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
    // A relative job corpus path is taken from `folder`.
    static MailSimFixture parse(const QByteArray& json, const QString& folder = QString());

    std::vector<MailSimAccount> accounts;
    std::vector<MailSimJobEmail> jobCorpus;
    QList<qint32> selection;
    QStringList notices;      // one line for each message left out or served without a date
    qint32 highestRowID = 0;  // of every message; 0 until the first generate()

    std::optional<Location> find(qint32 rowID) const;
    // Appends one made-up message (number `n` of its mailbox) with a new row id.
    void generate(size_t account, size_t mailbox, int n);
    // A new message at position 1 of the mailbox, with a new row id (returned).
    qint32 deliver(size_t account, size_t mailbox, MailSimMessage message);
    // False when no message has the row id.
    bool remove(qint32 rowID);
    qint32 nextRowID();
    const MailSimMessage& message(const Location& at) const {
        return accounts[at.account].mailboxes[at.mailbox].messages[at.message];
    }
};

}  // namespace vantel
