// An HTTP server for the server programs and the stand-ins of servers: HTTPS with a
// certificate and key, or plain HTTP on a loopback address (the clients allow http only to
// this computer), and optionally a Unix socket for a reverse proxy on the same machine.
// Boost.Beast on a pool of threads, keep-alive honoured, every read and write under a
// time-out, request heads and bodies capped. Each request goes to `handle`, on one of the
// pool's threads; a reply may ask to be held back a while without holding a thread.
// Destroying the server drops replies held back, closes every connection and joins the pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantel {

class HttpServer {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query, as sent
        std::string body;
        std::map<std::string, std::string> headers;  // names lower-cased; the first of repeats
        std::string peer;                            // the client's address, or "unix"
        // Whether the client has closed its connection meanwhile, for a handler that waits;
        // callable only while the handler runs.
        std::function<bool()> gone = [] { return false; };

        std::string header(const std::string& lowerName) const {
            const auto found = headers.find(lowerName);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    struct Reply {
        unsigned status = 200;
        std::string body;                    // sent as application/json
        std::chrono::milliseconds delay{0};  // held back this long before it is sent
    };

    using Handler = std::function<Reply(const Request&)>;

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
        // Larger requests are answered 413 (a body) or 431 (a head) unread.
        std::uint64_t bodyLimit = 50'331'648;
        std::uint32_t headerLimit = 16'384;
    };

    // Throws std::runtime_error on an address in use, plain HTTP off loopback or unreadable PEM files.
    HttpServer(Handler handle, const Options& options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vantel
