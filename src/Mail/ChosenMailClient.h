// Which mail client this run reads, chosen once at launch before any reading: the mail
// stand-in when it answers (the readers' default, StandInReader), else Thunderbird,
// whose reader answers every reading. The choice also gives the client's name, the one
// place every text that names the client takes it from ("Mail Stand-in" or "Thunderbird").
//
// Set from the main thread at launch; read from any thread.
#pragma once

#include "Mail/MailPermission.h"
#include "Mail/MailReader.h"
#include "Mail/RunnerOutcome.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class ChosenMailClient {
public:
    enum class Kind { standIn, thunderbird };

    struct Client {
        Kind kind = Kind::standIn;
        QString name = QStringLiteral("Mail Stand-in");
        QString fullName = QStringLiteral("Mail Stand-in");  // where the product is named as a choice
        // How Vantel reaches it, as diagnostics name the reader beside the name.
        QString via = QStringLiteral("vantel-mailsim");
        // Answers every reading; none for the stand-in, whose reader is the default.
        std::shared_ptr<MailReader> reader;
        std::function<bool()> isRunning;  // callable from any thread
        std::function<bool()> installed = [] { return true; };
        std::function<MailAutomationAccess(bool askUserIfNeeded)> status;
        // A reading from a thread other than the reader's own.
        std::function<RunnerOutcome(const MailReading& reading, std::chrono::nanoseconds deadline)>
            runBlocking;
        // How the connection to the client stands, in a sentence; none for the stand-in.
        std::function<QString()> connection;
        // What the user does next for Vantel to reach the client, in a sentence; none for
        // the stand-in.
        std::function<QString()> advice;
        // Whether the client holds Vantel's add-on switched off; none for the stand-in.
        std::function<bool()> switchedOff;
        // Shows the message with this Message-ID in the client.
        std::function<void(const QString& messageID)> open;
    };

    static void choose(Client client);
    static Client current();
    static Kind kind();
    static bool isThunderbird() { return kind() == Kind::thunderbird; }
    // "Mail Stand-in" or "Thunderbird", as texts name the client.
    static QString name();
    // The same, as a list of mail clients names it.
    static QString fullName();
    // What reads mail, as diagnostics and the problem report say it: "Thunderbird (add-on)".
    static QString readerName();
    // Shows the email a "message://%3C…%3E" link names in the client, when the client
    // shows messages itself (Thunderbird); false for any other link, or without one.
    static bool openMessageLink(const QString& url);
    // The Message-ID of such a link: percent-decoded, without its angle brackets.
    static std::optional<QString> messageIDOfLink(const QString& url);
};

}  // namespace vantel
