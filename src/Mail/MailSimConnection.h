// The client end of the mail stand-in's socket: newline-delimited JSON, one request
// answered by one reply, in order, on a Unix socket at
// $XDG_RUNTIME_DIR/vantel-mailsim/mail.sock. The folder must be ours and owner-only
// and the peer must run as our user; anything else counts as no stand-in.
//
// Requests ({"v": 1, "op": ...}):
//   "running"    {"bundleID"}                     -> {"pid": integer or null}
//   "event"      {"pid", "class", "id", "params"} -> {"params": {"----" or "errn": descriptor}}
//   "permission" {"ask": bool}                    -> {"access": "allowed", "refused", "undetermined"
//                                                    or "notRunning"}
//   "control"    {"command", ...}                 -> {"ok": true} or {"error": text}
//   "state"                                        -> the stand-in's state
// Later requests (message content, mailbox listings, account addresses) are further
// events on the same object model, or further "op"s; unknown ones answer {"error"}.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>

namespace vantel {

class MailSimConnection {
public:
    static constexpr int protocolVersion = 1;
    // Error numbers of the transport, as the automation layer reports them.
    static constexpr int unreachable = -600;       // no stand-in: the client is not running
    static constexpr int noReplyInTime = -1712;    // the event timed out
    static constexpr int connectionBroken = -609;  // the connection ended or the reply was unreadable

    MailSimConnection() = default;
    ~MailSimConnection();
    MailSimConnection(const MailSimConnection&) = delete;
    MailSimConnection& operator=(const MailSimConnection&) = delete;

    // Empty when XDG_RUNTIME_DIR is not set.
    static QString socketFolder();
    static QString socketPath();

    // Sends one request and waits at most `timeout` for its reply. Throws
    // AutomationFailure with one of the numbers above. After a failure the connection
    // is closed and the next exchange connects again.
    nlohmann::json exchange(nlohmann::json request, std::chrono::milliseconds timeout);

private:
    void connectOrThrow();
    void close();
    int fd_ = -1;
    std::string buffered_;
};

}  // namespace vantel
