// Reads a message's body, parents, recipients and sender check from the mail client
// with one AppleScript through a ScriptRunner.
//
// Outside texts (a Message-ID, an account id, a subject, a sender) enter a script only
// as string literals made by literal(), which refuses any text with a control
// character or a line or paragraph separator rather than escaping it.
//
// The reply is five parts (six for the listing form: the message id last) separated
// by the unit separator (code 31); each part is "V" and an escaped value, or "E" and
// the client's error number. "X" alone means the message was not found.
#pragma once

#include "Mail/MessageDetailsReading.h"
#include "Mail/ScannedMessage.h"
#include "Mail/ScriptRunner.h"

#include <QSet>

#include <memory>

namespace vantel {

class MessageDetailsReader final : public MessageDetailsReading {
public:
    static constexpr qsizetype systemMaxOutputBytes = 524288;
    static constexpr std::chrono::nanoseconds systemDeadline = std::chrono::seconds(6);

    MessageDetailsReader(std::shared_ptr<ScriptRunner> runner, std::chrono::nanoseconds deadline);
    // The system's script runner (or, without one, the mail stand-in), 512 KiB, 6 s.
    static std::shared_ptr<MessageDetailsReader> system();

    QCoro::Task<std::optional<MessageDetails>> details(QString messageID, MessageLocator at) override;

    const std::shared_ptr<ScriptRunner>& runner() const { return runner_; }
    std::chrono::nanoseconds deadline() const { return deadline_; }

    // How long the client may take, as the script's own limit says.
    static constexpr std::chrono::milliseconds clientLimit = std::chrono::seconds(6);

    static MailReading reading(const QString& messageID, const MessageLocator& at);
    static QString script(const QString& messageID, const MessageLocator& at);
    static std::optional<MessageDetails> parse(const QString& reply);
    static std::optional<ScannedMessage> parseScanned(const QString& reply);
    static QStringList parentIDs(const QString& headers);
    static std::optional<QString> address(const QString& sender);
    static std::optional<QString> literal(const QString& text);
    // Lines shared with the scan scripts: the field escaping handler and the epoch
    // (midnight of 1 January 1970 UTC as a local date).
    static const QStringList& escapeHandler();
    static const QStringList& epochLines();

private:
    std::shared_ptr<ScriptRunner> runner_;
    std::chrono::nanoseconds deadline_;
};

}  // namespace vantel
