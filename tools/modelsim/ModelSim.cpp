/*
 * Plays a local model server from a JSON fixture: it lists models and answers chat questions about
 * an email with prepared text. ModelSimServer hands each HTTP request to ModelSim::handle(), which
 * checks it, picks the answer by a text found in the email, wraps it in the chosen output shapes
 * and returns it with a status and perhaps a delay. Requests may run on several threads at once,
 * so the waiting line behind answerInTurn() and the log file each have a lock.
 */
#include "ModelSim.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace vantel {

using nlohmann::json;

namespace {

constexpr std::uint64_t requestLimit = 4 * 1024 * 1024;
constexpr std::size_t hugeBytes = 4 * 1024 * 1024;

// handle() tells the two questions apart by how the system message begins. The real instructions
// must go on starting with these words, or the request gets a 400.
const std::string todoInstructionsStart = "You read one email and list what its reader needs to do";
const std::string readerInstructionsStart = "You read one email about a job or internship application";

std::string errorBody(const std::string& message) {
    return json{{"error", {{"message", message}}}}.dump();
}

// The ID, time and token counts are fixed, so the same question always gives the same bytes. Empty
// reasoning leaves its field out altogether.
std::string completion(const std::string& model, const std::string& content,
                       const std::string& reasoning = {}) {
    json message = {{"role", "assistant"}, {"content", content}};
    // Ollama hands a thinking model's reasoning over apart, as "reasoning".
    if (!reasoning.empty()) message["reasoning"] = reasoning;
    return json{{"id", "chatcmpl-standin"},
                {"object", "chat.completion"},
                {"created", 1700000000},
                {"model", model},
                {"choices", json::array({{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}}}
        .dump();
}

// Both reasoning texts contain lines that look like a real answer, such as "- [ ] none" or "stage:
// unknown". A reader that fails to strip the reasoning will therefore show it in its result.
const std::string todoReasoning =
    "The email asks for a few things. If there were nothing, I would reply with:\n- [ ] none\n"
    "I will list each as a short action.";
const std::string readerReasoning = "Role: not given in the email, so I will answer none.\nstage: unknown";

// compare() copes with a text shorter than the start and finds it unequal. endsWith() needs its
// size check, because the unsigned subtraction would wrap.
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Ollama's "name" is "name:latest".
std::string tagless(const std::string& name) {
    // The 7 is the length of ":latest", so "llama3:latest" becomes "llama3" and other tags stay.
    return endsWith(name, ":latest") ? name.substr(0, name.size() - 7) : name;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text. When "\n" becomes "\r\n", starting again at the
    // same place would find the same newline for ever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The names shapesNamed() accepts. shaped() applies them all except "reasoning-field", which
// handle() puts beside the answer; a new name needs code in one of the two.
const std::set<std::string> knownShapes = {"reasoning",       "think-brackets", "channels",
                                           "reasoning-field", "fence",          "fence-language",
                                           "preamble",        "bold-keys",      "crlf"};

// Ollama's naming for a model it forwards to its makers' service: a "cloud" tag.
bool isCloud(const std::string& name) {
    // Only the part after the last colon counts: "a:cloud" and "a:20b-cloud" are cloud models,
    // while "my-cloud" has no tag and is not.
    const std::size_t colon = name.rfind(':');
    const std::string tag = colon == std::string::npos ? std::string() : name.substr(colon + 1);
    return tag == "cloud" || endsWith(tag, "-cloud");
}

// The family Ollama reports: what the weights are, e.g. "llama", "nomic-bert", "whisper".
std::string familyOf(const std::string& name) {
    // The two name checks come first, because the leading letters would say "nomic" for
    // "nomic-embed-text". For other names those letters are the family: "llama3.2:1b" gives
    // "llama".
    if (name.find("embed") != std::string::npos) return "nomic-bert";
    if (name.find("whisper") != std::string::npos) return "whisper";
    std::size_t end = 0;
    while (end < name.size() && std::isalpha(static_cast<unsigned char>(name[end]))) ++end;
    return name.substr(0, end);
}

// Ollama's /api/tags entry for one model; a cloud model has no weights here, only where
// it is forwarded.
json tagEntry(const std::string& name) {
    const std::string full = name.find(':') == std::string::npos ? name + ":latest" : name;
    json entry = {{"name", full},
                  {"model", full},
                  {"modified_at", "2026-11-30T09:12:44.512345678Z"},
                  {"size", isCloud(name) ? 384 : 2019393189},
                  {"digest", "a80c4f17acd55265feec403c7aef86be0c25983ab279d83f3bcd3abbcb5b8b72"}};
    if (isCloud(name)) {
        // Both endings are six characters long: "a:20b-cloud" is forwarded as "a:20b" and
        // "a:cloud" as "a".
        std::string remote = name;
        if (endsWith(remote, "-cloud"))
            remote.erase(remote.size() - 6);
        else if (endsWith(remote, ":cloud"))
            remote.erase(remote.size() - 6);
        entry["remote_model"] = remote;
        entry["remote_host"] = "https://ollama.com:443";
        entry["details"] = {{"parent_model", ""},  {"format", ""},         {"family", ""},
                            {"families", nullptr}, {"parameter_size", ""}, {"quantization_level", ""}};
    } else {
        const std::string family = familyOf(name);
        entry["details"] = {{"parent_model", ""},       {"format", "gguf"},
                            {"family", family},         {"families", json::array({family})},
                            {"parameter_size", "3.2B"}, {"quantization_level", "Q4_K_M"}};
    }
    return entry;
}

}  // namespace

ModelSim::ModelSim(json fixture, Mode mode, std::chrono::milliseconds slowDelay,
                   std::chrono::milliseconds answerDelay)
    : ModelSim(std::move(fixture), mode, slowDelay, answerDelay, Serving{}) {}

ModelSim::ModelSim(json fixture, Mode mode, std::chrono::milliseconds slowDelay,
                   std::chrono::milliseconds answerDelay, Serving serving)
    : fixture_(std::move(fixture)),
      mode_(mode),
      slowDelay_(slowDelay),
      answerDelay_(answerDelay),
      serving_(std::move(serving)) {}

// Splits at commas and ignores empty names, so "fence,,crlf" gives two shapes and an empty list
// gives none. An unknown name throws, so a typing error does not pass as a plain answer.
std::set<std::string> ModelSim::shapesNamed(const std::string& list) {
    std::set<std::string> shapes;
    std::size_t start = 0;
    while (start <= list.size()) {
        // After the last name there is no comma, and the end of the list stands in for it; start
        // then moves past the size and ends the loop.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        if (!name.empty()) {
            if (!knownShapes.count(name)) throw std::invalid_argument("unknown shape " + name);
            shapes.insert(name);
        }
        start = comma + 1;
    }
    return shapes;
}

std::vector<std::string> ModelSim::models() const {
    // Names set for serving replace the fixture's single model; they are not added to it.
    if (!serving_.models.empty()) return serving_.models;
    return {fixture_.value("model", std::string("vantel-standin"))};
}

// Wraps the answer from the inside out: bold keys, fence, preamble, reasoning, line endings. The
// order matters, since bold keys applied later would also change the lines of the preamble and the
// reasoning.
std::string ModelSim::shaped(bool todos, std::string answer) const {
    const auto& shapes = serving_.shapes;
    if (!todos && shapes.count("bold-keys")) {
        // "company: x" lines become "**company:** x".
        std::string bold;
        std::size_t start = 0;
        while (start < answer.size()) {
            // The last line ends at the end of the text and gets no newline added. A line with no
            // colon, or with one at its very start, is kept as it is.
            const std::size_t end = std::min(answer.find('\n', start), answer.size());
            std::string line = answer.substr(start, end - start);
            if (const std::size_t colon = line.find(':'); colon != std::string::npos && colon > 0)
                line = "**" + line.substr(0, colon + 1) + "**" + line.substr(colon + 1);
            bold += line + (end < answer.size() ? "\n" : "");
            start = end + 1;
        }
        answer = bold;
    }
    // With both fence shapes chosen, the one with a language wins, so the answer is never fenced
    // twice.
    if (shapes.count("fence-language"))
        answer = std::string(todos ? "```markdown" : "```yaml") + "\n" + answer + "\n```";
    else if (shapes.count("fence"))
        answer = "```\n" + answer + "\n```";
    if (shapes.count("preamble"))
        answer = todos ? "Here are the to-dos from the email:\n\n" + answer +
                             "\n\nLet me know if you need anything else."
                       : "Here is what the email says:\n\n" + answer;
    const std::string& reasoning = todos ? todoReasoning : readerReasoning;
    // The reasoning shapes are independent; if several are chosen, each later one encloses the
    // result of those before, with the channels outermost.
    if (shapes.count("reasoning")) answer = "<think>\n" + reasoning + "\n</think>\n\n" + answer;
    // Mistral's reasoning models
    if (shapes.count("think-brackets")) answer = "[THINK]" + reasoning + "[/THINK]" + answer;
    // The channels of open-weight models whose markup the server passes on.
    if (shapes.count("channels"))
        answer = "<|channel|>analysis<|message|>" + reasoning +
                 "<|end|><|start|>assistant<|channel|>final<|message|>" + answer + "<|return|>";
    // Comes last so that the newlines added by the wrappers are changed too.
    if (shapes.count("crlf")) replaceAll(answer, "\n", "\r\n");
    return answer;
}

// Makes callers wait in order of arrival, then holds the front place for answerDelay_, as a server
// with room for one question would. Returns false if the client went away meanwhile. In either
// case the ticket is out of the line on return, or those behind it would wait for ever.
bool ModelSim::answerInTurn(const std::function<bool()>& gone) const {
    using Clock = std::chrono::steady_clock;
    constexpr auto look = std::chrono::milliseconds(20);
    Line& line = *line_;
    std::unique_lock lock(line.lock);
    // Taking the number and joining the line happen under one lock, so the line is always in
    // ticket order.
    const std::uint64_t ticket = line.next++;
    line.waiting.push_back(ticket);
    // A caller may give up from the middle of the line, so the ticket is searched for, not just
    // taken from the front. Everyone is woken, as any of them may be the new front. Call it with
    // the lock held.
    auto leave = [&] {
        line.waiting.erase(std::find(line.waiting.begin(), line.waiting.end(), ticket));
        line.changed.notify_all();
    };
    while (line.waiting.front() != ticket) {
        // Nothing signals that a client has hung up, so the wait ends every 20 ms to ask gone().
        line.changed.wait_for(lock, look);
        if (line.waiting.front() != ticket && gone()) {
            leave();
            return false;
        }
    }
    // The delay starts when the turn comes, not on arrival: with 100 ms, two questions that arrive
    // together end after about 100 and 200 ms.
    const auto done = Clock::now() + answerDelay_;
    while (Clock::now() < done) {
        // Waiting releases the lock, so others can join or leave, but none can overtake while this
        // ticket is in front. The shorter of the two times keeps the last wait from running past
        // the end.
        line.changed.wait_for(lock, std::min<Clock::duration>(look, done - Clock::now()));
        if (gone()) {
            leave();
            return false;
        }
    }
    leave();
    return true;
}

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
            if (email.find(entry["when"].get<std::string>()) != std::string::npos)
                return entry[kind].get<std::string>();
        }
    return todos ? "none" : "company: none\nrole: none\nstage: unknown\ndeadline: none";
}

