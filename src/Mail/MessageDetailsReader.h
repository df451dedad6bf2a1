// Reads a message's body, parents, recipients and sender check from the mail client
// in one typed reading through a MailReader.
//
// An account id with a control character or a line or paragraph separator (isPlain())
// names no account, and a listed subject or sender with one is not checked.
//
// The reply is five parts (six for the listing form: the message id last) separated
// by the unit separator (code 31); each part is "V" and an escaped value, or "E" and
// the client's error number. "X" alone means the message was not found.
#pragma once

#include "Mail/MailReader.h"
#include "Mail/MessageDetailsReading.h"
#include "Mail/ScannedMessage.h"

#include <QSet>

#include <memory>

namespace vantel {

class MessageDetailsReader final : public MessageDetailsReading {
public:
    static constexpr qsizetype systemMaxReplyBytes = 524288;
    static constexpr std::chrono::nanoseconds systemDeadline = std::chrono::seconds(6);

    MessageDetailsReader(std::shared_ptr<MailReader> reader, std::chrono::nanoseconds deadline);
    // The chosen client's reader, 512 KiB, 6 s.
    static std::shared_ptr<MessageDetailsReader> system();

    QCoro::Task<std::optional<MessageDetails>> details(QString messageID, MessageLocator at) override;

    const std::shared_ptr<MailReader>& reader() const { return reader_; }
    std::chrono::nanoseconds deadline() const { return deadline_; }

    // How long the client may take.
    static constexpr std::chrono::milliseconds clientLimit = std::chrono::seconds(6);

    static MailReading reading(const QString& messageID, const MessageLocator& at);
    static std::optional<MessageDetails> parse(const QString& reply);
    static std::optional<ScannedMessage> parseScanned(const QString& reply);
    static QStringList parentIDs(const QString& headers);
    // Whether the headers say the message went to a list or out in bulk.
    static bool sentToList(const QString& headers);
    // The header lines, each continuation joined to its line.
    static QStringList unfolded(const QString& headers);
    static std::optional<QString> address(const QString& sender);
    static bool isPlain(const QString& text);

private:
    std::shared_ptr<MailReader> reader_;
    std::chrono::nanoseconds deadline_;
};

}  // namespace vantel
