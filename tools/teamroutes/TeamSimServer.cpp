/*
 * Puts TeamSimService behind an HttpServer: one callback turns each HTTP request into a service
 * request and its reply back, the other screens a request by its head alone. Both callbacks hold
 * the service by reference, so it must outlive this server.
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
              // A reply that waits on a mail comes later, keeping no thread of the pool.
              const auto now =
                  service.handle({request.method, request.target, request.header("authorization"),
                                  request.body, request.header("vantel-version"), request.peer},
                                 [answer = request.answerLater](TeamSimService::Reply out) {
                                     // Held by copy, since the mail's outcome may call this after
                                     // the handler has returned.
                                     answer({static_cast<unsigned>(out.status), std::move(out.body)});
                                 });
              if (!now) return HttpServer::Reply{0, {}, {}, true};
              return HttpServer::Reply{static_cast<unsigned>(now->status), now->body};
          },
          [&service, options] {
              // A large body is read only for a request with a session, and never for sign-in.
              Options screened = options;
              // Set on a copy of the options, replacing any screen the caller gave.
              screened.screen =
                  [&service](const HttpServer::Request& head) -> std::optional<HttpServer::Reply> {
                  // The query is cut off first, so "/teams/session?x=1" is matched as
                  // "/teams/session"; without a "?" the whole target is kept.
                  if (TeamSimService::signInRoute(head.target.substr(0, head.target.find('?'))))
                      return HttpServer::Reply{413, R"({"error":"too large"})"};
                  // Also true when the database cannot be asked, so an outage is answered 503 by
                  // the route and not 401 here.
                  if (!service.mayBeSignedIn(head.header("authorization")))
                      return HttpServer::Reply{401, "{}"};
                  return std::nullopt;
              };
              return screened;
          }())) {}

TeamSimServer::~TeamSimServer() = default;

unsigned short TeamSimServer::port() const {
    return server_->port();
}

}  // namespace vantel
