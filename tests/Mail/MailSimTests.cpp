#include "Mail/MailProvider.h"
#include "Mail/MailSimConnection.h"
#include "Mail/StandInReader.h"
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

// Each call loads the mailbox again, so a selection or other change made in one test does not
// carry over to the next.
MailSimModel fixtureModel() {
    return MailSimModel(MailSimFixture::load(test::fixture("Mail/mailbox.json")), 77);
}

// The reply text the stand-in's reader builds from the model's answer.
std::string replyTo(MailSimModel& model, MailReading reading) {
    const json answered = model.answer(StandInReader::request(reading)).reply;
    // Keeps two failures apart: a reply with no answer, such as an error, gives "(none)", while an
    // answer that replyOf cannot turn into text gives "(unreadable)". A failed comparison then
    // shows which of the two happened.
    if (!answered.contains("answer")) return "(none)";
    return StandInReader::replyOf(reading, answered.at("answer"))
        .value_or(QStringLiteral("(unreadable)"))
        .toStdString();
}

}  // namespace

TEST(MailSim, FixtureIsReadStrictly) {
    const MailSimFixture fixture = MailSimFixture::load(test::fixture("Mail/mailbox.json"));
    ASSERT_EQ(fixture.accounts.size(), 2u);
    EXPECT_FALSE(fixture.message(*fixture.find(4103)).messageID.has_value());
    // The id is spelled with a plain e followed by the combining accent U+0301. QString compares
    // code units, so this would fail if loading changed the text to the single character é.
    EXPECT_EQ(fixture.message(*fixture.find(4102)).messageID,
              QStringLiteral("re\u0301sume\u0301-4102@contoso.example"));
    // Each of these rejects the whole fixture: an unknown top-level key, a selected row that no
    // message has, an account without an id, text that is not JSON. Contrast the next test, where
    // faults inside one message do not throw.
    const char* refused[] = {
        R"({"accounts": [], "extra": 1})",
        R"({"accounts": [], "selection": [9]})",
        R"({"accounts": [{"name": "A", "mailboxes": []}]})",
        "not json",
        // Numbers and dates that would not fit where they go.
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "generate": 1e300, "messages": []}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "generateFrom": 1e300, "messages": []}]}]})",
        // Job emails need a corpus.
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "generate": 3, "jobEvery": 2, "messages": []}]}]})",
        R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "I", "jobEvery": -1, "messages": []}]}]})",
    };
    for (const char* text : refused) EXPECT_THROW(MailSimFixture::parse(text), std::runtime_error) << text;
}

