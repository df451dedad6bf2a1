#include "Mail/MailProvider.h"
#include "Mail/MailSimConnection.h"
#include "Mail/PIDAppleEvent.h"
#include "Mail/ProcessScriptRunner.h"
#include "MailSimModel.h"
#include "StandInProcess.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Byte 31 separates the fields, and byte 30 separates them from the leading M1.
const QByteArray usBytes(1, 31);
const QByteArray rsBytes(1, 30);

// Adds the final newline that the helper prints. The process tests cut it off again with
// chopped(1), because the runner's text comes without it.
QByteArray line(const QList<QByteArray>& fields) {
    return "M1" + rsBytes + fields.join(usBytes) + "\n";
}

// The tests below change fields by index: 6 and 7 are the two account fields, 8 is the number of
// recipients (the to and cc counts added up), 9 the row id and 10 the content length. The last is
// S here because the plain request doesn't ask for content.
const QList<QByteArray> message4101{"V20261201093015.4F2A@mail.northwind.example",
                                    "VInterview schedule for next week",
                                    "VAna Lima <ana.lima@northwind.example>",
                                    "V1764581415",
                                    "V1764581400",
                                    "VINBOX",
                                    "VC1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10",
                                    "VWork",
                                    "V2",
                                    "V4101",
                                    "S"};

// The stand-in's model behind the automation seam, in-process: each event's delay
// moves a manual clock instead of waiting.
class ModelAutomation final : public MailAutomation {
public:
    // A fresh model is loaded for each object, so selections, errors and delays set by one test
    // don't reach the next.
    ModelAutomation() : model(MailSimFixture::load(test::fixture("Mail/mailbox.json")), 4242) {}

    // A null pid in the reply means that no such program runs; the helper then answers with -600.
    std::optional<qint32> runningPID(const QString& bundleID) override {
        const auto reply = model.answer({{"op", "running"}, {"bundleID", bundleID.toStdString()}}).reply;
        if (reply.at("pid").is_null()) return std::nullopt;
        return reply.at("pid").get<qint32>();
    }
    // The event is counted before the model answers, so events also includes those that time out.
    // The tests use that count to prove which events were sent at all.
    AutomationReply send(qint32 pid, const AppleEvent& event, std::chrono::milliseconds timeout) override {
        ++events;
        nlohmann::json parameters = nlohmann::json::object();
        for (const auto& [key, value] : event.parameters) parameters[key.toStdString()] = value.json();
        const auto answer = model.answer({{"op", "event"},
                                          {"pid", pid},
                                          {"class", event.eventClass.toStdString()},
                                          {"id", event.eventID.toStdString()},
                                          {"params", parameters}});
        // A caller would have waited for the timeout and no longer, so the clock moves by the
        // timeout and not by the full delay. A delay equal to the timeout still gets its answer.
        if (answer.delay > timeout) {
            clock.advance(timeout);
            throw AutomationFailure(-1712);
        }
        clock.advance(answer.delay);
        AutomationReply reply;
        for (const auto& [key, value] : answer.reply.at("params").items())
            reply[QString::fromStdString(key)] = EventDescriptor(value);
        return reply;
    }
    // A failing ASSERT_TRUE marks the test as failed but returns only from this helper; the
    // calling test goes on.
    void control(const char* command, nlohmann::json fields = nlohmann::json::object()) {
        fields["op"] = "control";
        fields["command"] = command;
        ASSERT_TRUE(model.answer(fields).reply.value("ok", false));
    }

    MailSimModel model;
    ManualClock clock;
    int events = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    QByteArray input = "selection";
    // Declared last because it refers to the members above it. input is read through this at the
    // time of the run, so a test can change the request between two runs on the same object.
    PIDAppleEvent::Environment environment{*this, clock, [this] { return input; },
                                           [this](std::chrono::milliseconds ms) { sleeps.push_back(ms); }};
};

// A good result: exit code 0, the output, no error text and no error number.
PIDAppleEvent::Result ok(const QByteArray& output) {
    return {0, output, {}, std::nullopt};
}

// The first two arguments are the program name and the mode flag; a test adds what follows them.
QStringList helperArguments(std::initializer_list<const char*> more = {}) {
    QStringList arguments{"vantel", "--mail-helper"};
    for (const char* argument : more) arguments << argument;
    return arguments;
}

}  // namespace

