#include "HttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vantel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using local = asio::local::stream_protocol;
using Clock = std::chrono::steady_clock;

namespace {

// Plain HTTP from a reverse proxy on this computer.
using UnixStream = beast::basic_stream<local>;

// TLS 1.2 only with forward secrecy and authenticated encryption; TLS 1.3's suites are all such.
constexpr const char* tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Descriptors kept free of connections, for the database, mail and files.
constexpr int reservedDescriptors = 128;

// An address as 16 bytes (IPv4 as IPv4-mapped IPv6), so networks of both kinds compare alike.
std::optional<std::array<unsigned char, 16>> addressBytes(const std::string& text) {
    boost::system::error_code error;
    const auto address = asio::ip::make_address(text, error);
    if (error) return std::nullopt;
    const auto v6 =
        address.is_v4() ? asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()) : address.to_v6();
    return v6.to_bytes();
}

struct Network {
    std::array<unsigned char, 16> bytes{};
    int bits = 128;

    bool contains(const std::array<unsigned char, 16>& address) const {
        for (int i = 0; i < bits; ++i) {
            const int byte = i / 8;
            const int mask = 0x80 >> (i % 8);
            if ((bytes[byte] & mask) != (address[byte] & mask)) return false;
        }
        return true;
    }
};

std::optional<Network> network(const std::string& entry) {
    const auto slash = entry.find('/');
    const auto bytes = addressBytes(entry.substr(0, slash));
    if (!bytes) return std::nullopt;
    const bool v4 = entry.substr(0, slash).find(':') == std::string::npos;
    Network out{*bytes, 128};
    if (slash != std::string::npos) {
        const std::string length = entry.substr(slash + 1);
        if (length.empty() || length.size() > 3 ||
            !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const int n = std::stoi(length);
        if (n > (v4 ? 32 : 128)) return std::nullopt;
        out.bits = v4 ? 96 + n : n;
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The peer hung up: the socket reports a hang-up, or is readable with nothing to read.
bool peerClosed(int socket) {
    pollfd watched{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&watched, 1, 0) <= 0) return false;
    if (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
    char byte = 0;
    return (watched.revents & POLLIN) && ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

// What the accept loops and the connection caps share.
class ConnectionBase {
public:
    virtual ~ConnectionBase() = default;
    // Closes the connection from any thread.
    virtual void evict() = 0;

    // Waiting for a request (or dropping what a refused one still sends); receiving one;
    // answering one, when it is never shed.
    enum class Phase { idle, receiving, answering };

    std::string address;  // the socket's peer, for the cap per client
    bool capped = true;   // counted against the cap per client
    bool released = false;
    std::atomic<Phase> phase{Phase::idle};
    std::atomic<Clock::rep> idleSince{Clock::now().time_since_epoch().count()};
    std::atomic<Clock::rep> busySince{0};  // when the request being received began
};

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
    Handler handle;
    Options options;
    std::vector<Network> proxies;
    bool unixTrusted = false;
    int connectionCap = 0;

    std::mutex mutex;  // guards what follows
    std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> open;
    std::unordered_map<std::string, int> perClient;
    int total = 0;
    // Connections whose reply is given later; kept alive until it is sent.
    std::set<std::shared_ptr<ConnectionBase>> waiting;
    // Bytes of large bodies being received, in all and by client.
    std::uint64_t bodyBytes = 0;
    std::unordered_map<std::string, std::uint64_t> bodyBytesOf;

    // What was shed, summed up for the log.
    enum class Shed { atCap, slow, refused };
    struct Tally {
        int count = 0;
        std::string latest;
        Clock::time_point told{};
    };
    std::mutex tallyMutex;
    std::array<Tally, 3> tallies;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    local::acceptor unixAcceptor{io};
    asio::steady_timer acceptPause{io};
    asio::steady_timer unixAcceptPause{io};
    std::chrono::milliseconds backOff{0};
    std::optional<ssl::context> tls;
    std::vector<std::thread> threads;

    void accept();
    void acceptUnix();
    // Counts a new connection in, making room at a cap by closing the connection idle longest
    // (of that client, or of all); false when no room can be made.
    bool admit(ConnectionBase& connection, std::weak_ptr<ConnectionBase> weak);
    void release(ConnectionBase& connection);
    std::shared_ptr<ConnectionBase> longestIdle(const std::string* address);
    // The connection receiving a request longest, of that client or of the client holding
    // the most connections.
    std::shared_ptr<ConnectionBase> longestReceiving(const std::string* address);
    // Room for a large body of a client: false when its bytes would pass a limit.
    bool reserveBody(const std::string& address, std::uint64_t bytes);
    void releaseBody(const std::string& address, std::uint64_t bytes);
    // Tells the log, at most once every 10 s a kind, how many were shed and whose was the latest.
    void shed(Shed kind, const std::string& address);
    // A pause before accepting again after a failure, such as running out of descriptors,
    // so that the loop does not spin on a connection it cannot take.
    std::chrono::milliseconds failedAccept();

    bool trusted(const std::string& peer) const {
        if (peer == "unix") return unixTrusted;
        const auto bytes = addressBytes(peer);
        return bytes && std::any_of(proxies.begin(), proxies.end(),
                                    [&](const Network& network) { return network.contains(*bytes); });
    }

    // The client a request comes from: the peer, or behind trusted proxies the nearest hop
    // of X-Forwarded-For that is not one.
    std::string client(const std::string& peer, const std::string& forwarded) const {
        std::string current = peer;
        if (forwarded.empty()) return current;
        std::size_t end = forwarded.size();
        while (trusted(current) && end > 0) {
            const auto comma = forwarded.rfind(',', end - 1);
            const std::size_t start = comma == std::string::npos ? 0 : comma + 1;
            const std::string hop = trimmed(forwarded.substr(start, end - start));
            if (!addressBytes(hop)) break;
            current = hop;
            if (comma == std::string::npos) break;
            end = comma;
        }
        return current;
    }
};

std::shared_ptr<ConnectionBase> HttpServer::State::longestIdle(const std::string* address) {
    // Chosen by pointer, and only the one chosen held: a connection whose last holder let go
    // meanwhile must not be destroyed here, under the lock its destructor takes.
    const std::weak_ptr<ConnectionBase>* found = nullptr;
    Clock::rep oldest = 0;
    for (const auto& [raw, weak] : open) {
        if (raw->released || raw->phase != ConnectionBase::Phase::idle ||
            (address && raw->address != *address))
            continue;
        const Clock::rep since = raw->idleSince;
        if (!found || since < oldest) {
            found = &weak;
            oldest = since;
        }
    }
    return found ? found->lock() : nullptr;
}

std::shared_ptr<ConnectionBase> HttpServer::State::longestReceiving(const std::string* address) {
    const std::weak_ptr<ConnectionBase>* found = nullptr;
    int most = 0;
    Clock::rep oldest = 0;
    for (const auto& [raw, weak] : open) {
        if (raw->released || raw->phase != ConnectionBase::Phase::receiving ||
            (address && raw->address != *address))
            continue;
        const auto held = raw->capped ? perClient.find(raw->address) : perClient.end();
        const int holds = held == perClient.end() ? 0 : held->second;
        const Clock::rep since = raw->busySince;
        if (!found || holds > most || (holds == most && since < oldest)) {
            found = &weak;
            most = holds;
            oldest = since;
        }
    }
    return found ? found->lock() : nullptr;
}

bool HttpServer::State::admit(ConnectionBase& connection, std::weak_ptr<ConnectionBase> weak) {
    std::shared_ptr<ConnectionBase> victim;
    bool within = false;  // the one closed was receiving a request
    bool refused = false;
    const struct Told {
        State& state;
        const bool& refused;
        const std::string& address;
        ~Told() {
            if (refused) state.shed(Shed::refused, address);
        }
    } told{*this, refused, connection.address};
    {
        std::lock_guard lock(mutex);
        const auto held = perClient.find(connection.address);
        const std::string* of = nullptr;
        if (connection.capped && held != perClient.end() &&
            held->second >= std::max(1, options.connectionsPerClient))
            of = &connection.address;
        if (of || total >= connectionCap) {
            victim = longestIdle(of);
            if (!victim) {
                victim = longestReceiving(of);
                within = victim != nullptr;
            }
        }
        refused = (of || total >= connectionCap) && !victim;
        if (refused) return false;
        if (victim) {
            victim->released = true;
            --total;
            if (victim->capped && --perClient[victim->address] == 0) perClient.erase(victim->address);
        }
        ++total;
        if (connection.capped) ++perClient[connection.address];
        open.emplace(&connection, std::move(weak));
    }
    if (within) shed(Shed::atCap, victim->address);
    if (victim) victim->evict();
    return true;
}

bool HttpServer::State::reserveBody(const std::string& address, std::uint64_t bytes) {
    std::lock_guard lock(mutex);
    std::uint64_t& mine = bodyBytesOf[address];
    if (bodyBytes + bytes > options.bodyBytes || mine + bytes > options.bodyBytesPerClient) {
        if (mine == 0) bodyBytesOf.erase(address);
        return false;
    }
    mine += bytes;
    bodyBytes += bytes;
    return true;
}

void HttpServer::State::releaseBody(const std::string& address, std::uint64_t bytes) {
    std::lock_guard lock(mutex);
    bodyBytes -= bytes;
    const auto mine = bodyBytesOf.find(address);
    if (mine != bodyBytesOf.end() && (mine->second -= bytes) == 0) bodyBytesOf.erase(mine);
}

void HttpServer::State::shed(Shed kind, const std::string& address) {
    if (!options.log) return;
    std::string line;
    {
        std::lock_guard lock(tallyMutex);
        Tally& tally = tallies[static_cast<std::size_t>(kind)];
        ++tally.count;
        tally.latest = address;
        const auto now = Clock::now();
        if (now - tally.told < std::chrono::seconds(10)) return;
        static const char* const what[] = {
            "closed within a request to make room at the connection cap",
            "closed for a request that came too slowly",
            "refused with every connection at the cap being answered",
        };
        line = std::to_string(tally.count) + (tally.count == 1 ? " connection " : " connections ") +
               what[static_cast<std::size_t>(kind)] + ", the latest from " + tally.latest;
        tally.count = 0;
        tally.told = now;
    }
    options.log(line);
}

void HttpServer::State::release(ConnectionBase& connection) {
    std::lock_guard lock(mutex);
    open.erase(&connection);
    if (connection.released) return;
    connection.released = true;
    --total;
    if (connection.capped && --perClient[connection.address] == 0) perClient.erase(connection.address);
}

std::chrono::milliseconds HttpServer::State::failedAccept() {
    std::shared_ptr<ConnectionBase> victim;
    {
        std::lock_guard lock(mutex);
        victim = longestIdle(nullptr);
    }
    if (victim) victim->evict();
    backOff = std::clamp(backOff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    return backOff;
}

namespace {

template <typename Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <typename... Args>
    Connection(HttpServer::State& server, std::string peer, Args&&... args)
        : server_(server),
          peer_(std::move(peer)),
          stream_(std::forward<Args>(args)...),
          delay_(beast::get_lowest_layer(stream_).get_executor()) {}

    ~Connection() override {
        releaseBody();
        server_.release(*this);
    }

    // Registers the connection; false when there is no room for it (it then closes).
    bool open() {
        if (server_.admit(*this, this->weak_from_this())) return true;
        released = true;
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().close(ignored);
        return false;
    }

    void start() {
        if constexpr (!secure) {
            read();
        } else {
            beast::get_lowest_layer(stream_).expires_after(server_.options.firstByte);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->read();
                                    });
        }
    }

    void evict() override {
        asio::post(beast::get_lowest_layer(stream_).get_executor(), [self = this->shared_from_this()] {
            beast::error_code ignored;
            beast::get_lowest_layer(self->stream_).socket().close(ignored);
        });
    }

private:
    static constexpr bool secure =
        !std::is_same_v<Stream, beast::tcp_stream> && !std::is_same_v<Stream, UnixStream>;

    // Waits for the next request: a new connection for `firstByte`, a kept one for `idle`.
    void read() {
        parser_.emplace();
        parser_->body_limit(server_.options.bodyLimit);
        parser_->header_limit(server_.options.headerLimit);
        screened_ = false;
        phase = buffer_.size() > 0 ? Phase::receiving : Phase::idle;
        headBy_ = Clock::now() + server_.options.firstByte;
        idleSince = Clock::now().time_since_epoch().count();
        busySince = idleSince.load();
        beast::get_lowest_layer(stream_).expires_after(served_ ? server_.options.idle
                                                               : server_.options.firstByte);
        readSome();
    }

    void readSome() {
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = this->shared_from_this()](beast::error_code error, std::size_t bytes) {
                                  self->readPart(error, bytes);
                              });
    }

    void readPart(beast::error_code error, std::size_t bytes) {
        if (error == http::error::body_limit || error == http::error::header_limit)
            return refuse({error == http::error::body_limit ? 413u : 431u, "{}"}, 11);
        if (error) {
            if (error == beast::error::timeout && phase == Phase::receiving)
                server_.shed(HttpServer::State::Shed::slow, address);
            return close();
        }
        if (phase == Phase::idle) {
            phase = Phase::receiving;
            busySince = Clock::now().time_since_epoch().count();
            headBy_ = Clock::now() + server_.options.firstByte;
        }
        if (parser_->is_header_done() && !screened_) {
            screened_ = true;
            bodyBy_ = Clock::now() + server_.options.firstByte;
            if (auto refusal = screen()) return refuse(std::move(*refusal), parser_->get().version());
        }
        if (parser_->is_done()) return received();
        // A head is small and comes whole within `firstByte`; a body may take as long as it
        // keeps moving at the minimum pace, each byte buying a little more time.
        if (!parser_->is_header_done()) {
            beast::get_lowest_layer(stream_).expires_at(headBy_);
        } else {
            bodyBy_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                static_cast<double>(bytes) /
                static_cast<double>(std::max<std::uint64_t>(1, server_.options.minimumRate))));
            beast::get_lowest_layer(stream_).expires_at(
                std::min(bodyBy_, Clock::now() + server_.options.idle));
        }
        readSome();
    }

    // A request whose body may be large: the handler's screen, then room for its bytes.
    std::optional<HttpServer::Reply> screen() {
        const auto declared = parser_->content_length();
        if (!parser_->chunked() && (!declared || *declared <= server_.options.smallBody)) return std::nullopt;
        HttpServer::Request request = head();
        if (server_.options.screen)
            if (auto refusal = server_.options.screen(request)) return refusal;
        // Counted for the client, which behind a trusted proxy is the one it names.
        const std::uint64_t bytes = declared ? *declared : server_.options.bodyLimit;
        if (!server_.reserveBody(request.peer, bytes)) return HttpServer::Reply{503, R"({"error":"busy"})"};
        reserved_ = bytes;
        reservedFor_ = std::move(request.peer);
        return std::nullopt;
    }

    // Answered before the rest is read; what the client still sends is read and dropped, so
    // that closing does not reset the answer away before it is read.
    void refuse(HttpServer::Reply out, unsigned version) {
        refused_ = true;
        phase = Phase::answering;
        respond(std::move(out), version, false);
    }

    void releaseBody() {
        if (reserved_ == 0) return;
        server_.releaseBody(reservedFor_, reserved_);
        reserved_ = 0;
    }

    // The request as its head gives it, without the body.
    HttpServer::Request head() const {
        const auto& request = parser_->get();
        HttpServer::Request in{
            std::string(request.method_string()), std::string(request.target()), {}, {}, peer_};
        std::string forwarded;
        for (const auto& field : request) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "x-forwarded-for")
                forwarded += (forwarded.empty() ? "" : ",") + std::string(field.value());
            in.headers.emplace(std::move(name), std::string(field.value()));  // the first of repeats
        }
        in.peer = server_.client(peer_, forwarded);
        return in;
    }

    void received() {
        served_ = true;
        phase = Phase::answering;
        auto& request = parser_->get();
        HttpServer::Request in = head();
        in.body = std::move(request.body());
        if (const int socket = beast::get_lowest_layer(stream_).socket().native_handle(); socket >= 0)
            in.gone = [socket] { return peerClosed(socket); };
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        // Holds the server's state, so that an answer given late never finds it gone.
        in.answerLater = [weak = this->weak_from_this(), state = server_.shared_from_this(), version,
                          keepAlive](HttpServer::Reply out) {
            const auto self = weak.lock();
            if (!self) return;
            asio::post(beast::get_lowest_layer(self->stream_).get_executor(),
                       [self, out = std::move(out), version, keepAlive]() mutable {
                           {
                               std::lock_guard lock(self->server_.mutex);
                               self->server_.waiting.erase(self);
                           }
                           self->answer(std::move(out), version, keepAlive);
                       });
        };
        // The handler may wait (on a database); this thread is one of the pool's.
        HttpServer::Reply out = server_.handle(in);
        in.body = {};
        releaseBody();
        if (out.later) {
            std::lock_guard lock(server_.mutex);
            server_.waiting.insert(this->shared_from_this());
            return;
        }
        answer(std::move(out), version, keepAlive);
    }

    void answer(HttpServer::Reply out, unsigned version, bool keepAlive) {
        if (out.delay.count() <= 0) return respond(std::move(out), version, keepAlive);
        // Held back on a timer, so a slow answer keeps no thread of the pool.
        delay_.expires_after(out.delay);
        delay_.async_wait([self = this->shared_from_this(), out = std::move(out), version,
                           keepAlive](beast::error_code error) mutable {
            if (error) return self->close();
            self->respond(std::move(out), version, keepAlive);
        });
    }

    void respond(HttpServer::Reply out, unsigned version, bool keepAlive) {
        serializer_.reset();
        response_ = {};
        response_.result(out.status);
        response_.version(version);
        response_.set(http::field::content_type, "application/json");
        response_.keep_alive(keepAlive);
        response_.body() = std::move(out.body);
        response_.prepare_payload();
        serializer_.emplace(response_);
        writeSome(keepAlive);
    }

    void writeSome(bool keepAlive) {
        beast::get_lowest_layer(stream_).expires_after(server_.options.idle);
        http::async_write_some(
            stream_, *serializer_,
            [self = this->shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                if (error) return self->close();
                if (!self->serializer_->is_done()) return self->writeSome(keepAlive);
                if (self->refused_) return self->drain();
                if (!keepAlive) return self->close();
                self->read();
            });
    }

    // Reads and drops what a refused client still sends, for a few seconds at most; the
    // connection may make room meanwhile.
    void drain() {
        releaseBody();
        phase = Phase::idle;
        idleSince = Clock::now().time_since_epoch().count();
        if constexpr (!secure) {
            beast::error_code ignored;
            beast::get_lowest_layer(stream_).socket().shutdown(asio::socket_base::shutdown_send, ignored);
        }
        drainSome(Clock::now());
    }

    void drainSome(Clock::time_point began) {
        if (Clock::now() - began > std::chrono::seconds(10)) return close();
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
        stream_.async_read_some(asio::buffer(scratch_), [self = this->shared_from_this(), began](
                                                            beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->drainSome(began);
        });
    }

    void close() {
        beast::error_code ignored;
        if constexpr (!secure) {
            stream_.socket().shutdown(asio::socket_base::shutdown_both, ignored);
        } else {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            });
        }
    }

    HttpServer::State& server_;
    std::string peer_;
    Stream stream_;
    asio::steady_timer delay_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    Clock::time_point headBy_;
    Clock::time_point bodyBy_;
    bool screened_ = false;
    std::uint64_t reserved_ = 0;  // bytes of the body being received, counted in the server's
    std::string reservedFor_;     // for this client
    bool served_ = false;
    bool refused_ = false;
    std::array<char, 16384> scratch_{};
};

