// The team server's routes, apart from any socket: one request in, one reply out, each
// request one transaction. The stand-in runs them over its SQLite file; vantel-teamserver
// over PostgreSQL, several processes on one database. Tests drive it directly;
// TeamSimServer puts it on a socket.
#pragma once

#include "FailureLog.h"
#include "TeamDatabase.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantel {

class TeamSimService {
public:
    struct Request {
        std::string method;
        std::string target;         // path and query, as sent
        std::string authorization;  // the "Authorization" header, or empty
        std::string body;
        std::string version;  // the "Vantel-Version" header, or empty
        std::string peer{};   // the client's address, for its rate limits
    };

    struct Reply {
        int status = 200;
        std::string body;
    };

    // What the server e-mails: a sign-in code, or word of an invitation (never its code).
    struct Mail {
        enum class Kind { code, invite } kind = Kind::code;
        std::string to;
        std::string code;  // the sign-in code; empty for an invitation
    };
    // A mail that could not be handed to the mail server.
    struct MailFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    struct Options {
        int pageSize = 100;
        int teamLimit = 50;                 // members a team may hold; accepting past it answers 413
        std::function<std::int64_t()> now;  // seconds since 1970; the system clock when empty
        // A compromised server, for tests: asked first about every request, one at a time;
        // a reply it gives is sent instead of the route's. It may change the database
        // through a connection of its own meanwhile.
        std::function<std::optional<Reply>(const Request&)> hostile;
        // Hands a mail to the mail server off the request's thread, then calls `done` once,
        // from any thread: with nothing once it is handed over, or with why it was not. The
        // request's work is committed first and taken back when it fails. Empty: the stand-in
        // keeps the mail in its database's outbox, where lastCode finds it.
        std::function<void(const Mail&, std::function<void(std::optional<std::string> failure)> done)> mail{};
        // Where a failure is told (never with a code, token, key or sealed value).
        std::function<void(const std::string&)> log{};
        std::int64_t teamStorageLimit = 1'073'741'824;  // bytes of sealed changes a team may hold
        int codesPerHour = 5;                           // per address
        int codesPerPeerHour = 30;                      // per client address
        int codeAttempts = 5;                           // wrong codes before an address's codes stop working
        int guessesPerPeerHour = 100;                   // wrong codes per client address
        int invitesPerDay = 30;                         // per team
        int connections = 1;                            // database connections open at once
        // The key of the keyed hash sign-in codes are kept under, which a copy of the database
        // does not hold; empty: one made at random for this process.
        std::string codeKey{};
        int teamsPerAccount = 20;  // teams an account may be in; creating or joining past it answers 413
        // The mail domains whose addresses may sign in; empty: any address that receives mail.
        std::vector<std::string> signInDomains{};
        std::int64_t pageBytes = 4'194'304;  // of sealed changes a change-log page holds, past its first
    };

    using Connect = std::function<std::unique_ptr<TeamDatabase>()>;

    // The stand-in: opens (creating) the SQLite file; throws SQLiteError.
    TeamSimService(const QString& databasePath, Options options);
    // Over connections `connect` makes as they are needed, up to options.connections.
    TeamSimService(Connect connect, Options options);
    ~TeamSimService();

    // Safe from several connection threads at once. Waits for a mail the request sends.
    Reply handle(const Request& request);
    // As handle, without waiting for mail: a reply that waits on a mail's hand-over is given
    // to `later` (from the mail's thread) and nothing is returned; any other is returned.
    std::optional<Reply> handle(const Request& request, std::function<void(Reply)> later);

    // Whether an "Authorization" header names a session, for a look at a request before its
    // body is read; true as well when the database cannot say.
    bool mayBeSignedIn(const std::string& authorization);
    // Routes that take requests without a session, whose bodies are small.
    static bool signInRoute(const std::string& path) {
        return path == "/teams/sign-in" || path == "/teams/session";
    }

    // The last sign-in code the stand-in "e-mailed" to an address, while it is valid.
    std::optional<std::string> lastCode(const std::string& email);

    // A mail a request's reply waits on, and what takes the request's work back if it fails.
    struct Handover {
        Mail mail;
        std::vector<std::pair<QString, SQLValues>> undo;
    };

private:
    class Lease;
    // Closes the pooled connections not in use: after one broke, the others went with it.
    void discardIdle();
    Reply run(const Request& request, std::optional<Handover>& handover);
    void takeBack(const Handover& handover);

    Options options_;
    Connect connect_;
    FailureLog failures_;
    std::mutex hostileMutex_;
    std::mutex poolMutex_;
    std::condition_variable poolFreed_;
    std::vector<std::unique_ptr<TeamDatabase>> idle_;
    int open_ = 0;
};

}  // namespace vantel
