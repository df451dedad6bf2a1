// The mail stand-in as a client: its readings on the socket and how its model answers
// them, in process and through a running stand-in.
#include "Mail/MailProvider.h"
#include "Mail/StandInAnswers.h"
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

// Writes the expected reply out by hand, so the expectation does not depend on the code that
// builds replies.
QString line(const QStringList& fields) {
    return QStringLiteral("M1") + readRS + fields.join(readUS);
}

// The reply fields for message 4101 of the fixture, in the order of the record. The last one is S
// because the content length is sent only on request; tests copy the list and change single
// entries.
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
    // The reply text the reader builds from the model's answer.
    QString reply(const MailReading& reading) {
        const json answered = answer(reading);
        EXPECT_TRUE(answered.contains("answer")) << answered.dump();
        // When the answer is missing, a null value is passed instead of an exception being thrown,
        // so the test fails with the model's reply in its message.
        const std::optional<QString> text = StandInReader::replyOf(reading, answered.value("answer", json()));
        EXPECT_TRUE(text) << answered.dump();
        return text.value_or(QString());
    }
    // A failed ASSERT leaves only this function and not the calling test, which goes on with the
    // model unchanged.
    void control(const char* command, json fields = json::object()) {
        fields["op"] = "control";
        fields["command"] = command;
        ASSERT_TRUE(model.answer(fields).reply.value("ok", false)) << command;
    }
};

// Makes a details reading for a message named by its place in a listing, as opposed to the one
// selected in the client.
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
    // The quote and the line break would damage the request if the ID were put into the JSON
    // without escaping.
    selected.messageID = QStringLiteral("a\"b\nc@x");
    readings.push_back(selected);
    // The two listed readings are complementary: each optional value is present in one and absent
    // in the other, and the flag takes both values. A field lost on the way makes one of them
    // unequal.
    readings.push_back(
        listed({QStringLiteral("acc"), true, 3, 1764581415, QStringLiteral("Re: ☕"), std::nullopt}));
    readings.push_back(
        listed({QStringLiteral("acc"), false, 1, std::nullopt, std::nullopt, QStringLiteral("A <a@x>")}));
    for (const Kind kind : {Kind::aliases, Kind::mailboxes}) {
        MailReading reading;
        reading.kind = kind;
        readings.push_back(reading);
    }
    // These kinds concern one account and are refused without its ID, as the bare "count" below
    // shows. Only the fingerprint sets `sent`, so both of its values cross.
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

    // Requests that must not become a reading: no reading at all, an unknown kind, and kinds that
    // lack what they need. A position of 0 is refused because positions start at 1, and 1e300
    // because it fits no integer, so it must be refused before any conversion.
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
    // With more than one message selected only the count is sent, without any record.
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), "N3");
    mail.control("select", {{"rowIDs", {4101}}});
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), line(message4101));
    QStringList withContent = message4101;
    // Asking for the content changes this one field from skipped to a length; the other ten stay
    // the same.
    withContent[10] = "V48";
    EXPECT_EQ(mail.reply(MailProvider::reading(true)), line(withContent));
}

TEST(StandInReader, FailuresPerFieldAndPerReading) {
    Model mail;
    mail.control("select", {{"rowIDs", {4101}}});
    // One error can hit several fields: this one takes out both the account ID and the account
    // name, while the next hits only the recipient count. The remaining fields keep their values.
    mail.control("error", {{"code", "mact"}, {"number", -1728}});
    mail.control("error", {{"code", "crcp"}, {"number", -1719}});
    QStringList expected = message4101;
    expected[6] = expected[7] = "E-1728";
    expected[8] = "E-1719";
    EXPECT_EQ(mail.reply(MailProvider::reading(false)), line(expected));

    // These states fail the reading as a whole, so the reply holds a "failure" and no "answer". A
    // permission not yet decided is reported just like a refused one.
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
        // The model keeps its state between cases, so without the reset a refused permission would
        // hide the next failure.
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
    // The same reading through the coroutine form; the other checks use the blocking one. Both
    // must give the same kinds of outcome.
    EXPECT_EQ(test::resultOf(reader.read(MailProvider::reading(false), 4s)),
              RunnerOutcome::output(line(message4101)));
    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(reader.readBlocking(MailProvider::reading(false), 4s),
              RunnerOutcome::clientFailed(MailClientFailure::refused));
    EXPECT_EQ(StandInReader::permission(false), MailAutomationAccess::denied);

    // A reply later than the deadline, or than the reading's own limit, is a time-out.
    mail.control("reset");
    // The delay is longer than both 300 ms limits below but far shorter than the ten-second
    // deadline, so the second check can time out only through the limit of the reading.
    mail.control("delay", {{"ms", 1500}});
    EXPECT_EQ(reader.readBlocking(MailProvider::reading(false), 300ms), RunnerOutcome::timedOut());
    MailReading limited = MailProvider::reading(false);
    // Whichever of the two limits is shorter applies: here the 300 ms of the reading, not the 10 s
    // of the call.
    limited.clientLimit = 300ms;
    EXPECT_EQ(reader.readBlocking(limited, 10s), RunnerOutcome::timedOut());

    // A reply longer than the reader takes is unreadable.
    mail.control("reset");
    // A limit of 8 is less than even the JSON around an answer takes up, so what is selected does
    // not matter here.
    EXPECT_EQ(StandInReader(8).readBlocking(MailProvider::reading(false), 4s),
              RunnerOutcome::clientFailed(MailClientFailure::unreadable));
}

