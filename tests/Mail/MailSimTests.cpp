#include "Mail/MailProvider.h"
#include "Mail/StandInReader.h"
#include "Mail/MailSimConnection.h"
#include "MailSimCommandLine.h"
#include "MailSimFixture.h"
#include "MailSimModel.h"
#include "StandInProcess.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantel;
using nlohmann::json;

namespace {

MailSimModel fixtureModel() {
    return MailSimModel(MailSimFixture::load(test::fixture("Mail/mailbox.json")), 77);
}

std::string replyTo(MailSimModel& model, MailReading reading) {
    return model.answer(StandInReader::request(reading)).reply.value("reply", std::string("(none)"));
}

}  // namespace

TEST(MailSim, FixtureIsReadStrictly) {
    const MailSimFixture fixture = MailSimFixture::load(test::fixture("Mail/mailbox.json"));
    ASSERT_EQ(fixture.accounts.size(), 2u);
    EXPECT_FALSE(fixture.message(*fixture.find(4103)).messageID.has_value());
    EXPECT_EQ(fixture.message(*fixture.find(4102)).messageID,
              QStringLiteral("re\u0301sume\u0301-4102@contoso.example"));
    const char* refused[] = {
        R"({"accounts": [], "extra": 1})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 1}, {"rowID": 1}]}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": "1"}]}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 1, "subject": 5}]}]}]})",
        R"({"accounts": [], "selection": [9]})",
        R"({"accounts": [{"name": "A", "mailboxes": []}]})",
        "not json",
        // Numbers and dates that would not fit where they go.
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 1e300}]}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 18446744073709551615}]}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "generate": 1e300, "messages": []}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 1, "dateReceived": 1e300}]}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 1, "dateSent": 9223372037}]}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "messages": [{"rowID": 1, "dateSent": -9223372037}]}]}]})",
        // Job emails need a corpus.
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "generate": 3, "jobEvery": 2, "messages": []}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "jobEvery": -1, "messages": []}]}]})",
    };
    for (const char* text : refused) EXPECT_THROW(MailSimFixture::parse(text), std::runtime_error) << text;
}

TEST(MailSim, GeneratedMailMixesInJobEmailsAndTakesDeliveriesAndDeletions) {
    test::TemporaryFolder folder;
    QFile corpus(folder.file("jobs.jsonl"));
    ASSERT_TRUE(corpus.open(QIODevice::WriteOnly));
    corpus.write(R"({"subject":"Interview at Acme","from":"HR <hr@acme.example>","body":"Hi","job":true})" "\n"
                 R"({"subject":"Weekly digest","from":"News <news@daily.example>","body":"Hello","job":false})" "\n");
    corpus.close();
    QFile fixtureFile(folder.file("box.json"));
    ASSERT_TRUE(fixtureFile.open(QIODevice::WriteOnly));
    fixtureFile.write(R"({"jobCorpus": "jobs.jsonl", "accounts": [{"id": "a", "name": "A", "addresses": ["me@a.example"],
        "mailboxes": [{"name": "INBOX", "generate": 7, "generateFrom": 1800000000, "jobEvery": 3, "messages": []}]}]})");
    fixtureFile.close();
    MailSimFixture fixture = MailSimFixture::load(folder.file("box.json"));
    const auto& messages = fixture.accounts[0].mailboxes[0].messages;
    ASSERT_EQ(messages.size(), 7u);
    QStringList subjects;
    for (const MailSimMessage& m : messages) subjects << m.subject.value_or("");
    EXPECT_EQ(subjects, (QStringList{"Interview at Acme", "Generated message 2", "Generated message 3", "Weekly digest",
                                     "Generated message 5", "Generated message 6", "Interview at Acme"}));
    EXPECT_EQ(messages[0].dateReceived, 1800000000.0 - 60);
    EXPECT_EQ(messages[0].sender, "HR <hr@acme.example>");
    EXPECT_EQ(messages[0].content, "Hi");

    MailSimMessage arriving;
    arriving.subject = "New";
    const qint32 row = fixture.deliver(0, 0, arriving);
    EXPECT_EQ(row, 8);
    EXPECT_EQ(messages.front().subject, "New");
    EXPECT_TRUE(fixture.remove(messages[2].rowID));
    EXPECT_FALSE(fixture.remove(999));
    EXPECT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages[2].subject, "Generated message 3");
}

