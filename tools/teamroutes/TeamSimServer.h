// The team routes on a socket, served by the shared HTTP server: HTTPS with a certificate and
// key, or plain HTTP on loopback (the client allows http only to this computer; a reverse
// proxy may stand before it).
#pragma once

#include "HttpServer.h"
#include "TeamSimService.h"

#include <memory>

namespace vantel {

class TeamSimServer {
public:
    using Options = HttpServer::Options;

    // Plain HTTP on 127.0.0.1:port; throws on a port in use.
    TeamSimServer(TeamSimService& service, unsigned short port);
    // Throws std::runtime_error on an address in use, plain HTTP off loopback or unreadable PEM files.
    TeamSimServer(TeamSimService& service, const Options& options);
    ~TeamSimServer();
    TeamSimServer(const TeamSimServer&) = delete;
    TeamSimServer& operator=(const TeamSimServer&) = delete;

    unsigned short port() const;

private:
    std::unique_ptr<HttpServer> server_;
};

}  // namespace vantel
