/*
 * Runs the local model client, the start-up look-up and the email reader against a simulated model
 * server on this machine, and checks what reaches that server as well as what comes back. A test
 * usually starts a Served, takes its configuration, and builds a LocalModelClient or
 * LocalModelAvailability from it. The look-up tests attach a signal spy, call start(), and wait
 * for settled before reading the outcome. Questions end in an optional text, where nullopt covers
 * refusals, failures, timeouts and cancellation alike. Where order or number matters, the server
 * writes its questions to a log file that the test reads back. Coroutine tests have to run the Qt
 * event loop themselves, since no application loop is running.
 */
#include "Doubles/ManualTimers.h"
#include "LocalModel/LocalModelAvailability.h"
#include "LocalModel/LocalModelClient.h"
#include "ModelSim.h"
#include "Notes/Extras/LocalTodoSuggester.h"
#include "Platform/VolatileDefaults.h"
#include "Support/Timers.h"
#include "Tracker/Recognition/LocalModelReader.h"

#include "AwaitTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// The phrase in "when" picks the answer: a prompt that contains "Interview with Acme" gets the
// four-line reading, and "Please send" gets the to-do text. Tests compare replies with these
// strings exactly, so a change here has to be made in their expectations too.
const nlohmann::json fixture = {
    {"model", "standin-model"},
    {"answers",
     nlohmann::json::array(
         {{{"when", "Interview with Acme"},
           {"reading", "company: Acme\nrole: Data Analyst Intern\nstage: interview\ndeadline: none"}},
          {{"when", "Please send"}, {"todos", "1. Send the form\n- Book a room"}}})},
};

// A simulated server together with the settings that reach it. Destroying it takes the server
// down, which one test does on purpose while a question is still open.
struct Served {
    // The serving options come before answerDelay here but after it in ModelSim's constructor, so
    // take care when passing these on by position.
    explicit Served(ModelSim::Mode mode, std::chrono::milliseconds delay = 25s, std::string log = {},
                    ModelSim::Serving serving = {}, std::chrono::milliseconds answerDelay = 0ms)
        : sim(fixture, mode, delay, answerDelay, std::move(serving)), server(sim, 0, std::move(log)) {}
    // The server is constructed with port 0 and the address is built from the port it reports, so
    // no test depends on a fixed port being free.
    LocalModelClient::Configuration configuration() const {
        LocalModelClient::Configuration c;
        c.base = QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()));
        c.model = QStringLiteral("standin-model");
        return c;
    }
    // The order of these two members matters: the server is constructed from sim, so sim must come
    // first. Members are destroyed in reverse, so sim also outlives the server.
    ModelSim sim;
    ModelSimServer server;
};

// Polls the condition while running this thread's events in slices of up to 5 ms, which lets
// suspended coroutines resume between checks. The condition is tested before the deadline, so one
// that already holds succeeds even with a timeout of 0. Returns false on timeout rather than
// failing the test, so callers wrap it in ASSERT_TRUE.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Reads the server's log, which holds one JSON document per line. A log that doesn't exist yet
// gives an empty list, so this can be polled before the first question arrives and also serves to
// show that nothing was asked.
std::vector<nlohmann::json> questionsIn(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    std::vector<nlohmann::json> questions;
    while (std::getline(in, line)) questions.push_back(nlohmann::json::parse(line));
    return questions;
}

// The process id keeps test processes running side by side out of each other's logs. Within one
// process the same name gives the same path, so each test needs a name of its own.
std::string freshLog(const char* name) {
    const std::string log =
        ::testing::TempDir() + std::to_string(QCoreApplication::applicationPid()) + "-" + name;
    // Tests count the lines in the log, so one left over from an earlier run must not be there.
    // Removing a file that doesn't exist does no harm, and the result is ignored.
    std::remove(log.c_str());
    return log;
}

// The subject holds the fixture's first phrase, so a prompt built from this email gets the reading
// as its answer.
const EmailText interview{QStringLiteral("Interview with Acme"), QStringLiteral("Acme <jobs@acme.example>"),
                          QStringLiteral("We would like to meet you."), std::nullopt};

}  // namespace

