// What our Thunderbird add-on answers, read strictly and written in the reply formats
// of the readers it stands in for: the selection reply line, the message details parts,
// the account addresses, the mailbox list, a mailbox's count and fingerprint, and its
// listing. Pure functions; every reader gives none for an answer of another form (a
// member of the wrong type, a negative count or id), so that a hostile answer ends as
// an unreadable reply. Members a reader does not know are passed over.
//
// The add-on's answers (keys as it writes them; "?" marks a member that may be absent):
//   a message: {"id": >= 1, "headerMessageId", "subject", "author", "date" (ms since 1970),
//               "folder", "accountId", "accountName" (each text or null), "recipients": >= 0}
//   selection: {"count": >= 0, "message"?: a message, "contentLength"?: >= 0 or null}
//   details:   {"found": false} or {"found": true, "message", "body", "headers" (text or null),
//               "recipients", "own" (lists of addresses, or null)}
//   accounts:  {"accounts": [{"id", "name", "addresses": [...], "inbox", "sent" (folder names or null)}]}
//   folder:    {"found": false} or {"found": true, "count": >= 0, "newest": ms or null}
//   listing:   {"found": false} or {"found": true, "changed": true} or
//              {"found": true, "changed": false, "token", "total", "rows": [[id, ms, subject, author]]}
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace vantel {

class ThunderbirdAnswers {
public:
    struct Message {
        qint64 id = 0;
        std::optional<QString> headerMessageID;
        std::optional<QString> subject;
        std::optional<QString> author;
        std::optional<qint64> date;  // milliseconds since 1970
        std::optional<QString> folder;
        std::optional<QString> accountID;
        std::optional<QString> accountName;
        qint64 recipients = 0;
        bool operator==(const Message&) const = default;
    };

    struct Details {
        Message message;
        std::optional<QString> body;
        std::optional<QString> headers;
        std::optional<QStringList> recipients;
        std::optional<QStringList> own;
    };

    struct Account {
        QString id;
        std::optional<QString> name;
        QStringList addresses;
        std::optional<QString> inbox;
        std::optional<QString> sent;
    };

    struct Folder {
        qint64 count = 0;
        std::optional<qint64> newest;
    };

    struct Row {
        qint64 id = 0;
        std::optional<qint64> date;
        std::optional<QString> subject;
        std::optional<QString> author;
        bool operator==(const Row&) const = default;
    };

    struct ListingPage {
        bool changed = false;
        QString token;
        qint64 total = 0;
        QList<Row> rows;
    };

    static std::optional<Message> message(const nlohmann::json& value);
    // "found": false gives an empty optional inside.
    static std::optional<std::optional<Details>> details(const nlohmann::json& result);
    static std::optional<QList<Account>> accounts(const nlohmann::json& result);
    static std::optional<std::optional<Folder>> folder(const nlohmann::json& result);
    static std::optional<std::optional<ListingPage>> listingPage(const nlohmann::json& result);

    // The selection reply line: "N0", "N" and the count, or "M1" and the eleven fields.
    static std::optional<QString> selectionReply(const nlohmann::json& result, bool includeContent);
    // The five parts of the details reply, and the sixth (the message's Message-ID)
    // for a listed message.
    static QString detailsReply(const Details& details, bool withMessageID);
    static QString aliasesReply(const QList<Account>& accounts);
    static QString mailboxesReply(const QList<Account>& accounts);
    static QString fingerprintReply(const Folder& folder);
    static QString listingReply(const QList<Row>& rows);

    // Whole seconds since 1970 of a time in milliseconds, rounded down; none for none, and
    // for a time outside the years 1000 to 9999, which no mail carries.
    static std::optional<qint64> seconds(const std::optional<qint64>& milliseconds);
};

}  // namespace vantel
