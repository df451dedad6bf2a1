#include "TeamSimServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace vantel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// The client's own limit on a body; the stand-in refuses larger requests.
constexpr std::uint64_t bodyLimit = 50'331'648;

}  // namespace

struct TeamSimServer::State {
    TeamSimService* service = nullptr;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::list<std::thread> connections;
    std::list<tcp::socket*> open;
    std::thread thread;

    void serve(tcp::socket socket) {
        {
            std::lock_guard lock(mutex);
            open.push_back(&socket);
        }
        boost::beast::flat_buffer buffer;
        while (!stopping) {
            boost::system::error_code error;
            http::request_parser<http::string_body> parser;
            parser.body_limit(bodyLimit);
            http::read(socket, buffer, parser, error);
            if (error) break;
            const auto& request = parser.get();
            TeamSimService::Request in{std::string(request.method_string()), std::string(request.target()),
                                       std::string(request[http::field::authorization]), request.body(),
                                       std::string(request["Vantel-Version"])};
            const TeamSimService::Reply out = service->handle(in);
            http::response<http::string_body> response{http::status(out.status), request.version()};
            response.set(http::field::content_type, "application/json");
            response.keep_alive(request.keep_alive());
            response.body() = out.body;
            response.prepare_payload();
            http::write(socket, response, error);
            if (error || !request.keep_alive()) break;
        }
        boost::system::error_code ignored;
        std::lock_guard lock(mutex);
        open.remove(&socket);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    }

    void run() {
        while (!stopping) {
            boost::system::error_code error;
            tcp::socket socket(io);
            acceptor.accept(socket, error);
            if (stopping) break;
            if (error) continue;
            std::lock_guard lock(mutex);
            connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
        }
    }
};

TeamSimServer::TeamSimServer(TeamSimService& service, unsigned short port) : state_(std::make_shared<State>()) {
    state_->service = &service;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->thread = std::thread([state = state_] { state->run(); });
}

TeamSimServer::~TeamSimServer() {
    state_->stopping = true;
    boost::system::error_code error;
    {
        // Wakes connections waiting for a next request.
        std::lock_guard lock(state_->mutex);
        for (tcp::socket* socket : state_->open) socket->shutdown(tcp::socket::shutdown_both, error);
    }
    // Wakes the blocking accept with a connection of our own.
    asio::io_context io;
    tcp::socket wake(io);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()), error);
    state_->thread.join();
    std::list<std::thread> connections;
    {
        std::lock_guard lock(state_->mutex);
        connections.swap(state_->connections);
    }
    for (std::thread& connection : connections) connection.join();
}

unsigned short TeamSimServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace vantel