TEST(LocalModelClient, OnlyLoopbackAddressesAreUsed) {
    const struct {
        const char* address;
        bool used;
    } cases[] = {
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.8.9.10/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://localhost:1234/v1", true},
        {"https://LOCALHOST/v1", true},
        {"http://192.168.1.5:11434/v1", false},
        {"http://example.com/v1", false},
        {"http://localhost.example.com/v1", false},
        {"http://0.0.0.0:11434/v1", false},
        {"ftp://127.0.0.1/v1", false},
        {"http://user:pw@127.0.0.1/v1", false},
        {"http://127.0.0.1/v1?x=1", false},
        {"not an address", false},
        {"http://[::ffff:8.8.8.8]/v1", false},
    };
    for (const auto& c : cases) {
        const auto refusal = LocalModelClient::refusal(QUrl(QString::fromLatin1(c.address)));
        EXPECT_EQ(!refusal.has_value(), c.used) << c.address;
        // The refusal is text for the user, so it must be a full sentence. The availability
        // description puts "not used: " in front of such a text.
        if (refusal) EXPECT_TRUE(refusal->endsWith(QLatin1Char('.'))) << c.address;
    }
}

TEST(LocalModelClient, ANonLoopbackAddressIsNeverAsked) {
    LocalModelClient::Configuration c;
    c.base = QUrl(QStringLiteral("http://192.0.2.1:11434/v1"));
    c.model = QStringLiteral("m");
    const LocalModelClient client(c);
    EXPECT_EQ(client.modelsNow(500ms), std::nullopt);
    EXPECT_EQ(client.askNow(QStringLiteral("i"), QStringLiteral("p")), std::nullopt);
    LocalModelAvailability availability(c);
    // The spy has to exist before start(): for a refused address the signal is emitted inside that
    // call, and a spy attached later would count 0.
    QSignalSpy settled(&availability, &LocalModelAvailability::settled);
    availability.start();
    EXPECT_EQ(settled.count(), 1);  // at once: nothing is sent there
    EXPECT_FALSE(availability.isAvailable());
    EXPECT_TRUE(availability.description().startsWith(QStringLiteral("not used: ")));
}

TEST(LocalModelClient, SettingsGiveTheAddressAndModel) {
    VolatileDefaults defaults;
    // With nothing stored, the base falls back to a default address and the model stays empty,
    // which leaves the choice of model to the look-up.
    LocalModelClient::Configuration c = LocalModelClient::fromSettings(defaults);
    EXPECT_EQ(c.base, QUrl(QStringLiteral("http://127.0.0.1:11434/v1")));
    EXPECT_TRUE(c.model.isEmpty());
    // The spaces around the stored address are deliberate: a value typed or pasted with them must
    // still give a clean URL.
    defaults.set(LocalModelClient::baseKey, QStringLiteral(" http://localhost:8080/v1 "));
    defaults.set(LocalModelClient::modelKey, QStringLiteral("qwen"));
    c = LocalModelClient::fromSettings(defaults);
    EXPECT_EQ(c.base, QUrl(QStringLiteral("http://localhost:8080/v1")));
    EXPECT_EQ(c.model, QStringLiteral("qwen"));
}

TEST(LocalModelClient, OneQuestionIsASystemAndAUserMessageWithoutOptions) {
    const QByteArray body = LocalModelClient::questionBody(QStringLiteral("m"), QStringLiteral("rules \"x\""),
                                                           QStringLiteral("Subject: é"));
    // Compared byte for byte, so this also pins the key order, the escaped quotes and the é
    // written as plain UTF-8. Adding any field to the body, such as a sampling option, breaks it.
    EXPECT_EQ(body, QByteArray(R"({"messages":[{"content":"rules \"x\"","role":"system"},)"
                               R"({"content":"Subject: é","role":"user"}],"model":"m","stream":false})"));
}