ModelSim::Reply ModelSim::handle(const std::string& method, const std::string& target,
                                 const std::string& body, const std::function<bool()>& gone) const {
    if (method == "GET" && target == "/api/tags") {
        json entries = json::array();
        for (const std::string& name : models()) entries.push_back(tagEntry(name));
        return {200, json{{"models", entries}}.dump()};
    }
    if (method == "GET" && target == "/v1/models") {
        json data = json::array();
        for (const std::string& name : models())
            data.push_back({{"id", name}, {"object", "model"}, {"owned_by", "library"}});
        return {200, json{{"object", "list"}, {"data", data}}.dump()};
    }
    if (method != "POST" || target != "/v1/chat/completions") return {404, errorBody("not found")};
    // Parsing does not throw here; broken JSON gives a discarded value, which is not an object and
    // so ends in the 400 below.
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array() ||
        request["messages"].size() != 2)
        return {400, errorBody("expected a system and a user message")};
    const json& system = request["messages"][0];
    const json& user = request["messages"][1];
    // value() throws if a message is not an object or its role is not text; ModelSimServer catches
    // that and answers 400.
    if (system.value("role", "") != "system" || user.value("role", "") != "user")
        return {400, errorBody("expected a system and a user message")};
    const std::string asked = request.value("model", "");
    const auto served = models();
    // Both names lose ":latest" first, so "a" finds a served "a:latest". The reply repeats the
    // name as it was asked for.
    if (std::none_of(served.begin(), served.end(),
                     [&](const std::string& name) { return tagless(name) == tagless(asked); }))
        return {404, errorBody("model \"" + asked + "\" not found, try pulling it first")};
    // Comes after the check for served models, so an embedding model that is not served gives 404,
    // not 400.
    if (asked.find("embed") != std::string::npos)
        return {400, errorBody("\"" + asked + "\" does not support chat")};
    const std::string model = asked;
    const std::string instructions = system.value("content", "");
    const bool todos = startsWith(instructions, todoInstructionsStart);
    if (!todos && !startsWith(instructions, readerInstructionsStart))
        return {400, errorBody("unknown question")};
    // The mode takes effect only for a valid question; model lists and refused requests are the
    // same in each mode.
    switch (mode_) {
        case Mode::fail:
            return {500, errorBody("the model failed")};
        case Mode::garbage:
            return {200, "{\"choices\": [ this is not JSON"};
        case Mode::huge:
            return {200, completion(model, std::string(hugeBytes, 'x'))};
        // Uses slowDelay_ in place of answerDelay_ and does not join the waiting line, even when
        // questions are served one at a time.
        case Mode::slow:
            return {200, completion(model, shaped(todos, answerFor(todos, user.value("content", "")))),
                    slowDelay_};
        case Mode::answer:
            break;
    }
    const std::string content = shaped(todos, answerFor(todos, user.value("content", "")));
    const std::string answer =
        completion(model, content,
                   serving_.shapes.count("reasoning-field") ? (todos ? todoReasoning : readerReasoning) : "");
    // Without the waiting line, the delay is left to the HTTP server and questions can overlap.
    // With it, the time is spent inside answerInTurn() and the reply carries no delay.
    if (!serving_.oneAtATime) return {200, answer, answerDelay_};
    // 499: the client hung up; the reply reaches no one.
    if (!answerInTurn(gone)) return {499, errorBody("the client went away")};
    return {200, answer};
}

