#include "ModelSim.h"

#include <fstream>
#include <mutex>
#include <stdexcept>

namespace vantel {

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

ModelSimServer::ModelSimServer(const ModelSim& sim, unsigned short port, std::string log)
    : log_(std::move(log)),
      server_(std::make_unique<HttpServer>(
          [this, &sim](const HttpServer::Request& request) {
              if (request.method == "POST") record(request.body);
              try {
                  const ModelSim::Reply reply = sim.handle(request.method, request.target, request.body);
                  return HttpServer::Reply{reply.status, reply.body, reply.delay};
              } catch (const std::exception&) {
                  return HttpServer::Reply{400, errorBody("bad request")};
              }
          },
          [port] {
              HttpServer::Options options;
              options.port = port;
              options.bodyLimit = requestLimit;
              return options;
          }())) {}

ModelSimServer::~ModelSimServer() = default;

void ModelSimServer::record(const std::string& body) {
    if (log_.empty()) return;
    const json request = json::parse(body, nullptr, false);
    const std::lock_guard lock(logLock_);
    std::ofstream out(log_, std::ios::app);
    out << (request.is_discarded() ? json(body) : request).dump() << "\n";
}

unsigned short ModelSimServer::port() const { return server_->port(); }

}  // namespace vantel