TEST(LocalModelClient, RepliesAreReadStrictly) {
    // Text comes back only when choices is an array whose first entry has a message with a string
    // content. A null, a number, an object in place of the array, a missing message, broken JSON,
    // a byte that isn't valid UTF-8 and an empty body all give nullopt, never a guess or an empty
    // string.
    const struct {
        const char* reply;
        std::optional<QString> text;
    } cases[] = {
        {R"({"choices":[{"message":{"role":"assistant","content":"company: Acme"}}],"id":"x"})",
         QStringLiteral("company: Acme")},
        {R"({"choices":[]})", std::nullopt},
        {R"({"choices":[{"message":{"content":null}}]})", std::nullopt},
        {R"({"choices":[{"message":{"content":7}}]})", std::nullopt},
        {R"({"choices":{"message":{"content":"a"}}})", std::nullopt},
        {R"({"choices":[{"text":"a"}]})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"{\"choices\": [ not JSON", std::nullopt},
        {"{\"choices\":[{\"message\":{\"content\":\"\xff\"}}]}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalModelClient::answerText(QByteArray(c.reply)), c.text) << c.reply;
    EXPECT_EQ(LocalModelClient::modelNames(R"({"data":[{"id":"a"},{"id":"b"}],"object":"list"})"),
              (QStringList{"a", "b"}));
    // A body that lacks data, or whose entry lacks an id, gives nullopt and not an empty list. The
    // difference matters to the look-up, which describes a server with no models differently from
    // no server at all.
    EXPECT_EQ(LocalModelClient::modelNames(R"({"data":[{"name":"a"}]})"), std::nullopt);
    EXPECT_EQ(LocalModelClient::modelNames(R"({"models":[]})"), std::nullopt);
}

TEST(LocalModelClient, AsksTheServerOnceAQuestion) {
    const std::string log = ::testing::TempDir() + "modelsim-questions.log";
    std::remove(log.c_str());
    Served served(ModelSim::Mode::answer, 0ms, log);
    const LocalModelClient client(served.configuration());
    // Listing the models leaves no line in the log: the count of 1 below is for the question
    // alone, although two requests were made.
    EXPECT_EQ(client.modelsNow(2s), (QStringList{"standin-model"}));
    const auto answer =
        test::await(client.ask(LocalModelReader::instructions, LocalModelReader::prompt(interview)));
    EXPECT_EQ(answer,
              QStringLiteral("company: Acme\nrole: Data Analyst Intern\nstage: interview\ndeadline: none"));
    std::ifstream in(log);
    std::string line;
    std::vector<nlohmann::json> questions;
    while (std::getline(in, line)) questions.push_back(nlohmann::json::parse(line));
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run when
    // it is empty.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0]["messages"][0]["content"], LocalModelReader::instructions.toStdString());
    EXPECT_EQ(questions[0]["messages"][1]["content"], LocalModelReader::prompt(interview).toStdString());
    EXPECT_EQ(questions[0].size(), 3u);  // model, messages, stream: no sampling options
    EXPECT_EQ(questions[0]["stream"], false);
}

TEST(LocalModelClient, FailuresGiveNoAnswer) {
    // An error, an unreadable body and an oversized one must all look the same to the caller: no
    // answer, and no exception.
    for (ModelSim::Mode mode : {ModelSim::Mode::fail, ModelSim::Mode::garbage, ModelSim::Mode::huge}) {
        Served served(mode);
        const LocalModelClient client(served.configuration());
        EXPECT_EQ(client.askNow(LocalTodoSuggester::instructions, QStringLiteral("Subject: x")), std::nullopt)
            << static_cast<int>(mode);
    }
    // Port 1 stands in for a computer with no model server; the test counts on nothing listening
    // there.
    LocalModelClient::Configuration nobody;
    nobody.base = QUrl(QStringLiteral("http://127.0.0.1:1/v1"));
    nobody.model = QStringLiteral("m");
    EXPECT_EQ(LocalModelClient(nobody).askNow(QStringLiteral("i"), QStringLiteral("p")), std::nullopt);
    EXPECT_EQ(LocalModelClient(nobody).modelsNow(1s), std::nullopt);
}

TEST(LocalModelClient, AServerThatNeverAnswersIsGivenUpAfterTheIdleTime) {
    Served served(ModelSim::Mode::slow, 60s);
    LocalModelClient::Configuration c = served.configuration();
    // Far below the server's 60s delay, so a nullopt here comes from the client giving up and not
    // from the server finishing.
    c.idleTimeout = 1s;
    EXPECT_EQ(LocalModelClient(c).askNow(LocalTodoSuggester::instructions, QStringLiteral("p")),
              std::nullopt);
}

TEST(LocalModelClient, ASlowServerNeverHoldsUpTheCaller) {
    // The reader's own time limit ends the wait, while the server still sleeps.
    auto served = std::make_unique<Served>(ModelSim::Mode::slow, 60s);
    // Time for the reader moves only when the test calls advance(), so its 20s limit can pass
    // without a real wait.
    ManualTimers timers;
    const LocalModelClient client(served->configuration());
    LocalModelReader reader(
        [client](QString i, QString p, std::stop_token stop) {
            // The false says this isn't the user's own question, so it gets no precedence. The
            // stop token lets the reader end the question when its limit passes.
            return client.ask(std::move(i), std::move(p), false, stop);
        },
        &timers);
    // Two layers: the outer optional is empty until the coroutine has finished, the inner one is
    // empty when it finished without a reading. Both are checked below, first that it ended and
    // then that it gave nothing.
    std::optional<std::optional<SmartReading>> result;
    auto reading = [&]() -> QCoro::Task<void> { result = co_await reader.read(interview); }();
    EXPECT_FALSE(result.has_value());  // suspended, not blocked
    timers.advance(20s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    // The server going away ends the question; its late end finds no one waiting.
    served.reset();
    EXPECT_TRUE(LocalModelClient::waitForQuestions(10000));
    // Lets whatever the question's end queued run here, while the reader and timers still exist,
    // instead of during a later test.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(LocalModelAvailability, AServerListingAModelMakesItAvailableOnce) {
    Served served(ModelSim::Mode::answer);
    LocalModelClient::Configuration c = served.configuration();
    c.model.clear();  // none chosen: the first the server lists
    LocalModelAvailability availability(c);
    QSignalSpy settled(&availability, &LocalModelAvailability::settled);
    availability.start();
    // wait() sees only signals emitted after it is called, so this also shows that start()
    // returned before the result was known, unlike with a refused address.
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_TRUE(availability.isAvailable());
    ASSERT_TRUE(availability.client().has_value());
    EXPECT_EQ(availability.client()->configuration().model, QStringLiteral("standin-model"));
    EXPECT_EQ(
        availability.description(),
        QStringLiteral("found at http://127.0.0.1:%1/v1, model standin-model").arg(served.server.port()));
    availability.settle(std::nullopt);  // decided: a later answer changes nothing
    EXPECT_TRUE(availability.isAvailable());
    EXPECT_EQ(settled.count(), 1);
}

TEST(LocalModelAvailability, NoServerMeansNoModelThisRun) {
    LocalModelClient::Configuration c;
    c.base = QUrl(QStringLiteral("http://127.0.0.1:1/v1"));
    LocalModelAvailability availability(c);
    QSignalSpy settled(&availability, &LocalModelAvailability::settled);
    availability.start();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(availability.isAvailable());
    EXPECT_EQ(availability.client(), std::nullopt);
    EXPECT_EQ(
        availability.description(),
        QStringLiteral("none found when Vantel started: start your model server, then quit and reopen Vantel "
                       "(looked at http://127.0.0.1:1/v1)"));
}

TEST(LocalModelAvailability, TheChosenModelMustBeServed) {
    // A name without a tag and the same name with ":latest" match in both directions, and case is
    // ignored: "Llama3.2:latest" finds "llama3.2". Another tag is another model, so "llama3.2"
    // doesn't accept "llama3.2:3b". An empty setting takes the first listed model that can chat
    // and runs here; in the fourth row two embedding models are passed over to reach
    // "llama3.2:3b".
    const struct {
        std::vector<std::string> served;
        const char* set;
        // The name as the server lists it, not as the setting spells it, because questions are
        // sent with this one. nullopt means the look-up must end without a client.
        std::optional<QString> used;
        const char* why;  // the description's end when none is used
    } cases[] = {
        {{"llama3.2:latest"}, "llama3.2", QStringLiteral("llama3.2:latest"), ""},
        {{"qwen3:4b", "llama3.2"}, "Llama3.2:latest", QStringLiteral("llama3.2"), ""},
        {{"llama3.2:3b"},
         "llama3.2",
         std::nullopt,
         "answered, but model llama3.2 isn't served there (it serves: "
         "llama3.2:3b)"},
        {{"nomic-embed-text:latest", "mxbai-embed-large", "llama3.2:3b"},
         "",
         QStringLiteral("llama3.2:3b"),
         ""},
        {{"nomic-embed-text", "bge-m3"},
         "",
         std::nullopt,
         "answered, but it serves no chat model that runs on this computer (it serves: nomic-embed-text, "
         "bge-m3)"},
        // Forwarded to a remote service: never chosen, whatever comes first.
        {{"gpt-oss:120b-cloud", "llama3.2:3b"}, "", QStringLiteral("llama3.2:3b"), ""},
        {{"glm-4.6:cloud"},
         "",
         std::nullopt,
         "answered, but it serves no chat model that runs on this computer (it serves: glm-4.6:cloud)"},
        // Speech, image and embedding models never answer a chat.
        {{"whisper-large-v3", "x/z-image-turbo", "multilingual-e5-large", "x/flux2-klein", "qwen3:4b"},
         "",
         QStringLiteral("qwen3:4b"),
         ""},
        {{}, "", std::nullopt, "serves no model yet: add one to it, then quit and reopen Vantel"},
    };
    for (const auto& c : cases) {
        ModelSim::Serving serving;
        serving.models = c.served;
        // The row without models never asks the server: an empty list is handed straight to
        // settle() below. The simulator just gets a placeholder name.
        if (c.served.empty()) serving.models = {"unlisted"};
        Served served(ModelSim::Mode::answer, 0ms, {}, serving);
        LocalModelClient::Configuration configuration = served.configuration();
        configuration.model = QString::fromLatin1(c.set);
        LocalModelAvailability availability(configuration);
        if (c.served.empty()) {
            availability.settle(QStringList{});
        } else {
            QSignalSpy settled(&availability, &LocalModelAvailability::settled);
            availability.start();
            ASSERT_TRUE(settled.wait(10000)) << c.set;
        }
        EXPECT_EQ(availability.isAvailable(), c.used.has_value()) << c.set;
        const QString where = configuration.base.toString();
        if (c.used) {
            EXPECT_EQ(availability.client()->configuration().model, *c.used);
            EXPECT_EQ(availability.description(),
                      QStringLiteral("found at ") + where + QStringLiteral(", model ") + *c.used);
            // The server answers the model as it lists it.
            EXPECT_TRUE(availability.client()->askNow(LocalTodoSuggester::instructions,
                                                      QStringLiteral("Please send")));
        } else {
            EXPECT_EQ(availability.description(),
                      QStringLiteral("a server at ") + where + QLatin1Char(' ') + QString::fromUtf8(c.why));
        }
    }
}

TEST(LocalModelAvailability, WhatTheServerSaysOfAModelIsRead) {
    // Ollama's list: a model forwarded elsewhere by another name, an embedding family.
    const QByteArray tags = R"({"models":[
        {"name":"team-gpt:latest","model":"team-gpt:latest","remote_model":"gpt-oss:120b",
         "remote_host":"https://ollama.com:443","size":384,"details":{"family":"","families":null}},
        {"name":"textsearch:latest","model":"textsearch:latest",
         "details":{"format":"gguf","family":"nomic-bert","families":["nomic-bert"]}},
        {"name":"llama3.2:3b","model":"llama3.2:3b","details":{"family":"llama","families":["llama"]}}]})";
    // The list says "team-gpt" while the details say "team-gpt:latest", so the two must be joined
    // with the tag ignored. That entry is remote because of its remote_model and remote_host, and
    // "textsearch" is ruled out by its family, as nothing in its name gives it away. That leaves
    // the third.
    LocalModelClient::Listing ollama{{"team-gpt", "textsearch:latest", "llama3.2:3b"},
                                     LocalModelClient::modelFacts(tags)};
    EXPECT_TRUE(LocalModelAvailability::isRemote(QStringLiteral("team-gpt"), ollama));
    EXPECT_EQ(LocalModelAvailability::firstChatModel(ollama), QStringLiteral("llama3.2:3b"));
    // llama.cpp's server says what each model can do beside the OpenAI list.
    const QByteArray models = R"({"models":[
        {"name":"minisearch.gguf","model":"minisearch.gguf","capabilities":["embedding"]},
        {"name":"gemma-3-4b.gguf","model":"gemma-3-4b.gguf","capabilities":["completion"]}],
        "object":"list","data":[{"id":"minisearch.gguf"},{"id":"gemma-3-4b.gguf"}]})";
    // One body feeds both parsers: data gives the names and their order, models gives the
    // capabilities. "minisearch.gguf" comes first but offers only embedding, so the second is
    // chosen.
    LocalModelClient::Listing llama{*LocalModelClient::modelNames(models),
                                    LocalModelClient::modelFacts(models)};
    EXPECT_EQ(LocalModelAvailability::firstChatModel(llama), QStringLiteral("gemma-3-4b.gguf"));
    // Facts are an extra: an unreadable body gives none, rather than an error.
    EXPECT_EQ(LocalModelClient::modelFacts("not JSON").size(), 0);
}

