// The team routes on a socket: HTTPS with a certificate and key, or plain HTTP on loopback
// (the client allows http only to this computer; a reverse proxy may stand before it).
// Boost.Beast on a pool of threads, keep-alive honoured, every read and write under a
// time-out, request heads and bodies capped.
#pragma once

#include "TeamSimService.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vantel {

class TeamSimServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        unsigned short port = 0;  // 0: any free port
        // PEM files; both empty serves plain HTTP, which only a loopback address may.
        std::string certificateFile;
        std::string keyFile;
        // A Unix socket also served, plain HTTP, for a reverse proxy on this computer.
        std::string unixSocket;
        int threads = 4;
        std::chrono::seconds idle{30};  // a connection silent this long is closed
        std::function<void(const std::string&)> log;
    };

    // Plain HTTP on 127.0.0.1:port; throws on a port in use.
    TeamSimServer(TeamSimService& service, unsigned short port);
    // Throws std::runtime_error on an address in use, plain HTTP off loopback or unreadable PEM files.
    TeamSimServer(TeamSimService& service, const Options& options);
    ~TeamSimServer();
    TeamSimServer(const TeamSimServer&) = delete;
    TeamSimServer& operator=(const TeamSimServer&) = delete;

    unsigned short port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vantel