// The handler keeps a reference to sim, which must therefore outlive this server.
ModelSimServer::ModelSimServer(const ModelSim& sim, unsigned short port, std::string log)
    : log_(std::move(log)),
      server_(std::make_unique<HttpServer>(
          [this, &sim](const HttpServer::Request& request) {
              // Logged before it is handled, so questions that are refused or abandoned appear in
              // the log too.
              if (request.method == "POST") record(request.body);
              try {
                  const ModelSim::Reply reply =
                      sim.handle(request.method, request.target, request.body, request.gone);
                  return HttpServer::Reply{reply.status, reply.body, reply.delay};
              } catch (const std::exception&) {
                  // Catches what handle() lets through, such as a member of the wrong type in the
                  // request or the fixture.
                  return HttpServer::Reply{400, errorBody("bad request")};
              }
          },
          [port] {
              HttpServer::Options options;
              options.port = port;
              options.bodyLimit = requestLimit;
              // Questions served one at a time wait on a thread each.
              options.threads = 16;
              return options;
          }())) {}

ModelSimServer::~ModelSimServer() = default;

// Appends each body as one line of JSON; an empty path turns the log off. A body that is not JSON
// is stored as a JSON string, which keeps it on one line.
void ModelSimServer::record(const std::string& body) {
    if (log_.empty()) return;
    const json request = json::parse(body, nullptr, false);
    // Requests run on several threads, and the lock keeps their lines from mixing.
    const std::lock_guard lock(logLock_);
    std::ofstream out(log_, std::ios::app);
    out << (request.is_discarded() ? json(body) : request).dump() << "\n";
}

unsigned short ModelSimServer::port() const {
    return server_->port();
}

}  // namespace vantel
