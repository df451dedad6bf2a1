// Every e-mail address of every mail client account mapped to that account's id, read
// from the client in one reading and kept in the user defaults under
// "tobrenz.mail.accountAliases", so that a Gmail post resolves to the same account
// the mail client reports.
//
// Read at most once per process: a refresh that got an answer sets `looked`; one that
// could not run (client not running, no permission yet, a time-out, a failed reading)
// leaves it unset so the next call tries again. It never starts the client and never
// asks the user. Concurrent callers share the one refresh in flight. Every failure is
// silent and leaves the stored table as it was.
#pragma once

#include "Mail/MailPermission.h"
#include "Mail/MailReading.h"
#include "Mail/RunnerOutcome.h"

#include "Platform/Defaults.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vantel {

class MailAccountAliases {
public:
    using Table = QMap<QString, QString>;  // normalised address -> account id

    static constexpr qsizetype maxReplyBytes = 1048576;
    static constexpr std::chrono::nanoseconds deadline = std::chrono::seconds(10);
    static const QString storageKey;  // "tobrenz.mail.accountAliases"

    // What a refresh touches; the system's by default. Every function may be called
    // off the caller's thread.
    struct Environment {
        std::function<bool()> isMailRunning;
        std::function<MailAutomationAccess()> permission;  // without asking the user
        std::function<RunnerOutcome(const MailReading& reading, std::chrono::nanoseconds deadline)> run;
        std::function<void(const Table&)> store;
    };

    MailAccountAliases() = delete;

    // Needs an event loop on the calling thread, where the caller is resumed.
    static QCoro::Task<> refreshIfNeeded();
    static Table parse(const QString& answer);
    static MailReading reading();  // the reading the refresh asks for

    // The stored table; a stored value of another form reads as empty.
    static Table stored(const Defaults& defaults);

    // The chosen mail client, the table written to these defaults.
    static Environment systemEnvironment(std::shared_ptr<Defaults> defaults);
    // Replaces the environment and forgets an earlier answer (for the app's wiring and tests).
    // Until the app sets one, a refresh finds nothing to read and stores nothing.
    static void setEnvironment(Environment environment);
    static bool looked();
};

}  // namespace vantel