TEST(LocalModelAvailability, ARemoteModelNamedInTheSettingsIsRefused) {
    ModelSim::Serving serving;
    // A usable local model is listed as well, to show that the look-up doesn't quietly swap it in
    // when the user has named a remote one.
    serving.models = {"gpt-oss:120b-cloud", "llama3.2:3b"};
    const std::string log = freshLog("remote-named");
    Served served(ModelSim::Mode::answer, 0ms, log, serving);
    LocalModelClient::Configuration configuration = served.configuration();
    configuration.model = QStringLiteral("gpt-oss:120b-cloud");
    LocalModelAvailability availability(configuration);
    QSignalSpy settled(&availability, &LocalModelAvailability::settled);
    availability.start();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(availability.isAvailable());
    EXPECT_EQ(availability.client(), std::nullopt);
    const QString why = QStringLiteral(
        "The model gpt-oss:120b-cloud runs on a remote service, not on this computer, so Vantel sends it no "
        "email. Set a model that runs here, then quit and reopen Vantel.");
    EXPECT_EQ(availability.remoteRefusal(), why);
    EXPECT_EQ(availability.description(), QStringLiteral("not used: ") + why);
    // Refusing isn't enough: no question may have reached the server during the look-up either.
    EXPECT_TRUE(questionsIn(log).empty());
}