TEST(MailHelper, SelectionForms) {
    ModelAutomation mail;
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), ok("N0\n"));
    mail.control("select", {{"rowIDs", {4101, 4102, 5201}}});
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), ok("N3\n"));
    mail.control("select", {{"rowIDs", {4101}}});
    // The earlier runs have already sent events, so the difference is checked and not the total.
    const int before = mail.events;
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), ok(line(message4101)));
    EXPECT_EQ(mail.events - before, 12);  // selection, two counts, row id and eight headers

    QList<QByteArray> withContent = message4101;
    withContent[10] = "V48";
    // The request is split at white space, spaces and tabs alike, and content has to match as a
    // whole word. That is why "contents" further down gives the plain record with S.
    mail.input = "  selection\tcontent ";
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), ok(line(withContent)));
    mail.input = "selection contents";
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), ok(line(message4101)));
}

TEST(MailHelper, FailuresPerFieldAndPerRequest) {
    ModelAutomation mail;
    mail.control("select", {{"rowIDs", {4101}}});
    // The first error hits both account fields, 6 and 7; the second hits the recipient count,
    // field 8. The other fields keep their values and the exit code stays 0.
    mail.control("error", {{"code", "mact"}, {"number", -1728}});
    mail.control("error", {{"code", "trcp"}, {"number", -1719}});
    QList<QByteArray> expected = message4101;
    expected[6] = expected[7] = "E-1728";
    expected[8] = "E-1719";
    const int before = mail.events;
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), ok(line(expected)));
    EXPECT_EQ(mail.events - before, 11);  // the cc count is skipped after the to count failed

    // A refusal concerns the request as a whole, so there is no record: exit code 1, empty output,
    // and the number both in the error text and in the result.
    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment),
              (PIDAppleEvent::Result{1, {}, "tobrenz-helper error (-1743)\n", -1743}));
    mail.control("running", {{"on", false}});
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), PIDAppleEvent::fail(-600));
}

TEST(MailHelper, SpentBudgetFailsTheRemainingEventsButStillAnswers) {
    ModelAutomation mail;
    mail.control("select", {{"rowIDs", {4101}}});
    mail.control("delay", {{"ms", 900}});
    // Events at 0.9 s each: the selection, two counts and the row id fit in 3.5 s; the
    // rest fail with -1712 at once.
    QList<QByteArray> expected(11, "E-1712");
    // Three events take 2.7 s: the selection and the to and cc counts, which give V2. The fourth
    // has 0.8 s left, less than its 0.9 s, and times out. After that no event is sent, so the
    // count stays at 4, and S remains because content wasn't asked for.
    expected[8] = "V2";
    expected[9] = "E-1712";
    expected[10] = "S";
    const PIDAppleEvent::Result result = PIDAppleEvent::run(helperArguments(), mail.environment);
    EXPECT_EQ(result, ok(line(expected)));
    EXPECT_EQ(mail.events, 4);

    // At 2.5 s an event the request fails as a whole, unlike the run above, which still gave a
    // record with errors in its fields.
    mail.control("delay", {{"ms", 2500}});
    EXPECT_EQ(PIDAppleEvent::run(helperArguments(), mail.environment), PIDAppleEvent::fail(-1712));
}

TEST(MailHelper, PingForm) {
    ModelAutomation mail;
    // The delay goes through the environment's sleep function, so the test sees 250 ms in sleeps
    // without waiting for it.
    EXPECT_EQ(PIDAppleEvent::run(helperArguments({"--ping", "com.apple.mail", "--delay-ms", "250"}),
                                 mail.environment),
              ok("Mail\n"));
    EXPECT_EQ(mail.sleeps, std::vector<std::chrono::milliseconds>{250ms});
    // "soon" isn't a number, so there is no sleep and sleeps keeps its single entry. The options
    // may come in either order.
    EXPECT_EQ(PIDAppleEvent::run(helperArguments({"--delay-ms", "soon", "--ping", "com.apple.mail"}),
                                 mail.environment),
              ok("Mail\n"));
    EXPECT_EQ(mail.sleeps.size(), 1u);
    EXPECT_EQ(PIDAppleEvent::run(helperArguments({"--ping", "org.example.other"}), mail.environment),
              PIDAppleEvent::fail(-600));
    // "--ping" as the last argument falls back to the selection form.
    EXPECT_EQ(PIDAppleEvent::run(helperArguments({"--ping"}), mail.environment), ok("N0\n"));
}

