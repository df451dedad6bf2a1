#include "LoopbackHttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace vantel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct LoopbackHttpServer::State {
    Handler handle;
    std::uint64_t bodyLimit = 0;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::list<std::thread> connections;
    // Points at sockets that live in the frames of serve; each is taken out, under the mutex,
    // before its frame ends.
    std::list<tcp::socket*> open;
    std::thread thread;

    // False when the server stops first.
    bool holdBack(std::chrono::milliseconds delay) {
        if (delay.count() <= 0) return true;
        std::unique_lock lock(mutex);
        // The predicate's value comes back, so a delay that runs out gives true and a stop gives
        // false. The flag is set under this mutex, so the wake-up cannot slip in between the test
        // and the wait.
        return !stopped.wait_for(lock, delay, [this] { return stopping.load(); });
    }

    void serve(tcp::socket socket) {
        {
            std::lock_guard lock(mutex);
            // Listed before the loop first tests the flag: a stop that came earlier ends the loop
            // at once, and a later one finds the socket here and shuts it down.
            open.push_back(&socket);
        }
        // Kept across requests, since a read may take in the first bytes of the next one.
        boost::beast::flat_buffer buffer;
        while (!stopping) {
            boost::system::error_code error;
            http::request_parser<http::string_body> parser;
            parser.body_limit(bodyLimit);
            http::read(socket, buffer, parser, error);
            if (error) break;
            const auto& request = parser.get();
            Request in{std::string(request.method_string()), std::string(request.target()), request.body(), {}};
            for (const auto& field : request) {
                std::string name(field.name_string());
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // A repeated header keeps its last value.
                in.headers[name] = std::string(field.value());
            }
            const Reply out = handle(in);
            if (!holdBack(out.delay)) break;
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

LoopbackHttpServer::LoopbackHttpServer(Handler handle, unsigned short port, std::uint64_t bodyLimit)
    : state_(std::make_shared<State>()) {
    state_->handle = std::move(handle);
    state_->bodyLimit = bodyLimit;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->thread = std::thread([state = state_] { state->run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    boost::system::error_code error;
    {
        // Wakes connections waiting for a next request or holding back a reply.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (tcp::socket* socket : state_->open) socket->shutdown(tcp::socket::shutdown_both, error);
    }
    state_->stopped.notify_all();
    // Wakes the blocking accept with a connection of our own.
    asio::io_context io;
    tcp::socket wake(io);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()), error);
    // Joined first, so that no connection thread is added after the list is taken below.
    state_->thread.join();
    // Taken out so that the joins run without the mutex, which serve needs on its way out; joining
    // under it would deadlock.
    std::list<std::thread> connections;
    {
        std::lock_guard lock(state_->mutex);
        connections.swap(state_->connections);
    }
    for (std::thread& connection : connections) connection.join();
}

// Asks the socket, so a server made with port 0 reports the port the system picked.
unsigned short LoopbackHttpServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace vantel
