/*
 * Answers HTTPS requests from a table of replies on a background thread, while the test thread
 * fills that table and reads back what arrived. The constructor loads the certificate, binds and
 * listens before it starts the thread; run then accepts connections and passes them to handle,
 * which records the request and replies. The replies, counts and received maps are shared under
 * one mutex. The destructor stops the loop, wakes it and joins the thread.
 */
#include "Peers/TestHttpsServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <cctype>
#include <thread>

namespace vantel::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct TestHttpsServer::State {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::map<std::string, int> counts;
    std::map<std::string, Received> received;
    std::thread thread;

    // Serves one request per connection. A failed handshake or read returns before the maps are
    // touched, so such a connection is not counted.
    void handle(tcp::socket socket) {
        asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
        boost::system::error_code error;
        stream.handshake(asio::ssl::stream_base::server, error);
        if (error) return;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(stream, buffer, request, error);
        if (error) return;
        Reply reply{404, "not found", true, {}};
        // The key is the raw request target, query string included: /a?x=1 and /a are separate
        // entries.
        const std::string target(request.target());
        {
            // The lock ends before the reply is written, so a slow client does not hold up the
            // test thread; that is why reply is a copy.
            std::lock_guard lock(mutex);
            ++counts[target];
            Received& last = received[target];
            last = {std::string(request.method_string()), {}, request.body()};
            for (const auto& field : request) {
                std::string name(field.name_string());
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Lower case lets tests look a header up by one spelling. When a name is repeated,
                // the last value wins.
                last.headers[name] = std::string(field.value());
            }
            if (const auto found = replies.find(target); found != replies.end()) reply = found->second;
        }
        http::response<http::string_body> response{http::status(reply.status), request.version()};
        response.keep_alive(false);
        if (!reply.location.isEmpty()) response.set(http::field::location, reply.location.toStdString());
        response.body() = reply.body.toStdString();
        // prepare_payload sets Content-Length from the body; a chunked reply states no total, so
        // the client learns the size by reading to the end.
        if (reply.announceLength)
            response.prepare_payload();
        else
            response.chunked(true);
        http::write(stream, response, error);
        if (!error) stream.shutdown(error);
    }

    void run() {
        while (!stopping) {
            boost::system::error_code error;
            tcp::socket socket(io);
            acceptor.accept(socket, error);
            if (stopping) break;
            if (!error) handle(std::move(socket));
        }
    }
};

TestHttpsServer::TestHttpsServer(const TestCertificate& certificate) : state_(std::make_shared<State>()) {
    state_->tls.use_certificate_chain(
        asio::buffer(certificate.certificatePem.constData(), std::size_t(certificate.certificatePem.size())));
    state_->tls.use_private_key(
        asio::buffer(certificate.keyPem.constData(), std::size_t(certificate.keyPem.size())),
        asio::ssl::context::pem);
    // Port 0 lets the system pick a free port, which port() reads back from the bound acceptor.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    // Listening before the thread starts lets clients connect as soon as the constructor returns;
    // they queue until accept takes them.
    state_->acceptor.listen();
    state_->thread = std::thread([state = state_] { state->run(); });
}

TestHttpsServer::~TestHttpsServer() {
    // Set before the wake-up connection: the other way round, the loop could take that connection,
    // find stopping false and block in accept again.
    state_->stopping = true;
    // Wakes the blocking accept with a connection of our own.
    boost::system::error_code error;
    asio::io_context io;
    tcp::socket wake(io);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()), error);
    state_->thread.join();
}

void TestHttpsServer::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(state_->mutex);
    state_->replies[path] = std::move(reply);
}

int TestHttpsServer::requests(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->counts.find(path);
    return found == state_->counts.end() ? 0 : found->second;
}

// Returns a copy, so later requests do not change what the test holds; nullopt means that no
// request for the path has been recorded.
std::optional<TestHttpsServer::Received> TestHttpsServer::lastRequest(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->received.find(path);
    if (found == state_->received.end()) return std::nullopt;
    return found->second;
}

unsigned short TestHttpsServer::port() const {
    return state_->acceptor.local_endpoint().port();
}

QString TestHttpsServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port()) + path;
}

}  // namespace vantel::test
