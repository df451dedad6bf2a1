// vantel-modelsim: a loopback stand-in for a local model server, for tests and trials.
//   vantel-modelsim serve [--port N] [--fixture FILE] [--mode answer|slow|fail|garbage|huge]
//                         [--delay SECONDS] [--answer-delay SECONDS] [--log FILE]
//                         [--models NAME,...] [--shapes SHAPE,...] [--one-at-a-time]
// --delay: how long the slow mode waits (25 s); --answer-delay: how long every answer takes.
// --models: the names listed (the fixture's model otherwise), e.g. an embedding model first;
// --shapes: reasoning, think-brackets, channels, reasoning-field, fence, fence-language,
// preamble, bold-keys, crlf: how answers are wrapped, as real models wrap them;
// --one-at-a-time: one question answered at a time.
// Port 11434 (a local model server's usual one) unless given; 0: any free port. The port
// is printed once the server listens.
#include "ModelSim.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::optional<std::string> option(int argc, char** argv, const char* name) {
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::string(argv[i + 1]);
    return std::nullopt;
}

bool flag(int argc, char** argv, const char* name) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

std::vector<std::string> names(const std::string& list) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) found.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return found;
}

int usage() {
    std::cerr
        << "usage: vantel-modelsim serve [--port N] [--fixture FILE] [--mode answer|slow|fail|garbage|huge]\n"
           "                             [--delay SECONDS] [--answer-delay SECONDS] [--log FILE]\n"
           "                             [--models NAME,...] [--shapes SHAPE,...] [--one-at-a-time]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0) return usage();
    try {
        const int port = std::stoi(option(argc, argv, "--port").value_or("11434"));
        const double delay = std::stod(option(argc, argv, "--delay").value_or("25"));
        const double answerDelay = std::stod(option(argc, argv, "--answer-delay").value_or("0"));
        if (port < 0 || port > 65535 || delay < 0 || answerDelay < 0) return usage();
        nlohmann::json fixture = nlohmann::json::object();
        if (const auto file = option(argc, argv, "--fixture")) {
            std::ifstream in(*file);
            if (!in) throw std::runtime_error("cannot read " + *file);
            fixture = nlohmann::json::parse(in);
        }
        vantel::ModelSim::Serving serving;
        serving.models = names(option(argc, argv, "--models").value_or(""));
        serving.shapes = vantel::ModelSim::shapesNamed(option(argc, argv, "--shapes").value_or(""));
        serving.oneAtATime = flag(argc, argv, "--one-at-a-time");
        const vantel::ModelSim sim(
            std::move(fixture), vantel::ModelSim::modeNamed(option(argc, argv, "--mode").value_or("answer")),
            std::chrono::milliseconds(static_cast<long long>(delay * 1000)),
            std::chrono::milliseconds(static_cast<long long>(answerDelay * 1000)), std::move(serving));
        vantel::ModelSimServer server(sim, static_cast<unsigned short>(port),
                                      option(argc, argv, "--log").value_or(""));
        std::cout << server.port() << std::endl;
        std::signal(SIGTERM, [](int) { std::_Exit(0); });
        std::signal(SIGINT, [](int) { std::_Exit(0); });
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } catch (const std::exception& error) {
        std::cerr << "vantel-modelsim: " << error.what() << "\n";
        return 1;
    }
}
