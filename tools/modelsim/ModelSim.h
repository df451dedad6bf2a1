// A stand-in for a local model server: the OpenAI-style chat API on 127.0.0.1 over plain
// HTTP (GET /v1/models, POST /v1/chat/completions, and Ollama's GET /api/tags, where a name
// with a "cloud" tag is a model forwarded to a remote service), answering from a small
// fixture keyed on the question. The to-do question and the job-email question are told apart by their
// instruction text; an entry answers when its "when" text is in the email. It can be told
// to answer slowly, fail, answer garbage or answer huge, and to answer in the shapes real
// servers pass on from their models (a reasoning block, a fence, a lead-in and sign-off,
// bold keys, CRLF), to list tagged names or an embedding model first, and to serve one
// question at a time as a server with one model slot does: each waits for the one before,
// and a question whose client hangs up is dropped, waiting or answering.
#pragma once

#include "HttpServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vantel {

class ModelSim {
public:
    enum class Mode { answer, slow, fail, garbage, huge };

    struct Reply {
        unsigned status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    struct Serving {
        // The names listed, in order; empty: the fixture's "model". A question to a name not
        // listed is answered 404, to an embedding model 400, as servers do.
        std::vector<std::string> models;
        // Any of "reasoning" (<think>), "think-brackets" ([THINK]), "channels" (analysis and
        // final), "reasoning-field" (apart, as Ollama hands it over), "fence",
        // "fence-language", "preamble", "bold-keys", "crlf".
        std::set<std::string> shapes;
        bool oneAtATime = false;
    };

    // `fixture`: {"model": NAME, "answers": [{"when": TEXT, "reading"|"todos": ANSWER}]}.
    // `slowDelay`: how long the slow mode waits; `answerDelay`: how long every answer takes.
    ModelSim(nlohmann::json fixture, Mode mode, std::chrono::milliseconds slowDelay,
             std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0));
    ModelSim(nlohmann::json fixture, Mode mode, std::chrono::milliseconds slowDelay,
             std::chrono::milliseconds answerDelay, Serving serving);

    static Mode modeNamed(const std::string& name);                     // throws std::invalid_argument
    static std::set<std::string> shapesNamed(const std::string& list);  // comma-separated; throws too

    // `gone`: whether the client hung up, asked while a question waits its turn.
    Reply handle(
        const std::string& method, const std::string& target, const std::string& body,
        const std::function<bool()>& gone = [] { return false; }) const;

private:
    std::string answerFor(bool todos, const std::string& email) const;
    std::string shaped(bool todos, std::string answer) const;
    std::vector<std::string> models() const;
    // Waits for this question's turn and its answering time; false when the client hung up.
    bool answerInTurn(const std::function<bool()>& gone) const;

    struct Line {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::uint64_t> waiting;  // the first is being answered
        std::uint64_t next = 0;
    };

    nlohmann::json fixture_;
    Mode mode_;
    std::chrono::milliseconds slowDelay_;
    std::chrono::milliseconds answerDelay_;
    Serving serving_;
    std::unique_ptr<Line> line_ = std::make_unique<Line>();
};

// Serves a ModelSim on 127.0.0.1:port (0: any free port) until destroyed. Appends each
// question to `log` as a JSON line when given.
class ModelSimServer {
public:
    ModelSimServer(const ModelSim& sim, unsigned short port, std::string log = {});
    ~ModelSimServer();
    ModelSimServer(const ModelSimServer&) = delete;
    ModelSimServer& operator=(const ModelSimServer&) = delete;

    unsigned short port() const;

private:
    void record(const std::string& body);

    std::string log_;
    std::mutex logLock_;
    std::unique_ptr<HttpServer> server_;
};

}  // namespace vantel
