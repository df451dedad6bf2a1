// The stand-in on 127.0.0.1 over plain HTTP (the client allows http only to this
// computer), on the stand-ins' loopback server.
#pragma once

#include "LoopbackHttpServer.h"
#include "TeamSimService.h"

#include <memory>

namespace vantel {

class TeamSimServer {
public:
    // Listens on 127.0.0.1:port (0: any free port); throws on a port in use.
    TeamSimServer(TeamSimService& service, unsigned short port);
    ~TeamSimServer();
    TeamSimServer(const TeamSimServer&) = delete;
    TeamSimServer& operator=(const TeamSimServer&) = delete;

    unsigned short port() const;

private:
    std::unique_ptr<LoopbackHttpServer> server_;
};

}  // namespace vantel