TEST(LocalModelAvailability, ALookUpThatNeverEndsHoldsNothingUp) {
    // Something on the port accepts and never answers.
    QTcpServer wedged;
    ASSERT_TRUE(wedged.listen(QHostAddress::LocalHost));
    LocalModelClient::Configuration configuration;
    configuration.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(wedged.serverPort()));
    QElapsedTimer took;
    took.start();
    {
        // The inner scope destroys the look-up while its request is still unanswered, so the
        // destructor must not wait for the server.
        LocalModelAvailability availability(configuration);
        availability.start();
        // The application's end waits for Qt's global pool: nothing of the look-up is there.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(200));
    }
    // Stopped with its owner: a transfer stopped from another thread ends at once.
    LocalModelClient::Stopping stopping;
    // Stops the transfer from a second thread about 200 ms in, since listingNow() blocks this one.
    std::thread stopper([&stopping] {
        std::this_thread::sleep_for(200ms);
        stopping.stop();
    });
    took.restart();
    EXPECT_EQ(LocalModelClient(configuration).listingNow(10s, &stopping), std::nullopt);
    // Must come before the thread object is destroyed, which would otherwise end the program, and
    // before stopping, which the thread refers to, goes out of scope.
    stopper.join();
    // Well under the 10s given to listingNow(), so the stop ended the call and not its own
    // timeout.
    EXPECT_LT(took.elapsed(), 2000);
}