template <typename Stream, typename... Args>
void serve(HttpServer::State& server, const std::string& peer, bool capped, Args&&... args) {
    auto connection = std::make_shared<Connection<Stream>>(server, peer, std::forward<Args>(args)...);
    connection->address = peer;
    connection->capped = capped;
    if (connection->open()) connection->start();
}

}  // namespace

void HttpServer::State::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error) {
            acceptPause.expires_after(failedAccept());
            acceptPause.async_wait([this](beast::error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        backOff = std::chrono::milliseconds(0);
        beast::error_code ignored;
        const std::string peer = socket.remote_endpoint(ignored).address().to_string();
        const bool capped = !trusted(peer);
        if (tls)
            serve<beast::ssl_stream<beast::tcp_stream>>(*this, peer, capped, std::move(socket), *tls);
        else
            serve<beast::tcp_stream>(*this, peer, capped, std::move(socket));
        accept();
    });
}

void HttpServer::State::acceptUnix() {
    unixAcceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, local::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error) {
            unixAcceptPause.expires_after(failedAccept());
            unixAcceptPause.async_wait([this](beast::error_code waited) {
                if (!waited) acceptUnix();
            });
            return;
        }
        // Every request through the proxy counts as the one client it is, unless it is trusted.
        serve<UnixStream>(*this, "unix", false, std::move(socket));
        acceptUnix();
    });
}

