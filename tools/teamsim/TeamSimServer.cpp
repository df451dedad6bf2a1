/*
 * Puts a TeamSimService behind an HttpServer, passing on each request's method, target, body, peer
 * and two of its headers, and returning the status and body. The service is held by reference, so
 * it must outlive the server.
 */
#include "TeamSimServer.h"

namespace vantel {

TeamSimServer::TeamSimServer(TeamSimService& service, unsigned short port)
    : TeamSimServer(service, [port] {
          Options options;
          options.port = port;
          return options;
      }()) {}

TeamSimServer::TeamSimServer(TeamSimService& service, const Options& options)
    : server_(std::make_unique<HttpServer>(
          [&service](const HttpServer::Request& request) {
              const TeamSimService::Reply out = service.handle(
                  {request.method, request.target, request.header("authorization"), request.body,
                   request.header("vantel-version"), request.peer});
              return HttpServer::Reply{static_cast<unsigned>(out.status), out.body};
          },
          options)) {}

TeamSimServer::~TeamSimServer() = default;

unsigned short TeamSimServer::port() const { return server_->port(); }

}  // namespace vantel
