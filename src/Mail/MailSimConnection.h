// The client end of the mail stand-in's socket: newline-delimited JSON, one request
// answered by one reply, in order, on a Unix socket at
// $XDG_RUNTIME_DIR/vantel-mailsim/mail.sock. The folder must be ours and owner-only
// and the peer must run as our user; anything else counts as no stand-in.
//
// Requests ({"v": 1, "op": ...}):
//   "running"                      -> {"pid": integer or null}
//   "read"       {"reading"}       -> {"answer": typed values} or {"failure": "notRunning",
//                                     "timedOut", "refused" or "unreadable"} (StandInReader.h,
//                                     StandInAnswers.h)
//   "permission" {"ask": bool}     -> {"access": "allowed", "refused", "undetermined"
//                                     or "notRunning"}
//   "control"    {"command", ...}  -> {"ok": true} or {"error": text}
//   "state"                        -> the stand-in's state
// Unknown requests answer {"error"}.
#pragma once

#include "Mail/MailClientFailure.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>

namespace vantel {

class MailSimConnection {
public:
    static constexpr int protocolVersion = 1;

    // An exchange that got no reply: no stand-in (the client is not running), none in
    // time, or a connection that ended or a reply that was unreadable.
    class Failure : public std::exception {
    public:
        explicit Failure(MailClientFailure why) : why_(why) {}
        MailClientFailure why() const { return why_; }
        const char* what() const noexcept override { return "the mail stand-in gave no reply"; }

    private:
        MailClientFailure why_;
    };

    MailSimConnection() = default;
    ~MailSimConnection();
    MailSimConnection(const MailSimConnection&) = delete;
    MailSimConnection& operator=(const MailSimConnection&) = delete;

    // Empty when XDG_RUNTIME_DIR is not set.
    static QString socketFolder();
    static QString socketPath();

    // Sends one request and waits at most `timeout` for its reply. Throws Failure
    // (notRunning, timedOut or unreadable). After a failure the connection is closed
    // and the next exchange connects again.
    nlohmann::json exchange(nlohmann::json request, std::chrono::milliseconds timeout);

private:
    void connectOrThrow();
    void close();
    int fd_ = -1;
    std::string buffered_;
};

}  // namespace vantel
