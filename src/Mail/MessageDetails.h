// What the tracker filer and the to-do suggestions need of one email beyond the
// selection reply: its body, the messages it answers, where it went and whether the
// user sent it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

struct MessageDetails {
    static constexpr qsizetype maxBodyCharacters = 20000;
    static constexpr qsizetype maxParentMessageIDs = 20;

    std::optional<QString> body;   // at most maxBodyCharacters; absent when the client could not give it
    QStringList parentMessageIDs;  // In-Reply-To first, then References; no angle brackets, each once
    QStringList recipientDomains;  // lower-case To and Cc domains that contain a dot, each once
    bool isFromMe = false;
    // Sent to a list or in bulk: a Precedence of bulk or list, a List-Id or a
    // List-Unsubscribe header.
    bool sentToList = false;

    bool operator==(const MessageDetails&) const = default;
};

}  // namespace vantel
