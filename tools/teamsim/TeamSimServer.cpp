#include "TeamSimServer.h"

namespace vantel {

namespace {

// The client's own limit on a body; the stand-in refuses larger requests.
constexpr std::uint64_t bodyLimit = 50'331'648;

}  // namespace

TeamSimServer::TeamSimServer(TeamSimService& service, unsigned short port)
    : server_(std::make_unique<LoopbackHttpServer>(
          [&service](const LoopbackHttpServer::Request& request) {
              const TeamSimService::Reply out = service.handle({request.method, request.target,
                                                                request.header("authorization"), request.body,
                                                                request.header("vantel-version")});
              return LoopbackHttpServer::Reply{static_cast<unsigned>(out.status), out.body};
          },
          port, bodyLimit)) {}

TeamSimServer::~TeamSimServer() = default;

unsigned short TeamSimServer::port() const { return server_->port(); }

}  // namespace vantel