bool HttpServer::validProxy(const std::string& entry) {
    return entry == "unix" || network(entry).has_value();
}

HttpServer::HttpServer(Handler handle, const Options& options) : state_(std::make_shared<State>()) {
    state_->handle = std::move(handle);
    state_->options = options;
    for (const std::string& entry : options.trustedProxies) {
        if (entry == "unix") {
            state_->unixTrusted = true;
        } else if (const auto parsed = network(entry)) {
            state_->proxies.push_back(*parsed);
        } else {
            throw std::runtime_error("not an address or network: " + entry);
        }
    }
    // Connections stop short of the descriptors the process may open.
    state_->connectionCap = std::max(1, options.maxConnections);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        state_->connectionCap = static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(state_->connectionCap),
                                                                  files.rlim_cur > 2 * reservedDescriptors
                                                                      ? files.rlim_cur - reservedDescriptors
                                                                      : files.rlim_cur / 2));
    boost::system::error_code error;
    const auto address = asio::ip::make_address(options.address, error);
    if (error) throw std::runtime_error("not an IP address: " + options.address);
    const bool secure = !options.certificateFile.empty() || !options.keyFile.empty();
    if (!secure && !address.is_loopback())
        throw std::runtime_error(
            "plain HTTP is served only on a loopback address; give a certificate and key");
    if (secure) {
        state_->tls.emplace(ssl::context::tls_server);
        state_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                 ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                                 ssl::context::single_dh_use);
        if (SSL_CTX_set_cipher_list(state_->tls->native_handle(), tls12Ciphers) != 1)
            throw std::runtime_error("the TLS library offers none of the ciphers the server uses");
        state_->tls->use_certificate_chain_file(options.certificateFile, error);
        if (error) throw std::runtime_error("cannot read the certificate " + options.certificateFile);
        state_->tls->use_private_key_file(options.keyFile, ssl::context::pem, error);
        if (error) throw std::runtime_error("cannot read the key " + options.keyFile);
    }
    const tcp::endpoint endpoint(address, options.port);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint, error);
    if (error == asio::error::address_in_use)
        throw std::runtime_error(
            "cannot listen on " + options.address + ":" + std::to_string(options.port) +
            ": another program is listening there (is vantel-teamserver already running?)");
    if (error)
        throw std::runtime_error("cannot listen on " + options.address + ":" + std::to_string(options.port) +
                                 ": " + error.message());
    state_->acceptor.listen(asio::socket_base::max_listen_connections);
    state_->accept();
    if (!options.unixSocket.empty()) {
        namespace fs = std::filesystem;
        const fs::path path(options.unixSocket);
        // A socket left by a process that was killed is replaced; any other file is kept.
        std::error_code status;
        if (fs::is_socket(fs::symlink_status(path, status)))
            fs::remove(path, status);
        else if (fs::exists(fs::symlink_status(path, status)))
            throw std::runtime_error("cannot listen on " + options.unixSocket +
                                     ": a file that is not a socket is there");
        state_->unixAcceptor.open(local());
        state_->unixAcceptor.bind(local::endpoint(options.unixSocket), error);
        if (error)
            throw std::runtime_error("cannot listen on " + options.unixSocket + ": " + error.message());
        // The proxy reaches it through the server's group.
        fs::permissions(
            path,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write,
            status);
        state_->unixAcceptor.listen();
        state_->acceptUnix();
    }
    for (int i = 0; i < std::max(1, options.threads); ++i)
        state_->threads.emplace_back([state = state_.get()] { state->io.run(); });
}

HttpServer::~HttpServer() {
    state_->io.stop();
    for (std::thread& thread : state_->threads) thread.join();
    {
        std::set<std::shared_ptr<ConnectionBase>> waiting;
        {
            std::lock_guard lock(state_->mutex);
            waiting.swap(state_->waiting);
        }
    }
    if (state_->unixAcceptor.is_open()) {
        std::error_code ignored;
        std::filesystem::remove(state_->options.unixSocket, ignored);
    }
}

unsigned short HttpServer::port() const {
    return state_->acceptor.local_endpoint().port();
}

}  // namespace vantel
