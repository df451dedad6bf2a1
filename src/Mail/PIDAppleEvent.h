// Helper mode of our own executable ("vantel --mail-helper"): read one request on
// standard input, find the mail client's process, ask it for the selected message one
// automation event at a time, print one reply line and exit.
//
// Process interface: standard output one line ended by a line feed (status 0); on
// failure standard error "tobrenz-helper error (<number>)" and a line feed (status 1).
// The run has a 3.5-second budget and no event waits more than 2 seconds; once the
// budget is spent every event fails with -1712. Single-threaded; prints once, at the end.
#pragma once

#include "Mail/MailAutomation.h"
#include "Support/Clock.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace vantel {

class PIDAppleEvent {
public:
    using Failure = AutomationFailure;

    // What one run prints and its exit status.
    struct Result {
        int status = 0;
        QByteArray standardOutput;
        QByteArray standardError;
        std::optional<int> failureCode;  // the number of the failure line
        bool operator==(const Result&) const = default;
    };

    // What a run talks to; the real one reads standard input and sleeps for real.
    struct Environment {
        MailAutomation& automation;
        const Clock& clock;
        std::function<QByteArray()> readStandardInput;
        std::function<void(std::chrono::milliseconds)> sleep;
    };

    // One run's event budget, addressed to one process.
    class Session {
    public:
        static constexpr std::chrono::milliseconds budget{3500};
        static constexpr std::chrono::milliseconds perCallTimeout{2000};

        Session(MailAutomation& automation, qint32 target, const Clock& clock);
        // Sends one event; the reply's "----", or null. Throws Failure.
        EventDescriptor send(const AppleEvent& event);
        long long count(const QString& elementClass, const EventDescriptor& container);
        // The path is outermost first: ("pnam", "mbxp") is the name of the mailbox of root.
        EventDescriptor get(const QStringList& path, const EventDescriptor& root);

    private:
        MailAutomation& automation_;
        qint32 target_;
        const Clock& clock_;
        Clock::MonotonicTime deadline_;
    };

    static const QString mailBundleID;

    // The entry of "--mail-helper": chooses the ping form or the selection form, runs it
    // against the mail stand-in and writes its output; gives the exit status.
    static int helperMain(const QStringList& arguments);
    static Result run(const QStringList& arguments, const Environment& environment);

    static Result runMailHelper(const QString& payload, const QString& bundleID,
                                const Environment& environment);
    static Result runPing(const QString& bundleID, long long delayMs, const Environment& environment);
    static EventDescriptor propertySpecifier(const QString& code, const EventDescriptor& container = {});
    // The reply line for any count but one.
    static std::optional<QByteArray> encode(long long selectionCount);
    static Result fail(int code);
    // All of standard input, read to its end.
    static QByteArray readStandardInput();
};

}  // namespace vantel