// A real mailbox holds a few messages no reader can take whole: those are named, one line
// each, and everything else is served.
TEST(MailSim, AMessageThatCannotBeReadOrDatedIsNamedAndTheRestServed) {
    // Year 102 (-58,979,923,200 s), year 9999, past the clock both ways, and a number no date holds.
    const MailSimFixture fixture =
        MailSimFixture::parse(R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [
        {"name": "INBOX", "messages": [
          {"rowID": 1, "messageID": "old@x", "subject": "Year 102", "dateReceived": -58979923200, "dateSent": 1700000000},
          {"rowID": 2, "subject": "Year 9999", "dateReceived": 253402214400, "dateSent": 253402214400},
          {"rowID": 3, "subject": "Fine", "dateReceived": 1700000000},
          {"rowID": 4, "dateSent": -9223372037, "dateReceived": 1e300},
          {"rowID": 5, "subject": 5},
          {"rowID": "6"},
          {"rowID": 3, "subject": "Twice"},
          {"rowID": 7, "dateSent": "yesterday"},
          {"rowID": 8, "colour": "red"}]}]}], "selection": [3, 1]})");
    // Nine entries go in and four come out. Of the two entries with row 3 the first stays, so a
    // duplicate never replaces a message already taken.
    const auto& messages = fixture.accounts[0].mailboxes[0].messages;
    std::vector<qint32> rows;
    for (const MailSimMessage& m : messages) rows.push_back(m.rowID);
    EXPECT_EQ(rows, (std::vector<qint32>{1, 2, 3, 4}));
    // The two dates are judged separately: message 1 loses its dateReceived but keeps its
    // dateSent, and the message itself stays in the mailbox.
    EXPECT_FALSE(messages[0].dateReceived.has_value());
    EXPECT_EQ(messages[0].dateSent, 1700000000.0);
    EXPECT_FALSE(messages[1].dateReceived || messages[1].dateSent);
    EXPECT_EQ(messages[2].dateReceived, 1700000000.0);
    // A signed 64-bit count of nanoseconds reaches about 9,223,372,036 s either side of 1970,
    // which agrees with the years named in the notices. The value -9223372037 lies just beyond
    // that, and 1e300 far beyond it.
    EXPECT_FALSE(messages[3].dateReceived || messages[3].dateSent);
    // The selection keeps the order of the fixture and is not sorted by row. Row 1 can be selected
    // although it lost a date.
    EXPECT_EQ(fixture.selection, (QList<qint32>{3, 1}));
    const QStringList expected{
        R"(message 1 "old@x" "Year 102" in a/INBOX served without a date: its dateReceived lies outside the years 1678 to 2261)",
        R"(message 2 "Year 9999" in a/INBOX served without a date: its dateReceived and dateSent lie outside the years 1678 to 2261)",
        R"(message 4 in a/INBOX served without a date: its dateReceived and dateSent lie outside the years 1678 to 2261)",
        R"(message 5 in a/INBOX left out: a message needs the text "subject")",
        R"(message #6 in a/INBOX left out: a message: a row id must be a whole number from 1 to 2147483647)",
        R"(message 3 "Twice" in a/INBOX left out: the row id 3 is used twice)",
        R"(message 7 in a/INBOX left out: "dateSent" must be seconds since 1970)",
        R"(message 8 in a/INBOX left out: unknown key "colour" in a message)",
    };
    EXPECT_EQ(fixture.notices, expected);
    // The stand-in's own mailbox has nothing to say.
    EXPECT_TRUE(MailSimFixture::load(test::fixture("Mail/mailbox.json")).notices.isEmpty());
}

TEST(MailSim, TheRunningStandInSaysWhichMessagesItCouldNotDateAndServesThem) {
    test::PrivateRuntimeFolder runtime;
    test::TemporaryFolder folder;
    QFile box(folder.file("box.json"));
    ASSERT_TRUE(box.open(QIODevice::WriteOnly));
    box.write(R"({"accounts": [{"id": "a", "name": "A", "mailboxes": [{"name": "INBOX", "messages": [
        {"rowID": 1, "subject": "Year 102", "dateReceived": -58979923200},
        {"rowID": 2, "subject": "Year 9999", "dateReceived": 253402214400},
        {"rowID": 3, "subject": "Fine", "dateReceived": 1700000000}]}]}], "selection": [1]})");
    // Closing writes out what QFile still buffers. Without it the child process could read a
    // cut-off file.
    box.close();
    QProcess serving;
    serving.start(test::mailSimProgram(), {"serve", folder.file("box.json")});
    ASSERT_TRUE(serving.waitForStarted(30000));
    // Waits for a whole line, since a single read may bring only part of it. If 60 seconds pass
    // without output or the process ends, waitForReadyRead returns false, the loop stops and the
    // comparison below fails. Commands are sent only after this line has come.
    while (!serving.canReadLine() && serving.waitForReadyRead(60000)) {
    }
    EXPECT_EQ(serving.readLine(), "vantel-mailsim ready\n");
    const auto state = MailSimCommandLine::run({"vantel-mailsim", "state"});
    EXPECT_EQ(json::parse(state.standardOutput.toStdString()).at("selection"), json({1}));
    EXPECT_EQ(MailSimCommandLine::run({"vantel-mailsim", "select", "2", "3"}).status, 0);
    EXPECT_EQ(MailSimCommandLine::run({"vantel-mailsim", "quit"}).status, 0);
    ASSERT_TRUE(serving.waitForFinished(10000));
    EXPECT_EQ(serving.exitCode(), 0);
    // Read only after the process has finished, so that the notices are complete. The running
    // program puts its own name before each one.
    const QStringList lines =
        QString::fromUtf8(serving.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(
        lines,
        (QStringList{
            R"(vantel-mailsim: message 1 "Year 102" in a/INBOX served without a date: its dateReceived lies outside the years 1678 to 2261)",
            R"(vantel-mailsim: message 2 "Year 9999" in a/INBOX served without a date: its dateReceived lies outside the years 1678 to 2261)"}));
}