// runtime is made before the test body and removed after it, so it outlives the StandInProcess
// that a test creates inside.
class MailHelperProcess : public ::testing::Test {
protected:
    // Runs the built program with the request as its input and blocks until the outcome is there.
    RunnerOutcome helper(const QString& request) {
        ProcessScriptRunner runner(test::vantelProgram(), {QStringLiteral("--mail-helper")});
        return QCoro::waitFor(runner.run(request, 10s));
    }
    test::PrivateRuntimeFolder runtime;
};

TEST_F(MailHelperProcess, GoldenLinesFromTheStandIn) {
    test::StandInProcess mail;
    EXPECT_EQ(helper("selection"), RunnerOutcome::output("N0"));
    mail.select({4101});
    EXPECT_EQ(helper("selection"), RunnerOutcome::output(QString::fromUtf8(line(message4101)).chopped(1)));

    mail.select({4102});
    // The message id holds a plain e followed by a combining accent, while the subject uses the
    // composed letter; both have to arrive byte for byte. The subject literal is split before
    // "cnica" because c is a hex digit and would be taken into the escape in front of it.
    const QByteArray accented =
        line({"Vre\xCC\x81sume\xCC\x81-4102@contoso.example",
              "VCandidatura: pr\xC3\xB3xima etapa \xE2\x80\x94 entrevista t\xC3\xA9"
              "cnica",
              "VJos\xC3\xA9 \xC3\x81lvarez <jose.alvarez@contoso.example>", "V1764668100", "V1764668042",
              "VINBOX", "VC1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10", "VWork", "V2", "V4102", "V14"});
    EXPECT_EQ(helper("selection content"), RunnerOutcome::output(QString::fromUtf8(accented).chopped(1)));

    mail.select({5201});
    mail.control("error", {{"code", "mact"}, {"number", -1728}});
    // The subject contains a percent sign and both separators. They are written as %25, %1F and
    // %1E, so that splitting the line can't cut the field in two.
    const QByteArray escaped =
        line({"V<deal-5201@shop.example>", "V50%25 off%1Ftoday%1Eonly", "VShop <offers@shop.example>",
              "V1764838800", "V1764838790", "VINBOX", "E-1728", "E-1728", "V3", "V5201", "S"});
    EXPECT_EQ(helper("selection"), RunnerOutcome::output(QString::fromUtf8(escaped).chopped(1)));

    mail.select({4103});
    mail.control("reset");
    // reset has cleared the account error set above but kept the selection. This message has no
    // id, which gives an empty value, a bare V, and not an error.
    const RunnerOutcome noMessageID = helper("selection");
    EXPECT_TRUE(noMessageID.text.startsWith(QStringLiteral("M1\x1EV\x1FVYour weekly digest\x1F")))
        << noMessageID.text.toStdString();

    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(helper("selection"), RunnerOutcome::scriptError(-1743));
}

TEST_F(MailHelperProcess, StandInDownMeansMailNotRunning) {
    QProcess process;
    process.start(test::vantelProgram(), {QStringLiteral("--mail-helper")});
    process.write("selection");
    // Closing the channel marks the end of the request.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardOutput(), "");
    EXPECT_EQ(process.readAllStandardError(), "tobrenz-helper error (-600)\n");
    // The runner turns the number in the error text into a script error.
    EXPECT_EQ(helper("selection"), RunnerOutcome::scriptError(-600));
}

TEST_F(MailHelperProcess, ScriptModeOfTheStandInAnswersOurScripts) {
    test::StandInProcess mail;
    mail.select({4101});
    ProcessScriptRunner script(test::mailSimProgram(), {QStringLiteral("--script")});
    EXPECT_EQ(QCoro::waitFor(script.run(MailProvider::script(false), 10s)),
              RunnerOutcome::output(QString::fromUtf8(line(message4101)).chopped(1)));
    QList<QByteArray> withContent = message4101;
    withContent[10] = "V48";
    EXPECT_EQ(QCoro::waitFor(script.run(MailProvider::script(true), 10s)),
              RunnerOutcome::output(QString::fromUtf8(line(withContent)).chopped(1)));
    // A script that isn't one of the provider's own is turned down with -2740.
    EXPECT_EQ(QCoro::waitFor(script.run(QStringLiteral("tell application \"Finder\" to quit"), 10s)),
              RunnerOutcome::scriptError(-2740));
    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(QCoro::waitFor(script.run(MailProvider::script(false), 10s)),
              RunnerOutcome::scriptError(-1743));
    mail.stop();
    EXPECT_EQ(QCoro::waitFor(script.run(MailProvider::script(false), 10s)), RunnerOutcome::scriptError(-600));
}