TEST(LocalModelAvailability, AnAddressWithoutTheVersionIsTriedWithIt) {
    Served served(ModelSim::Mode::answer);
    LocalModelClient::Configuration configuration = served.configuration();
    configuration.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(served.server.port()));
    LocalModelAvailability availability(configuration);
    QSignalSpy settled(&availability, &LocalModelAvailability::settled);
    availability.start();
    ASSERT_TRUE(settled.wait(10000));
    ASSERT_TRUE(availability.isAvailable());
    // The client carries the address that worked, with /v1 added, so its questions go to the right
    // path without another trial.
    EXPECT_EQ(availability.client()->configuration().base,
              QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(served.server.port())));
    EXPECT_TRUE(
        availability.client()->askNow(LocalModelReader::instructions, QStringLiteral("Interview with Acme")));
}

TEST(LocalModelQuestions, TheUsersQuestionGoesFirstAndARepeatedOneIsAskedOnce) {
    const std::string log = freshLog("modelsim-order.log");
    ModelSim::Serving serving;
    // One question at a time and 1500 ms for each answer keep the first reading in flight long
    // enough for the others to arrive behind it.
    serving.oneAtATime = true;
    Served served(ModelSim::Mode::answer, 25s, log, serving, 1500ms);
    const LocalModelClient client(served.configuration());
    const QString reading = LocalModelReader::prompt(interview);
    // Contains the fixture's phrase, so it gets the same answer as the first reading, but its text
    // differs and it must not be merged with that one.
    const QString other = QStringLiteral("Subject: Other\nFrom: \n\nInterview with Acme, again");
    std::optional<std::optional<QString>> first, repeated, user, later;
    auto a = [&]() -> QCoro::Task<void> {
        first = co_await client.ask(LocalModelReader::instructions, reading);
    }();
    // Same instructions and same prompt as the question before it, so it should share that answer
    // and add no line to the log.
    auto b = [&]() -> QCoro::Task<void> {
        repeated = co_await client.ask(LocalModelReader::instructions, reading);
    }();
    // The reading must have reached the server before the user's question is put. Otherwise there
    // would be nothing to interrupt, and the log would hold three lines instead of four.
    ASSERT_TRUE(spinUntil([&] { return questionsIn(log).size() == 1; }));
    // The reading in flight is closed for the user's question, and asked again after it.
    auto c = [&]() -> QCoro::Task<void> {
        user = co_await client.ask(LocalTodoSuggester::instructions, QStringLiteral("Please send"), true);
    }();
    auto d = [&]() -> QCoro::Task<void> {
        later = co_await client.ask(LocalModelReader::instructions, other);
    }();
    ASSERT_TRUE(spinUntil([&] { return user.has_value(); }));
    EXPECT_EQ(*user, QStringLiteral("1. Send the form\n- Book a room"));
    EXPECT_FALSE(first || repeated || later);  // they waited
    ASSERT_TRUE(spinUntil([&] { return first && repeated && later; }));
    const QString answer =
        QStringLiteral("company: Acme\nrole: Data Analyst Intern\nstage: interview\ndeadline: none");
    EXPECT_EQ(*first, answer);
    EXPECT_EQ(*repeated, answer);
    EXPECT_EQ(*later, answer);
    std::vector<std::string> asked;
    for (const auto& question : questionsIn(log)) asked.push_back(question["messages"][1]["content"]);
    // The four lines are the reading, the user's question, the reading again after its
    // interruption, and the other email. Asking the repeated one separately would add more.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], reading.toStdString());
    EXPECT_EQ(asked[1], "Please send");
    // Compared as a set, because the order of the two waiting readings isn't promised, only that
    // both come after the user's question.
    EXPECT_EQ(std::set<std::string>(asked.begin() + 2, asked.end()),
              (std::set<std::string>{reading.toStdString(), other.toStdString()}));
}

