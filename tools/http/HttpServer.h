// An HTTP server for the server programs and the stand-ins of servers: HTTPS with a
// certificate and key, or plain HTTP on a loopback address (the clients allow http only to
// this computer), and optionally a Unix socket for a reverse proxy on the same machine.
// Boost.Beast on a pool of threads, keep-alive honoured, request heads and bodies capped.
// Each request goes to `handle`, on one of the pool's threads; a reply may ask to be held
// back a while, or be given later from another thread, without holding a thread.
// Connections are capped in all and per client: at a cap, the connection idle longest (one
// that has not begun a request) makes room; failing that, the one longest receiving a request
// of the client holding the most; only when every one is being answered is the new one closed.
// Reads and writes are timed by their progress, so a slow but moving transfer completes; a
// body must also keep a minimum pace. A body past `smallBody` is read only once `screen`
// let it through and there is room for it in the bytes of bodies being received.
// Destroying the server drops replies held back, closes every connection and joins the pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantel {

class HttpServer {
public:
    struct Reply {
        unsigned status = 200;
        std::string body;                    // sent as application/json
        std::chrono::milliseconds delay{0};  // held back this long before it is sent
        // The handler answers later, through the request's `answerLater`; status and body are unused.
        bool later = false;
    };

    struct Request {
        std::string method;
        std::string target;  // path and query, as sent
        std::string body;
        std::map<std::string, std::string> headers;  // names lower-cased; the first of repeats
        // The client's address, or "unix"; behind a trusted proxy, the client it names.
        std::string peer;
        // Sends the reply of a handler that returned one with `later` set: once, from any thread.
        std::function<void(Reply)> answerLater{};
        // Whether the client has closed its connection meanwhile, for a handler that waits;
        // callable only while the handler runs.
        std::function<bool()> gone = [] { return false; };

        std::string header(const std::string& lowerName) const {
            const auto found = headers.find(lowerName);
            return found == headers.end() ? std::string() : found->second;
        }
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
        // A read or write that moves no byte this long closes the connection, as does a kept
        // connection silent this long between requests.
        std::chrono::seconds idle{30};
        // A new connection must begin its request (after the TLS handshake) this soon.
        std::chrono::seconds firstByte{10};
        // Connections open at once; lowered to fit the descriptors the process may open.
        int maxConnections = 4096;
        // Connections open at once from one client address; trusted proxies and the Unix socket are not
        // capped.
        int connectionsPerClient = 256;
        // Peers whose X-Forwarded-For names the client: addresses, networks ("10.0.0.0/8") and
        // "unix" for the Unix socket. Nobody else's is believed.
        std::vector<std::string> trustedProxies;
        // Larger requests are answered 413 (a body) or 431 (a head) unread.
        std::uint64_t bodyLimit = 50'331'648;
        std::uint32_t headerLimit = 16'384;
        // A body that may be larger than this is shown to `screen` before any of it is read,
        // and counts against the bytes below while it is received.
        std::uint64_t smallBody = 8192;
        // Given the head (no body) of such a request: a reply that answers it unread, such
        // as a refusal of a route that takes only small bodies or a request without a session.
        std::function<std::optional<Reply>(const Request& head)> screen{};
        // Bodies past `smallBody` received at once, from one client and in all; a request
        // past them is answered 503 unread. A body of unknown length counts as `bodyLimit`.
        // Two of the largest fit, so that a client sending a request again while the server
        // is still at its first is not refused.
        std::uint64_t bodyBytesPerClient = 104'857'600;
        std::uint64_t bodyBytes = 536'870'912;
        // After `firstByte`, a body must have come at this average pace, in bytes a second.
        std::uint64_t minimumRate = 8192;
        // Where connections shed at a cap or closed for a slow request are told, summed up
        // at most once every few seconds.
        std::function<void(const std::string&)> log{};
    };

    // Throws std::runtime_error on an address in use, plain HTTP off loopback, unreadable PEM
    // files or a trusted proxy that is not an address or network.
    HttpServer(Handler handle, const Options& options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const;

    // Whether `entry` names a trusted proxy as Options::trustedProxies takes it.
    static bool validProxy(const std::string& entry);

    struct State;  // what the connections share

private:
    std::shared_ptr<State> state_;
};

}  // namespace vantel