TEST(MailSim, GeneratedMailMixesInJobEmailsAndTakesDeliveriesAndDeletions) {
    test::TemporaryFolder folder;
    QFile corpus(folder.file("jobs.jsonl"));
    ASSERT_TRUE(corpus.open(QIODevice::WriteOnly));
    corpus.write(
        R"({"subject":"Interview at Acme","from":"HR <hr@acme.example>","body":"Hi","job":true})"
        "\n"
        R"({"subject":"Weekly digest","from":"News <news@daily.example>","body":"Hello","job":false})"
        "\n");
    corpus.close();
    QFile fixtureFile(folder.file("box.json"));
    ASSERT_TRUE(fixtureFile.open(QIODevice::WriteOnly));
    // The corpus is given by bare file name and lies in the same folder as box.json, so loading
    // looks for it beside the fixture.
    fixtureFile.write(
        R"({"jobCorpus": "jobs.jsonl", "accounts": [{"id": "a", "name": "A", "addresses": ["me@a.example"],
        "mailboxes": [{"name": "INBOX", "generate": 7, "generateFrom": 1800000000, "jobEvery": 3, "messages": []}]}]})");
    fixtureFile.close();
    MailSimFixture fixture = MailSimFixture::load(folder.file("box.json"));
    const auto& messages = fixture.accounts[0].mailboxes[0].messages;
    ASSERT_EQ(messages.size(), 7u);
    QStringList subjects;
    for (const MailSimMessage& m : messages) subjects << m.subject.value_or("");
    // With jobEvery 3, the messages at index 0, 3 and 6 come from the corpus and the others are
    // numbered filler. The corpus has two entries and starts over when used up: Interview, Weekly
    // digest, Interview. Entries are taken in turn whatever their "job" flag says.
    EXPECT_EQ(subjects,
              (QStringList{"Interview at Acme", "Generated message 2", "Generated message 3", "Weekly digest",
                           "Generated message 5", "Generated message 6", "Interview at Acme"}));
    // The first generated message is dated one minute before generateFrom, here 1799999940.
    EXPECT_EQ(messages[0].dateReceived, 1800000000.0 - 60);
    EXPECT_EQ(messages[0].sender, "HR <hr@acme.example>");
    EXPECT_EQ(messages[0].content, "Hi");

    MailSimMessage arriving;
    arriving.subject = "New";
    // The two zeros are the indexes of the account and the mailbox. The new message takes row 8,
    // one above the seven generated ones, and goes to the front. As messages refers to the
    // fixture's own list, it shows the change at once.
    const qint32 row = fixture.deliver(0, 0, arriving);
    EXPECT_EQ(row, 8);
    EXPECT_EQ(messages.front().subject, "New");
    // After the delivery, index 2 holds "Generated message 2". Removing it brings the size from 8
    // back to 7 and moves "Generated message 3" into its place. An unknown row such as 999 returns
    // false and changes nothing.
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
    // Addresses are joined by character 31. The escape ends before the s because s is not a hex
    // digit; an address starting with a letter from a to f would be swallowed by it and would need
    // a split literal.
    EXPECT_NE(aliases.find("sam@okafor.example\x1Fs.okafor@mailbox.example"), std::string::npos) << aliases;
    reading.kind = MailReading::Kind::count;
    reading.accountID = QStringLiteral("C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10");
    EXPECT_EQ(replyTo(model, reading), "2");
    reading.accountID = QStringLiteral("no such account");
    // A reading for an unknown account still gets an answer, the text "X". Bad control commands
    // and unknown operations get an "error" entry instead.
    EXPECT_EQ(replyTo(model, reading), "X");
    EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "select"}, {"rowIDs", {12345}}})
                    .reply.contains("error"));
    EXPECT_TRUE(model.answer({{"op", "nonsense"}}).reply.contains("error"));
}