TEST(MailSim, AnswersTheAccountAndMailboxReadings) {
    MailSimModel model = fixtureModel();
    MailReading reading;
    reading.kind = MailReading::Kind::aliases;
    const std::string aliases = replyTo(model, reading);
    EXPECT_NE(aliases.find("sam@okafor.example\x1Fs.okafor@mailbox.example"), std::string::npos) << aliases;
    reading.kind = MailReading::Kind::count;
    reading.accountID = QStringLiteral("C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10");
    EXPECT_EQ(replyTo(model, reading), "2");
    reading.accountID = QStringLiteral("no such account");
    EXPECT_EQ(replyTo(model, reading), "X");
    EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "select"}, {"rowIDs", {12345}}})
                    .reply.contains("error"));
    EXPECT_TRUE(model.answer({{"op", "nonsense"}}).reply.contains("error"));
}

// Numbers out of range or of the wrong kind are refused as such, never converted.
TEST(MailSim, RequestNumbersOutOfRangeAreRefused) {
    MailSimModel model = fixtureModel();
    for (const json& id : {json(1e300), json(4101.5), json(18446744073709551615ull), json(4294971397ll)})
        EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "select"}, {"rowIDs", {id}}}).reply.contains("error"))
            << id.dump();
    for (const json& ms : {json(1e300), json(-1), json(600001), json(18446744073709551615ull)})
        EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "delay"}, {"ms", ms}}).reply.contains("error"))
            << ms.dump();
    EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "error"}, {"code", "subj"}, {"number", 4294967297ll}})
                    .reply.contains("error"));
}

TEST(MailSim, CommandLineControlsTheRunningStandIn) {
    test::PrivateRuntimeFolder runtime;
    const auto run = [](QStringList arguments) {
        arguments.prepend("vantel-mailsim");
        return MailSimCommandLine::run(arguments);
    };
    EXPECT_EQ(run({"select", "4101"}).status, 1);  // nobody answers yet
    test::StandInProcess mail;
    struct stat folder {
    }, socket{};
    ASSERT_EQ(::stat(QFile::encodeName(MailSimConnection::socketFolder()).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(MailSimConnection::socketPath()).constData(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);

    EXPECT_EQ(run({"select", "4101", "5201"}).status, 0);
    EXPECT_EQ(run({"error", "mact", "-1728"}).status, 0);
    EXPECT_EQ(run({"delay", "5"}).status, 0);
    EXPECT_EQ(run({"permission", "undetermined"}).status, 0);
    EXPECT_EQ(run({"running", "off"}).status, 0);
    const json state = json::parse(run({"state"}).standardOutput.toStdString());
    EXPECT_EQ(state.at("selection"), json({4101, 5201}));
    EXPECT_EQ(state.at("errors"), json({{"mact", -1728}}));
    EXPECT_EQ(state.at("delayMs"), 5);
    EXPECT_EQ(state.at("permission"), "undetermined");
    EXPECT_EQ(state.at("running"), false);
    EXPECT_EQ(run({"clear"}).status, 0);
    EXPECT_EQ(run({"reset"}).status, 0);
    const json after = json::parse(run({"state"}).standardOutput.toStdString());
    EXPECT_EQ(after.at("selection"), json::array());
    EXPECT_EQ(after.at("running"), true);
    EXPECT_EQ(after.at("errors"), json::object());

    const auto delivered = run({"deliver", "C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10", "INBOX", "Your interview", "HR <hr@acme.example>", "1800000000"});
    EXPECT_EQ(delivered.status, 0) << delivered.standardError.toStdString();
    const QByteArray row = delivered.standardOutput.trimmed();
    EXPECT_EQ(run({"select", QString::fromLatin1(row)}).status, 0);
    EXPECT_EQ(run({"delete", QString::fromLatin1(row)}).status, 0);
    EXPECT_EQ(json::parse(run({"state"}).standardOutput.toStdString()).at("selection"), json::array());
    EXPECT_EQ(run({"delete", QString::fromLatin1(row)}).status, 1);
    EXPECT_EQ(run({"deliver", "no such account", "INBOX", "S", "F"}).status, 1);
    EXPECT_EQ(run({"select", "99999"}).status, 1);
    EXPECT_EQ(run({"select", "abc"}).status, 2);
    EXPECT_EQ(run({"permission", "maybe"}).status, 1);
    EXPECT_EQ(run({"error", "toolong", "-1"}).status, 2);
    EXPECT_EQ(run({"frobnicate"}).status, 2);
    EXPECT_EQ(run({}).status, 2);

    // A second stand-in refuses to take over the socket of a live one.
    QProcess second;
    second.start(test::mailSimProgram(), {"serve", test::fixture("Mail/mailbox.json")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("already answers"));
    EXPECT_EQ(run({"quit"}).status, 0);
}