// The reader builds each reply from the stand-in's typed values exactly as MailReply
// builds it from the same values, whichever state a value is in.
TEST(StandInReader, BuildsEachReplyFromTheTypedValues) {
    using Kind = MailReading::Kind;
    using Text = MailReply::Text;
    using Number = MailReply::Number;
    auto reading = [](Kind kind, bool content = false) {
        MailReading r;
        r.kind = kind;
        r.content = content;
        return r;
    };
    const MailReading listedAt =
        listed({QStringLiteral("acc"), false, 2, std::nullopt, std::nullopt, std::nullopt});
    // Mixes the three states, value, empty and unavailable, over texts and numbers. The mailbox
    // name holds a unit separator, which would split the field in two if the reader did not escape
    // it.
    const MailReply::Message message{Text::value(QStringLiteral("id@x")),
                                     Text::empty(),
                                     Text::unavailable(-1728),
                                     Number::value(1764581415),
                                     Number::unavailable(-1700),
                                     Text::value(QStringLiteral("IN\x1f")),
                                     Text::value(QStringLiteral("acc")),
                                     Text::value(QStringLiteral("Work")),
                                     Number::empty(),
                                     Number::value(7),
                                     Number::value(48)};
    // Here the content length is absent, as when it was not asked for, and not merely empty. The
    // answer must then leave it out, and the reply marks it as skipped.
    MailReply::Message withoutContent = message;
    withoutContent.contentLength.reset();
    // The body is five characters over the limit, so the two ways of building the reply must also
    // agree on how they treat one that is too long.
    const MailReply::Details details{Text::value(QString(MailReply::bodyLimit + 5, u'b')),
                                     Text::unavailable(-1728),
                                     Text::value(QStringLiteral("a@x,b@x")),
                                     Text::value(QStringLiteral("me@x")),
                                     Text::empty(),
                                     Text::value(QStringLiteral("listed@x"))};
    MailReply::Details atSelection = details;
    atSelection.messageID.reset();
    // The second account has no addresses and must still appear in the reply.
    const QList<MailReply::AccountAddresses> accounts{{QStringLiteral("a"), {QStringLiteral("x@a")}},
                                                      {QStringLiteral("b"), {}}};
    const QList<MailReply::Mailbox> mailboxes{
        {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("Sent"), true},
        {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("In"), false}};
    // A row may lack its date, subject and sender altogether. It has to keep its place, since
    // messages are named by their position in the listing.
    const QList<MailReply::Row> rows{{1764581415, QStringLiteral("Re: \u2615"), QStringLiteral("A <a@x>")},
                                     {std::nullopt, std::nullopt, std::nullopt}};

    // The expected text comes from MailReply itself, so the table proves that both ways agree, not
    // what the text looks like. One folder answer serves two kinds: count uses only the 3,
    // fingerprint the 99 too. An empty folder, with count 0 and no newest value, must stay
    // distinct from a folder that was not found.
    const struct {
        MailReading reading;
        json answer;
        QString expected;
    } cases[] = {
        {reading(Kind::selection), StandInAnswers::selection({0, std::nullopt}), MailReply::selected(0)},
        {reading(Kind::selection), StandInAnswers::selection({4, std::nullopt}), MailReply::selected(4)},
        {reading(Kind::selection, true), StandInAnswers::selection({1, message}),
         MailReply::selected(message)},
        {reading(Kind::selection), StandInAnswers::selection({1, withoutContent}),
         MailReply::selected(withoutContent)},
        {listedAt, StandInAnswers::details(details), MailReply::details(details)},
        // At the selection the Message-ID the stand-in sends is not part of the reply.
        {reading(Kind::details), StandInAnswers::details(details), MailReply::details(atSelection)},
        {listedAt, StandInAnswers::details(std::nullopt), MailReply::notFound()},
        {reading(Kind::aliases), StandInAnswers::aliases(accounts), MailReply::aliases(accounts)},
        {reading(Kind::mailboxes), StandInAnswers::mailboxes(mailboxes), MailReply::mailboxes(mailboxes)},
        {reading(Kind::count), StandInAnswers::folder(StandInAnswers::Folder{3, 99}), MailReply::count(3)},
        {reading(Kind::fingerprint), StandInAnswers::folder(StandInAnswers::Folder{3, 99}),
         MailReply::fingerprint(3, 99)},
        {reading(Kind::fingerprint), StandInAnswers::folder(StandInAnswers::Folder{0, std::nullopt}),
         MailReply::fingerprint(0, std::nullopt)},
        {reading(Kind::count), StandInAnswers::folder(std::nullopt), MailReply::notFound()},
        {reading(Kind::listing), StandInAnswers::listing(StandInAnswers::Listing{false, rows}),
         MailReply::listing(rows)},
        {reading(Kind::listing), StandInAnswers::listing(StandInAnswers::Listing{true, {}}),
         MailReply::changed()},
        {reading(Kind::listing), StandInAnswers::listing(std::nullopt), MailReply::notFound()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandInReader::replyOf(c.reading, c.answer), c.expected) << c.answer.dump();
}

// An answer of another form is unreadable, never a reply built from part of it.
TEST(StandInReader, AnAnswerOfAnotherFormIsUnreadable) {
    using Kind = MailReading::Kind;
    // A valid message with only its ID filled in. The cases below each change one thing in a copy
    // of it, so a refusal can be put down to that change.
    const json message =
        StandInAnswers::selection({1, MailReply::Message{MailReply::Text::value(QStringLiteral("id@x")),
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         {},
                                                         std::nullopt}})["message"];
    // Gives a whole selection answer with one key of the message replaced, added or removed.
    auto changed = [&](const char* key, json value) {
        json m = message;
        // A discarded value is the sign to remove the key. Null would not do for that, because it
        // is a value an answer can really hold.
        if (value.is_discarded())
            m.erase(key);
        else
            m[key] = std::move(value);
        return json{{"count", 1}, {"message", m}};
    };
    const MailReading listedAt =
        listed({QStringLiteral("acc"), false, 2, std::nullopt, std::nullopt, std::nullopt});
    json details = StandInAnswers::details(MailReply::Details{});

    // Each case breaks a single rule. The count must agree with the message: 1 needs one, 2 must
    // not have one. Keys must be neither missing nor unknown, and types must match exactly, so 0
    // does not pass for false or "7" for 7. The error 4294967296 is 2^32, which would become 0 if
    // it were cut to 32 bits. A listing row needs all three entries and a whole number for its
    // date, and a changed listing carries no rows.
    const struct {
        Kind kind;
        json answer;
    } cases[] = {
        {Kind::selection, "N0"},  // a reply text, as the stand-in once sent
        {Kind::selection, {{"count", 1}}},
        {Kind::selection, {{"count", 2}, {"message", message}}},
        {Kind::selection, {{"count", -1}}},
        {Kind::selection, {{"count", 0.5}}},
        {Kind::selection, {{"count", 0}, {"more", true}}},
        {Kind::selection, changed("subject", true)},
        {Kind::selection, changed("rowID", "7")},
        {Kind::selection, changed("rowID", {{"error", "-1728"}})},
        {Kind::selection, changed("rowID", {{"error", 4294967296LL}})},
        {Kind::selection, changed("sender", json(json::value_t::discarded))},
        {Kind::selection, changed("contentLength", 3)},  // content was not asked for
        {Kind::selection, changed("colour", "red")},
        {Kind::details, {{"found", "yes"}}},
        {Kind::details, {{"found", false}, {"body", "b"}}},
        {Kind::details, json{{"found", true}}},
        {Kind::aliases, {{"accounts", {{{"id", 1}, {"addresses", json::array()}}}}}},
        {Kind::aliases, {{"accounts", {{{"id", "a"}, {"addresses", {1}}}}}}},
        {Kind::mailboxes,
         {{"mailboxes", {{{"accountID", "a"}, {"accountName", "A"}, {"name", "In"}, {"sent", 0}}}}}},
        {Kind::count, {{"found", true}, {"count", -2}, {"newest", nullptr}}},
        {Kind::fingerprint, {{"found", true}, {"count", 2}}},
        {Kind::listing, {{"found", true}}},
        {Kind::listing, {{"found", true}, {"changed", false}, {"rows", {{1, "s"}}}}},
        {Kind::listing, {{"found", true}, {"changed", false}, {"rows", {{1.5, "s", "a"}}}}},
        {Kind::listing, {{"found", true}, {"changed", true}, {"rows", json::array()}}},
    };
    for (const auto& c : cases) {
        // A reading made here does not ask for content, which is why the otherwise sound
        // contentLength of 3 is refused above.
        MailReading reading;
        reading.kind = c.kind;
        EXPECT_EQ(StandInReader::replyOf(reading, c.answer), std::nullopt) << c.answer.dump();
    }
    // The reverse case: the content was asked for, but the message has no length. The new sender
    // is itself valid, so the missing length alone causes the refusal.
    MailReading withContent = MailProvider::reading(true);
    EXPECT_EQ(StandInReader::replyOf(withContent, changed("sender", "s")),
              std::nullopt);  // no content length
    // The answer is complete apart from this key. At the selection the reply leaves the Message-ID
    // out, but for a listed message the caller needs it to know which message was read.
    details.erase("messageID");
    EXPECT_EQ(StandInReader::replyOf(listedAt, details),
              std::nullopt);  // a listed message names its Message-ID
}
