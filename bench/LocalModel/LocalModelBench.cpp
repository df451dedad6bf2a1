// One to-do question as the note window asks it: the suggester builds the request from a
// 4000-character email, the local model client sends it from its worker thread to the
// model server stand-in on this computer and reads the reply, and the reply is parsed into
// to-do lines. The floor is the same question sent as plainly as it can be: the request
// body built once beforehand, one libcurl POST on the calling thread, the reply parsed with
// the JSON library. What the client adds per question (worker hand-off, checks, strict
// reading) is the difference, and should stay well under a millisecond.
#include "../AwaitTask.h"

#include "LocalModel/LocalModelClient.h"
#include "ModelSim.h"
#include "Notes/Extras/LocalTodoSuggester.h"
#include "Support/Allocator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vantel {
namespace {

const nlohmann::json fixture = {
    {"model", "bench-model"},
    {"answers", nlohmann::json::array({{{"when", "Please send"},
                                        {"todos",
                                         "1. Send the slides by Friday\n- Book the meeting room\n"
                                         "* [ ] Confirm your dietary needs"}}})},
};

EmailText benchEmail() {
    QString body = QStringLiteral("Hi Sam,\n\nPlease send me your slides by Friday. ");
    while (body.size() < 4200)
        body += QStringLiteral("The offsite starts at nine and ends at five; lunch is served. ");
    return EmailText{QStringLiteral("Before Monday's offsite"),
                     QStringLiteral("Ana Lima <ana@northwind.example>"), body, std::nullopt};
}

std::size_t appendReply(char* data, std::size_t size, std::size_t count, void* context) {
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

void ToDoQuestion(benchmark::State& state) {
    const ModelSim sim(fixture, ModelSim::Mode::answer, std::chrono::milliseconds(0));
    const ModelSimServer server(sim, 0);
    LocalModelClient::Configuration configuration;
    configuration.base = QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()));
    configuration.model = QStringLiteral("bench-model");
    const LocalModelClient client(configuration);
    LocalTodoSuggester suggester([client](QString instructions, QString prompt, std::stop_token stop) {
        return client.ask(std::move(instructions), std::move(prompt), true, std::move(stop));
    });
    const EmailText email = benchEmail();

    const std::string url = configuration.base.toString().toStdString() + "/chat/completions";
    const QByteArray body = LocalModelClient::questionBody(
        configuration.model, LocalTodoSuggester::instructions, LocalTodoSuggester::request(email));
    double client_s = 0, floor_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<QStringList> lines;
        await([&]() -> QCoro::Task<void> { lines = (co_await suggester.suggest(email)).lines; }());
        const auto asked = std::chrono::steady_clock::now();
        if (!lines || lines->size() != 3) std::abort();

        std::string reply;
        CURL* curl = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(curl) != CURLE_OK) std::abort();
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        const nlohmann::json answer = nlohmann::json::parse(reply);
        benchmark::DoNotOptimize(answer["choices"][0]["message"]["content"].get<std::string>());
        const auto plain = std::chrono::steady_clock::now();

        client_s += std::chrono::duration<double>(asked - start).count();
        floor_s += std::chrono::duration<double>(plain - asked).count();
        state.SetIterationTime(std::chrono::duration<double>(asked - start).count());
    }
    const double n = double(state.iterations());
    state.counters["client_us"] = client_s * 1e6 / n;
    state.counters["floor_us"] = floor_s * 1e6 / n;
    state.counters["client_adds_us"] = (client_s - floor_s) * 1e6 / n;
}
BENCHMARK(ToDoQuestion)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
