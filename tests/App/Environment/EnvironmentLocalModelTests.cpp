// The environment's local model: looked for once at launch, handed to the tracker filer's
// reader, which asks it only while the user allows it, and to the note window's suggester.
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "LocalModel/LocalModelClient.h"
#include "Mail/Bridge/GmailMessage.h"
#include "ModelSim.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// Turns the event loop until the condition holds or ten seconds pass. The condition runs on each
// round, so it may itself push work along, as the reader test does.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What the simulated server knows: one model and one canned answer. The "when" phrase is the
// opening sentence of the message body in bluefin(), which ties that message to this answer. The
// company is deliberately "none", so the answer adds a role but no company name.
const nlohmann::json fixture = {
    {"model", "env-model"},
    {"answers",
     nlohmann::json::array({{{"when", "Thank you for applying to Bluefin Labs"},
                             {"reading", "company: none\nrole: Data Platform Intern\nstage: applied"}}})},
};

// An application receipt that names the company but no role, so a role that turns up later can
// only have come from the model.
GmailMessage bluefin(const char* id) {
    GmailMessage message;
    message.messageId = id;
    message.subject = "Your application to Bluefin Labs";
    message.from = "Bluefin Labs Careers <careers@bluefin.example>";
    message.date = "Tue, 01 Dec 2026 09:30:15 +0000";
    message.account = "sam@gmail.com";
    message.body = "Thank you for applying to Bluefin Labs. We have received your application.";
    return message;
}

// Builds a live environment with the standard filer. The base address decides whether a model is
// looked for at all: without one the search is switched off. An empty model name leaves that
// setting unset.
std::unique_ptr<AppEnvironment> withModelAt(const QString& path, const std::optional<QString>& base,
                                            const QString& model = {}) {
    AppEnvironment::LiveSetup setup;
    setup.extensions.filer = &AppEnvironment::standardFiler;
    setup.extensions.findLocalModel = base.has_value();
    setup.databasePath = path;
    auto defaults = std::make_shared<InMemoryDefaults>();
    if (base) defaults->set(LocalModelClient::baseKey, *base);
    if (!model.isEmpty()) defaults->set(LocalModelClient::modelKey, model);
    setup.defaults = defaults;
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    return AppEnvironment::live(std::move(setup));
}

}  // namespace

// Files the same message twice, with use of the model refused and then allowed. The model is
// available in both rounds, so the difference in the role comes from the user's setting and not
// from the server.
TEST(EnvironmentLocalModel, TheReaderAsksTheModelFoundOnlyWhileAllowed) {
    const ModelSim sim(fixture, ModelSim::Mode::answer, std::chrono::milliseconds(0));
    const ModelSimServer server(sim, 0);
    for (const bool allowed : {false, true}) {
        // Each round has its own database, so exactly one entry is expected and the first round's
        // entry cannot satisfy the second.
        test::TemporaryFolder folder;
        auto environment = withModelAt(folder.file("vantel.sqlite"),
                                       QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()));
        // The search for a model runs while the event loop turns, so availability means nothing
        // until the state has left "looking".
        ASSERT_TRUE(spinUntil(
            [&] { return environment->localModel().state() != LocalModelAvailability::State::looking; }));
        ASSERT_TRUE(environment->localModel().isAvailable());
        EXPECT_NE(environment->todoSuggester(), nullptr);
        // Reading consent is given in both rounds; otherwise a missing role could be blamed on
        // mail that was never read.
        environment->preferences().setReadingConsent(ReadingConsent::allowed);
        environment->preferences().setUseAppleModel(allowed);
        environment->gmailFilers().deliver(bluefin("<a@mail.gmail.com>"), true);
        InternshipsModel& model = environment->internships();
        ASSERT_TRUE(spinUntil([&] {
            // Filing finishes at some unknown moment after delivery, so a single refresh could
            // come too early. Each round of the wait asks again until the entry appears.
            model.refreshSoon();
            QCoreApplication::processEvents();
            return model.unfiltered().size() == 1;
        })) << allowed;
        // The company is the same in both rounds although the model answers "none", so the name is
        // taken from the message by the rules and is shortened from "Bluefin Labs".
        EXPECT_EQ(model.unfiltered()[0].companyName, QStringLiteral("Bluefin"));
        // Without the model the rules' placeholder stands.
        EXPECT_EQ(model.unfiltered()[0].role == QStringLiteral("Data Platform Intern"), allowed)
            << model.unfiltered()[0].role.toStdString();
        // Lets questions still under way finish before this round's environment and folder are
        // destroyed.
        EXPECT_TRUE(LocalModelClient::waitForQuestions(10000));
    }
}

// Compares a search that fails with one that is never made. Both leave no model and no suggester
// work to offer, but only the first passes through the looking state.
TEST(EnvironmentLocalModel, WithoutAServerThereIsNoModelThisRun) {
    test::TemporaryFolder folder;
    // Port 1 on the local machine is expected to have no listener, so the connection is refused
    // and the search ends without a long wait.
    auto environment = withModelAt(folder.file("vantel.sqlite"), QStringLiteral("http://127.0.0.1:1/v1"));
    ASSERT_TRUE(spinUntil(
        [&] { return environment->localModel().state() != LocalModelAvailability::State::looking; }));
    EXPECT_FALSE(environment->localModel().isAvailable());
    EXPECT_EQ(environment->todoSuggester(), nullptr);
    // No base address is given, so the search is off; the description still names the default
    // address, so the user can tell where a server would be expected.
    auto unlooked = withModelAt(folder.file("other.sqlite"), std::nullopt);
    EXPECT_FALSE(unlooked->localModel().isAvailable());
    EXPECT_EQ(
        unlooked->localModel().description(),
        QStringLiteral("none found when Vantel started: start your model server, then quit and reopen Vantel "
                       "(looked at http://127.0.0.1:11434/v1)"));
}

// The server answers but serves "llama3.2:3b" while the settings ask for "llama3.2". A shared
// beginning is not a match: the name must be served as written, and the description lists what the
// server has so the user can correct the setting.
TEST(EnvironmentLocalModel, AModelTheServerLacksIsNoModel) {
    ModelSim::Serving serving;
    serving.models = {"llama3.2:3b"};
    const ModelSim sim(fixture, ModelSim::Mode::answer, std::chrono::milliseconds(0),
                       std::chrono::milliseconds(0), serving);
    const ModelSimServer server(sim, 0);
    test::TemporaryFolder folder;
    const QString base = QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port());
    auto environment = withModelAt(folder.file("vantel.sqlite"), base, QStringLiteral("llama3.2"));
    ASSERT_TRUE(spinUntil(
        [&] { return environment->localModel().state() != LocalModelAvailability::State::looking; }));
    EXPECT_FALSE(environment->localModel().isAvailable());
    EXPECT_EQ(environment->todoSuggester(), nullptr);
    EXPECT_EQ(
        environment->localModel().description(),
        QStringLiteral("a server at ") + base +
            QStringLiteral(" answered, but model llama3.2 isn't served there (it serves: llama3.2:3b)"));
}
