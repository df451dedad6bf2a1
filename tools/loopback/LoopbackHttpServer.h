// A plain-HTTP server on 127.0.0.1 for the stand-ins of servers (the clients allow http only
// to this computer): one thread a connection, keep-alive honoured, each request handed to
// `handle`. A reply may ask to be held back for a while; destroying the server ends the
// wait, closes the connections and joins every thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantel {

class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query, as sent
        std::string body;
        std::map<std::string, std::string> headers;  // names lower-cased

        std::string header(const std::string& lowerName) const {
            const auto found = headers.find(lowerName);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    struct Reply {
        unsigned status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};  // held back this long before it is sent
    };

    using Handler = std::function<Reply(const Request&)>;

    // Listens on 127.0.0.1:port (0: any free port); throws on a port in use. Request bodies
    // over `bodyLimit` bytes end their connection.
    LoopbackHttpServer(Handler handle, unsigned short port, std::uint64_t bodyLimit);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    unsigned short port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vantel
