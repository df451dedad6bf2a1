#include "ModelSim.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vantel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

constexpr std::uint64_t requestLimit = 4 * 1024 * 1024;
constexpr std::size_t hugeBytes = 4 * 1024 * 1024;

const std::string todoInstructionsStart = "You read one email and list what its reader needs to do";
const std::string readerInstructionsStart = "You read one email about a job or internship application";

std::string errorBody(const std::string& message) {
    return json{{"error", {{"message", message}}}}.dump();
}

std::string completion(const std::string& model, const std::string& content) {
    return json{{"id", "chatcmpl-standin"},
                {"object", "chat.completion"},
                {"created", 1700000000},
                {"model", model},
                {"choices", json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", content}}},
                                          {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}}}
        .dump();
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

ModelSim::ModelSim(json fixture, Mode mode, std::chrono::milliseconds slowDelay, std::chrono::milliseconds answerDelay)
    : fixture_(std::move(fixture)), mode_(mode), slowDelay_(slowDelay), answerDelay_(answerDelay) {}

ModelSim::Mode ModelSim::modeNamed(const std::string& name) {
    if (name == "answer") return Mode::answer;
    if (name == "slow") return Mode::slow;
    if (name == "fail") return Mode::fail;
    if (name == "garbage") return Mode::garbage;
    if (name == "huge") return Mode::huge;
    throw std::invalid_argument("unknown mode " + name);
}

std::string ModelSim::answerFor(bool todos, const std::string& email) const {
    const char* kind = todos ? "todos" : "reading";
    if (fixture_.contains("answers"))
        for (const json& entry : fixture_["answers"]) {
            if (!entry.contains(kind) || !entry.contains("when")) continue;
            if (email.find(entry["when"].get<std::string>()) != std::string::npos) return entry[kind].get<std::string>();
        }
    return todos ? "none" : "company: none\nrole: none\nstage: unknown\ndeadline: none";
}

ModelSim::Reply ModelSim::handle(const std::string& method, const std::string& target, const std::string& body) const {
    const std::string model = fixture_.value("model", std::string("vantel-standin"));
    if (method == "GET" && target == "/v1/models")
        return {200, json{{"object", "list"}, {"data", json::array({{{"id", model}, {"object", "model"}}})}}.dump()};
    if (method != "POST" || target != "/v1/chat/completions") return {404, errorBody("not found")};
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array() ||
        request["messages"].size() != 2)
        return {400, errorBody("expected a system and a user message")};
    const json& system = request["messages"][0];
    const json& user = request["messages"][1];
    if (system.value("role", "") != "system" || user.value("role", "") != "user")
        return {400, errorBody("expected a system and a user message")};
    const std::string instructions = system.value("content", "");
    const bool todos = startsWith(instructions, todoInstructionsStart);
    if (!todos && !startsWith(instructions, readerInstructionsStart)) return {400, errorBody("unknown question")};
    switch (mode_) {
    case Mode::fail: return {500, errorBody("the model failed")};
    case Mode::garbage: return {200, "{\"choices\": [ this is not JSON"};
    case Mode::huge: return {200, completion(model, std::string(hugeBytes, 'x'))};
    case Mode::slow: return {200, completion(model, answerFor(todos, user.value("content", ""))), slowDelay_};
    case Mode::answer: break;
    }
    return {200, completion(model, answerFor(todos, user.value("content", ""))), answerDelay_};
}

struct ModelSimServer::State {
    const ModelSim* sim = nullptr;
    std::string log;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::list<std::thread> connections;
    std::list<tcp::socket*> open;
    std::thread thread;

    void record(const std::string& body) {
        if (log.empty()) return;
        const json request = json::parse(body, nullptr, false);
        std::lock_guard lock(mutex);
        std::ofstream out(log, std::ios::app);
        out << (request.is_discarded() ? json(body) : request).dump() << "\n";
    }

    void serve(tcp::socket socket) {
        {
            std::lock_guard lock(mutex);
            open.push_back(&socket);
        }
        boost::beast::flat_buffer buffer;
        boost::system::error_code error;
        http::request_parser<http::string_body> parser;
        parser.body_limit(requestLimit);
        http::read(socket, buffer, parser, error);
        if (!error) {
            const auto& request = parser.get();
            const std::string method(request.method_string());
            if (method == "POST") record(request.body());
            ModelSim::Reply reply;
            try {
                reply = sim->handle(method, std::string(request.target()), request.body());
            } catch (const std::exception&) {
                reply = {400, errorBody("bad request")};
            }
            bool go = true;
            if (reply.delay.count() > 0) {
                std::unique_lock lock(mutex);
                go = !stopped.wait_for(lock, reply.delay, [this] { return stopping.load(); });
            }
            if (go) {
                http::response<http::string_body> response{http::status(reply.status), request.version()};
                response.set(http::field::content_type, "application/json");
                response.keep_alive(false);
                response.body() = reply.body;
                response.prepare_payload();
                http::write(socket, response, error);
            }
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

ModelSimServer::ModelSimServer(const ModelSim& sim, unsigned short port, std::string log)
    : state_(std::make_shared<State>()) {
    state_->sim = &sim;
    state_->log = std::move(log);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->thread = std::thread([state = state_] { state->run(); });
}

ModelSimServer::~ModelSimServer() {
    boost::system::error_code error;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (tcp::socket* socket : state_->open) socket->shutdown(tcp::socket::shutdown_both, error);
    }
    state_->stopped.notify_all();
    // A connection of our own wakes the blocking accept.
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

unsigned short ModelSimServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace vantel
