// A stand-in for a local model server: the OpenAI-style chat API on 127.0.0.1 over plain
// HTTP (GET /v1/models, POST /v1/chat/completions), answering from a small fixture keyed on
// the question. The to-do question and the job-email question are told apart by their
// instruction text; an entry answers when its "when" text is in the email. It can be told
// to answer slowly, fail, answer garbage or answer huge.
#pragma once

#include "HttpServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace vantel {

class ModelSim {
public:
    enum class Mode { answer, slow, fail, garbage, huge };

    struct Reply {
        unsigned status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    // `fixture`: {"model": NAME, "answers": [{"when": TEXT, "reading"|"todos": ANSWER}]}.
    // `slowDelay`: how long the slow mode waits; `answerDelay`: how long every answer waits.
    ModelSim(nlohmann::json fixture, Mode mode, std::chrono::milliseconds slowDelay,
             std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0));

    static Mode modeNamed(const std::string& name);  // throws std::invalid_argument

    Reply handle(const std::string& method, const std::string& target, const std::string& body) const;

private:
    std::string answerFor(bool todos, const std::string& email) const;

    nlohmann::json fixture_;
    Mode mode_;
    std::chrono::milliseconds slowDelay_;
    std::chrono::milliseconds answerDelay_;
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
