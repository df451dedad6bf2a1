// The mail stand-in as a client: its readings on the socket and how its model answers
// them, in process and through a running stand-in.
#include "Mail/MailProvider.h"
#include "Mail/StandInReader.h"
#include "MailSimModel.h"
#include "MailTestSupport.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const QChar readUS(31);
const QChar readRS(30);

QString line(const QStringList& fields) {
    return QStringLiteral("M1") + readRS + fields.join(readUS);
}

const QStringList message4101{"V20261201093015.4F2A@mail.northwind.example",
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

struct Model {
    MailSimModel model{MailSimFixture::load(test::fixture("Mail/mailbox.json")), 4242};

    json answer(const MailReading& reading) { return model.answer(StandInReader::request(reading)).reply; }
    QString reply(const MailReading& reading) {
        const json answered = answer(reading);
        EXPECT_TRUE(answered.contains("reply")) << answered.dump();
        return QString::fromStdString(answered.value("reply", std::string()));
    }
    void control(const char* command, json fields = json::object()) {
        fields["op"] = "control";
        fields["command"] = command;
        ASSERT_TRUE(model.answer(fields).reply.value("ok", false)) << command;
    }
};

MailReading listed(MessageLocator::Listing where) {
    MailReading reading;
    reading.kind = MailReading::Kind::details;
    reading.at = MessageLocator::listed(std::move(where));
    return reading;
}

}  // namespace

TEST(StandInReader, ReadingsCrossTheSocketUnchanged) {
    using Kind = MailReading::Kind;
    std::vector<MailReading> readings = {MailProvider::reading(false), MailProvider::reading(true)};
    MailReading selected;
    selected.kind = Kind::details;
    selected.messageID = QStringLiteral("a\"b\nc@x");
    readings.push_back(selected);
    readings.push_back(
        listed({QStringLiteral("acc"), true, 3, 1764581415, QStringLiteral("Re: ☕"), std::nullopt}));
    readings.push_back(
        listed({QStringLiteral("acc"), false, 1, std::nullopt, std::nullopt, QStringLiteral("A <a@x>")}));
    for (const Kind kind : {Kind::aliases, Kind::mailboxes}) {
        MailReading reading;
        reading.kind = kind;
        readings.push_back(reading);
    }
    for (const Kind kind : {Kind::count, Kind::fingerprint, Kind::listing}) {
        MailReading reading;
        reading.kind = kind;
        reading.accountID = QStringLiteral("ACC-1");
        reading.sent = kind == Kind::fingerprint;
        readings.push_back(reading);
    }
    for (const MailReading& reading : readings)
        EXPECT_EQ(StandInReader::readingOf(StandInReader::request(reading)), reading)
            << StandInReader::request(reading).dump();

    for (const char* refused :
         {R"({"op": "read"})", R"({"reading": {"kind": "guess"}})", R"({"reading": {"kind": "details"}})",
          R"({"reading": {"kind": "count"}})",
          R"({"reading": {"kind": "details", "at": {"accountID": "a", "position": 0}}})",
          R"({"reading": {"kind": "details", "at": {"accountID": "a", "position": 1e300}}})"})
        EXPECT_EQ(StandInReader::readingOf(json::parse(refused)), std::nullopt) << refused;
}

TEST(StandInReader, SelectionForms) {
    Model mail;
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), "N0");
    mail.control("select", {{"rowIDs", {4101, 4102, 5201}}});
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), "N3");
    mail.control("select", {{"rowIDs", {4101}}});
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), line(message4101));
    QStringList withContent = message4101;
    withContent[10] = "V48";
    EXPECT_EQ(mail.reply(MailProvider::reading(true)), line(withContent));
}

TEST(StandInReader, FailuresPerFieldAndPerReading) {
    Model mail;
    mail.control("select", {{"rowIDs", {4101}}});
    mail.control("error", {{"code", "mact"}, {"number", -1728}});
    mail.control("error", {{"code", "crcp"}, {"number", -1719}});
    QStringList expected = message4101;
    expected[6] = expected[7] = "E-1728";
    expected[8] = "E-1719";
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), line(expected));

    const struct {
        const char* command;
        json fields;
        const char* failure;
    } cases[] = {
        {"permission", {{"state", "refused"}}, "refused"},
        {"permission", {{"state", "undetermined"}}, "refused"},
        {"running", {{"on", false}}, "notRunning"},
    };
    for (const auto& c : cases) {
        mail.control("reset");
        mail.control(c.command, c.fields);
        EXPECT_EQ(mail.answer(MailProvider::reading(false)), json({{"failure", c.failure}})) << c.command;
    }
    mail.control("reset");
    EXPECT_EQ(mail.model.answer({{"op", "read"}, {"reading", {{"kind", "guess"}}}}).reply,
              json({{"failure", "unreadable"}}));
}

TEST(StandInReader, AnswersThroughTheRunningStandIn) {
    test::PrivateRuntimeFolder runtime;
    StandInReader reader;
    // No stand-in: the client is not running.
    EXPECT_EQ(reader.readBlocking(MailProvider::reading(false), 2s),
              RunnerOutcome::clientFailed(MailClientFailure::notRunning));
    EXPECT_FALSE(StandInReader::isRunning());

    test::StandInProcess mail;
    EXPECT_TRUE(StandInReader::isRunning());
    mail.select({4101});
    EXPECT_EQ(test::resultOf(reader.read(MailProvider::reading(false), 4s)),
              RunnerOutcome::output(line(message4101)));
    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(reader.readBlocking(MailProvider::reading(false), 4s),
              RunnerOutcome::clientFailed(MailClientFailure::refused));
    EXPECT_EQ(StandInReader::permission(false), MailAutomationAccess::denied);

    // A reply later than the deadline, or than the reading's own limit, is a time-out.
    mail.control("reset");
    mail.control("delay", {{"ms", 1500}});
    EXPECT_EQ(reader.readBlocking(MailProvider::reading(false), 300ms), RunnerOutcome::timedOut());
    MailReading limited = MailProvider::reading(false);
    limited.clientLimit = 300ms;
    EXPECT_EQ(reader.readBlocking(limited, 10s), RunnerOutcome::timedOut());

    // A reply longer than the reader takes is unreadable.
    mail.control("reset");
    EXPECT_EQ(StandInReader(8).readBlocking(MailProvider::reading(false), 4s),
              RunnerOutcome::clientFailed(MailClientFailure::unreadable));
}