TEST(LocalModelQuestions, AQuestionGivenUpClosesItsTransferAtOnce) {
    const std::string log = freshLog("modelsim-given-up.log");
    ModelSim::Serving serving;
    serving.oneAtATime = true;
    Served served(ModelSim::Mode::answer, 25s, log, serving, 4s);
    const LocalModelClient client(served.configuration());
    ManualTimers timers;
    LocalModelReader reader(
        [client](QString i, QString p, std::stop_token stop) {
            return client.ask(std::move(i), std::move(p), false, std::move(stop));
        },
        &timers);
    std::optional<std::optional<SmartReading>> result;
    auto reading = [&]() -> QCoro::Task<void> { result = co_await reader.read(interview); }();
    ASSERT_TRUE(spinUntil([&] { return questionsIn(log).size() == 1; }));
    // Moves only the reader's clock. The server's 4s run in real time, so at this point it is
    // still working on its answer.
    timers.advance(20s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    // Closed now, not when the server would have answered.
    EXPECT_TRUE(LocalModelClient::waitForQuestions(1500));
    // And the server dropped it: the next question is answered in its own time, not after it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.askNow(LocalModelReader::instructions, LocalModelReader::prompt(interview)));
    // This answer takes about 4s by itself. Queued behind the abandoned one, which had barely
    // begun, it would take nearly 8s, so a limit of 7s tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
}
