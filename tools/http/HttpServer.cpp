#include "HttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using local = asio::local::stream_protocol;

namespace {

// Plain HTTP from a reverse proxy on this computer.
using UnixStream = beast::basic_stream<local>;

// The peer hung up: the socket reports a hang-up, or is readable with nothing to read.
bool peerClosed(int socket) {
    pollfd watched{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&watched, 1, 0) <= 0) return false;
    if (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
    char byte = 0;
    return (watched.revents & POLLIN) && ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

struct HttpServer::State {
    Handler handle;
    Options options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    local::acceptor unixAcceptor{io};
    std::optional<ssl::context> tls;
    std::vector<std::thread> threads;

    void accept();
    void acceptUnix();
};

namespace {

template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <typename... Args>
    Connection(const HttpServer::Handler& handle, const HttpServer::Options& options, std::string peer,
               Args&&... args)
        : handle_(handle), options_(options), peer_(std::move(peer)), stream_(std::forward<Args>(args)...),
          delay_(beast::get_lowest_layer(stream_).get_executor()) {}

    void start() {
        if constexpr (!secure) {
            read();
        } else {
            beast::get_lowest_layer(stream_).expires_after(options_.idle);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->read();
                                    });
        }
    }

private:
    static constexpr bool secure = !std::is_same_v<Stream, beast::tcp_stream> && !std::is_same_v<Stream, UnixStream>;

    void read() {
        parser_.emplace();
        parser_->body_limit(options_.bodyLimit);
        parser_->header_limit(options_.headerLimit);
        beast::get_lowest_layer(stream_).expires_after(options_.idle);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             self->received(error);
                         });
    }

    void received(beast::error_code error) {
        if (error == http::error::body_limit || error == http::error::header_limit) {
            respond({error == http::error::body_limit ? 413u : 431u, "{}"}, 11, false);
            return;
        }
        if (error) return close();
        const auto& request = parser_->get();
        HttpServer::Request in{
            std::string(request.method_string()), std::string(request.target()), request.body(), {}, peer_};
        if (const int socket = beast::get_lowest_layer(stream_).socket().native_handle(); socket >= 0)
            in.gone = [socket] { return peerClosed(socket); };
        for (const auto& field : request) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            in.headers.emplace(std::move(name), std::string(field.value()));  // the first of repeats
        }
        // The handler may wait (on a database); this thread is one of the pool's.
        HttpServer::Reply out = handle_(in);
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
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
        response_ = {};
        response_.result(out.status);
        response_.version(version);
        response_.set(http::field::content_type, "application/json");
        response_.keep_alive(keepAlive);
        response_.body() = std::move(out.body);
        response_.prepare_payload();
        beast::get_lowest_layer(stream_).expires_after(options_.idle);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                              if (error || !keepAlive) return self->close();
                              self->read();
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

    const HttpServer::Handler& handle_;
    const HttpServer::Options& options_;
    std::string peer_;
    Stream stream_;
    asio::steady_timer delay_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

}  // namespace

void HttpServer::State::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            beast::error_code ignored;
            const std::string peer = socket.remote_endpoint(ignored).address().to_string();
            if (tls)
                std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(handle, options, peer,
                                                                                    std::move(socket), *tls)
                    ->start();
            else
                std::make_shared<Connection<beast::tcp_stream>>(handle, options, peer, std::move(socket))->start();
        }
        accept();
    });
}

void HttpServer::State::acceptUnix() {
    unixAcceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, local::socket socket) {
        if (error == asio::error::operation_aborted) return;
        // Every request through the proxy counts as the one client it is.
        if (!error) std::make_shared<Connection<UnixStream>>(handle, options, "unix", std::move(socket))->start();
        acceptUnix();
    });
}

HttpServer::HttpServer(Handler handle, const Options& options) : state_(std::make_shared<State>()) {
    state_->handle = std::move(handle);
    state_->options = options;
    boost::system::error_code error;
    const auto address = asio::ip::make_address(options.address, error);
    if (error) throw std::runtime_error("not an IP address: " + options.address);
    const bool secure = !options.certificateFile.empty() || !options.keyFile.empty();
    if (!secure && !address.is_loopback())
        throw std::runtime_error("plain HTTP is served only on a loopback address; give a certificate and key");
    if (secure) {
        state_->tls.emplace(ssl::context::tls_server);
        state_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                 ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                                 ssl::context::single_dh_use);
        state_->tls->use_certificate_chain_file(options.certificateFile, error);
        if (error) throw std::runtime_error("cannot read the certificate " + options.certificateFile);
        state_->tls->use_private_key_file(options.keyFile, ssl::context::pem, error);
        if (error) throw std::runtime_error("cannot read the key " + options.keyFile);
    }
    const tcp::endpoint endpoint(address, options.port);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint, error);
    if (error) throw std::runtime_error("cannot listen on " + options.address + ":" + std::to_string(options.port) +
                                        ": " + error.message());
    state_->acceptor.listen();
    state_->accept();
    if (!options.unixSocket.empty()) {
        namespace fs = std::filesystem;
        const fs::path path(options.unixSocket);
        // A socket left by a process that was killed is replaced; any other file is kept.
        std::error_code status;
        if (fs::is_socket(fs::symlink_status(path, status))) fs::remove(path, status);
        else if (fs::exists(fs::symlink_status(path, status)))
            throw std::runtime_error("cannot listen on " + options.unixSocket + ": a file that is not a socket is there");
        state_->unixAcceptor.open(local());
        state_->unixAcceptor.bind(local::endpoint(options.unixSocket), error);
        if (error) throw std::runtime_error("cannot listen on " + options.unixSocket + ": " + error.message());
        // The proxy reaches it through the server's group.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write, status);
        state_->unixAcceptor.listen();
        state_->acceptUnix();
    }
    for (int i = 0; i < std::max(1, options.threads); ++i)
        state_->threads.emplace_back([state = state_.get()] { state->io.run(); });
}

HttpServer::~HttpServer() {
    state_->io.stop();
    for (std::thread& thread : state_->threads) thread.join();
    if (state_->unixAcceptor.is_open()) {
        std::error_code ignored;
        std::filesystem::remove(state_->options.unixSocket, ignored);
    }
}

unsigned short HttpServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace vantel
