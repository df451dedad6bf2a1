// The mail readings answered by Thunderbird: a reader that asks our add-on through the
// link for each typed reading (MailReading: the
// selection, message details, the account addresses, the mailbox list, count,
// fingerprint and listing) and answers in the reply format of the reader that asked.
// So every rule of those readers (deadlines, back-off, how errors read) holds as it
// does for the stand-in.
//
// How Thunderbird's state reads, as the failures the readers know:
//   not running, or quitting (the add-on's
//   connection ended, within `hostGrace`, in
//   the Thunderbird that had it)               -> notRunning
//   running for less than `startupGrace`, or
//   Vantel or the connection new (`hostGrace`),
//   the add-on not (yet) connected             -> starting
//   running, the add-on not connected after
//   both                                       -> notConnected (add Vantel to Thunderbird)
//   the selection, while the user is in a
//   Thunderbird whose add-on is not connected
//   (another profile's, say)                   -> notConnected: the connected one's
//                                                 message is not the one in front
//   the add-on does not answer by the deadline -> timed out (starting, while either
//                                                 grace above lasts)
//   the add-on fails or answers in another way -> failed / an unreadable reply
//
// A listing is kept per mailbox, with Thunderbird's message ids, so that a listed
// message is read by its id; a new Thunderbird session drops what was kept, and every
// message read is checked against its listed date, subject and sender.
//
// Used on the GUI thread; runBlocking() from any other thread.
#pragma once

#include "Mail/MailReader.h"
#include "Mail/Thunderbird/ThunderbirdAnswers.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>

namespace vantel {

class ThunderbirdLink;

class ThunderbirdReader final : public MailReader {
public:
    static constexpr double startupGrace = 30.0;  // seconds after Thunderbird started
    // How long the selection a "changed" carried answers the next reading of the
    // selection (without content) in place of a question back.
    static constexpr std::chrono::milliseconds pushedFreshFor{1000};

    enum class State { connected, notRunning, starting, withoutAddOn };

    struct Client {
        std::function<bool()> isRunning;                    // callable from any thread
        std::function<std::optional<double>()> runningFor;  // seconds; none when not running
        // After Vantel starts or a connection ends: the host tries every second and the
        // add-on again five seconds after its connection ended.
        std::chrono::milliseconds hostGrace{8000};
        // False when the add-on is known to be in none of the profiles Thunderbird uses, or
        // switched off in all: then no grace is waited for. None: not known.
        std::function<bool()> addOnMayConnect = {};
        // The Thunderbird process whose window the user was last in; none when not known.
        std::function<std::optional<qint64>()> lastInFront = {};
    };

    ThunderbirdReader(ThunderbirdLink& link, Client client);

    QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds deadline) override;
    // Runs on the link's thread and waits there; never call it on that thread.
    RunnerOutcome runBlocking(const MailReading& reading, std::chrono::nanoseconds deadline);

    // Whether Thunderbird runs: the add-on connected, or a process of it.
    bool isRunning() const;
    // The add-on connected; else Thunderbird not running, still starting (within
    // `startupGrace`, or the add-on not given `hostGrace` yet) or running without the add-on.
    State state() const;

    // Asks Thunderbird to show the message with this Message-ID; true when it did.
    QCoro::Task<bool> open(QString messageID, std::chrono::nanoseconds deadline);

private:
    struct Listing {
        QString session;
        QList<ThunderbirdAnswers::Row> rows;
    };
    using Until = std::chrono::steady_clock::time_point;

    QCoro::Task<RunnerOutcome> answer(MailReading reading, Until until);
    QCoro::Task<RunnerOutcome> selection(bool content, Until until);
    QCoro::Task<RunnerOutcome> details(MailReading reading, Until until);
    QCoro::Task<RunnerOutcome> list(QString accountID, bool sent, Until until);
    // What the add-on answered, or the outcome that ends the reading.
    QCoro::Task<std::variant<nlohmann::json, RunnerOutcome>> ask(nlohmann::json question, Until until);
    // The state as if the add-on were not connected.
    State withoutLink() const;
    // Thunderbird started within `startupGrace`, or the connection changed within `hostGrace`.
    bool startingUp() const;
    // The add-on's connection ended while the Thunderbird that had it still runs.
    bool quitting() const;
    // The user is in a Thunderbird none of the connections serves.
    bool inUnconnectedThunderbird() const;
    RunnerOutcome unreachable() const;

    QPointer<ThunderbirdLink> link_;
    Client client_;
    std::map<std::pair<QString, bool>, Listing> listings_;
};

}  // namespace vantel
