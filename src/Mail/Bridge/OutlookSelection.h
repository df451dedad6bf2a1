// The record the Outlook add-in posts to "/selection". Every field is optional; keys
// not listed are ignored.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel {

struct OutlookSelection {
    std::optional<QString> internetMessageId;
    std::optional<QString> subject;
    std::optional<QString> from;
    std::optional<QString> received;  // internet date-time, with or without a fraction
    std::optional<QString> account;   // the mailbox's address
    std::optional<qint64> recipients;
    std::optional<qint64> count;   // selected messages; absent means 1
    std::optional<double> sentAt;  // the add-in's clock in milliseconds, to drop late posts

    // None unless the body is a JSON object whose listed keys all have their type.
    static std::optional<OutlookSelection> decode(const QByteArray& body);

    bool operator==(const OutlookSelection&) const = default;
};

}  // namespace vantel