// Numbers out of range or of the wrong kind are refused as such, never converted.
TEST(MailSim, RequestNumbersOutOfRangeAreRefused) {
    MailSimModel model = fixtureModel();
    // Careless conversion would turn some of these into usable rows: 4101.5 cuts down to 4101, and
    // 4294971397 is 2^32 + 4101, which leaves 4101 in 32 bits. Row 4101 exists, so the wrong
    // message would be selected without an error.
    for (const json& id : {json(1e300), json(4101.5), json(18446744073709551615ull), json(4294971397ll)})
        EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "select"}, {"rowIDs", {id}}})
                        .reply.contains("error"))
            << id.dump();
    // 600001 is refused, so a delay may be no longer than 600000 ms, or ten minutes. The last
    // value is 2^64 - 1, which would become -1 in a signed 64-bit number.
    for (const json& ms : {json(1e300), json(-1), json(600001), json(18446744073709551615ull)})
        EXPECT_TRUE(
            model.answer({{"op", "control"}, {"command", "delay"}, {"ms", ms}}).reply.contains("error"))
            << ms.dump();
    // 4294967297 is 2^32 + 1 and would shrink to 1 in 32 bits.
    EXPECT_TRUE(
        model.answer({{"op", "control"}, {"command", "error"}, {"code", "subj"}, {"number", 4294967297ll}})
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
    struct stat folder{}, socket{};
    ASSERT_EQ(::stat(QFile::encodeName(MailSimConnection::socketFolder()).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(MailSimConnection::socketPath()).constData(), &socket), 0);
    // The mask drops the file type bits that st_mode also carries. Only the owner may enter the
    // folder or use the socket.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);

    EXPECT_EQ(run({"select", "4101", "5201"}).status, 0);
    EXPECT_EQ(run({"error", "mact", "-1728"}).status, 0);
    EXPECT_EQ(run({"delay", "5"}).status, 0);
    EXPECT_EQ(run({"permission", "undetermined"}).status, 0);
    EXPECT_EQ(run({"running", "off"}).status, 0);
    const json state = json::parse(run({"state"}).standardOutput.toStdString());
    EXPECT_EQ(state.at("selection"), json({4101, 5201}));
    // nlohmann turns a braced list of pairs that start with text into an object, so this is
    // {"mact": -1728}, while the row numbers above make an array.
    EXPECT_EQ(state.at("errors"), json({{"mact", -1728}}));
    EXPECT_EQ(state.at("delayMs"), 5);
    EXPECT_EQ(state.at("permission"), "undetermined");
    EXPECT_EQ(state.at("running"), false);
    // Both commands run before the state is read again, so the checks below show their joint
    // effect, not what either one does alone.
    EXPECT_EQ(run({"clear"}).status, 0);
    EXPECT_EQ(run({"reset"}).status, 0);
    const json after = json::parse(run({"state"}).standardOutput.toStdString());
    EXPECT_EQ(after.at("selection"), json::array());
    EXPECT_EQ(after.at("running"), true);
    EXPECT_EQ(after.at("errors"), json::object());

    const auto delivered = run({"deliver", "C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10", "INBOX", "Your interview",
                                "HR <hr@acme.example>", "1800000000"});
    EXPECT_EQ(delivered.status, 0) << delivered.standardError.toStdString();
    // deliver prints the row of the new message with a line end. The commands below use that
    // printed row, so the test does not depend on how rows are numbered.
    const QByteArray row = delivered.standardOutput.trimmed();
    EXPECT_EQ(run({"select", QString::fromLatin1(row)}).status, 0);
    EXPECT_EQ(run({"delete", QString::fromLatin1(row)}).status, 0);
    // Deleting a selected message also takes it out of the selection. Deleting the same row again
    // then fails with status 1.
    EXPECT_EQ(json::parse(run({"state"}).standardOutput.toStdString()).at("selection"), json::array());
    EXPECT_EQ(run({"delete", QString::fromLatin1(row)}).status, 1);
    EXPECT_EQ(run({"deliver", "no such account", "INBOX", "S", "F"}).status, 1);
    // Status 1 means a well-formed command was turned down, as for an unknown row or account.
    // Status 2 means the command line itself is malformed: a row that is not a number, an overlong
    // code, an unknown command or none. An unknown permission word counts as the first kind.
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
