// The record the Gmail browser extension posts for an opened or a scanned message.
// Every field is optional: a missing or null key is absent, keys not listed are ignored.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

struct GmailMessage {
    std::optional<QString> messageId;
    std::optional<QString> subject;
    std::optional<QString> from;
    std::optional<QString> date;  // internet date-time
    std::optional<QString> account;
    std::optional<QString> body;
    std::optional<QStringList> parents;
    std::optional<QStringList> recipientDomains;
    std::optional<bool> fromMe;
    std::optional<qint64> count;  // selected messages; absent means 1

    // None unless the body is a JSON object whose listed keys all have their type.
    static std::optional<GmailMessage> decode(const QByteArray& body);

    bool operator==(const GmailMessage&) const = default;
};

}  // namespace vantel
