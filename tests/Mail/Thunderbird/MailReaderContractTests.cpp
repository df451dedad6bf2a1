// The contract of the Linux mail readers: Thunderbird's reader (over a fake add-on) and
// the stand-in's (over a stand-in serving in this process) hold the same mailbox, are
// asked the same readings and give the same reply texts, the ones written out below.
#include "FakeAddOn.h"
#include "MailTestSupport.h"
#include "StandInProcess.h"

#include "Mail/MailProvider.h"
#include "Mail/StandInReader.h"
#include "Mail/Thunderbird/ThunderbirdReader.h"
#include "MailSimModel.h"
#include "MailSimServer.h"

#include <gtest/gtest.h>

using namespace vantel;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// One account, its inbox (newest first) and its sent mailbox. Thunderbird tells one date
// a message: the messages here were received when they were sent.
const char* const mailbox = R"({"accounts": [{
  "id": "account1", "name": "Local % Folders", "addresses": ["sam@northwind.example", "Sam@Work.Example"],
  "mailboxes": [
    {"name": "Inbox", "kind": "inbox", "messages": [
      {"rowID": 9, "messageID": "offer-9@contoso.example", "subject": "Offer: 100% \u001f yours",
       "sender": "José <jose@contoso.example>", "dateReceived": 1764668042, "dateSent": 1764668042,
       "to": ["sam@northwind.example"], "cc": ["hr@contoso.example"],
       "content": "We are glad.", "headers": "in-reply-to: <interview-7@northwind.example>\n"},
      {"rowID": 7, "messageID": "interview-7@northwind.example", "subject": "Interview schedule",
       "sender": "Ana Lima <ana.lima@northwind.example>", "dateReceived": 1764581400, "dateSent": 1764581400,
       "to": ["sam@northwind.example"], "cc": [], "content": "Tuesday at 10:00?", "headers": "x: y\n"}]},
    {"name": "Sent", "kind": "sent", "messages": [
      {"rowID": 3, "messageID": "reply-3@northwind.example", "subject": "Re: Interview schedule",
       "sender": "Sam <sam@northwind.example>", "dateReceived": 1764590000, "dateSent": 1764590000,
       "to": ["ana.lima@northwind.example"], "cc": [], "content": "Yes.", "headers": "x: z\n"}]}]}]})";

// The same mailbox as our add-on answers for it.
struct AddOn {
    MailSimFixture fixture = MailSimFixture::parse(mailbox);
    QList<qint32> selected;

    // Relies on the order in the mailbox text: the inbox first, then the sent mailbox.
    const MailSimMailbox& box(bool sent) const { return fixture.accounts[0].mailboxes[sent ? 1 : 0]; }
    // The mailbox text holds seconds and the add-on speaks in milliseconds, so 1764668042 goes out
    // as 1764668042000. `recipients` is a number here: the offer has one "to" and one "cc", giving
    // 2. Message-ID, subject, sender and date are dereferenced unchecked, so each message in the
    // mailbox text must have them.
    json message(const MailSimMessage& m, bool sent) const {
        const MailSimAccount& account = fixture.accounts[0];
        return {{"id", m.rowID},
                {"headerMessageId", m.messageID->toStdString()},
                {"subject", m.subject->toStdString()},
                {"author", m.sender->toStdString()},
                {"date", static_cast<qint64>(*m.dateReceived) * 1000},
                {"folder", box(sent).name.toStdString()},
                {"accountId", account.id.toStdString()},
                {"accountName", account.name.toStdString()},
                {"recipients", m.to.size() + m.cc.size()}};
    }
    // Here `recipients` is the list of addresses, "to" before "cc", while the nested message still
    // carries their number. `own` holds the account's addresses in the order and letter case of
    // the mailbox text, as the expected replies do.
    json details(const MailSimMessage& m, bool sent) const {
        json own = json::array();
        for (const QString& address : fixture.accounts[0].addresses) own.push_back(address.toStdString());
        json recipients = json::array();
        for (const QString& address : m.to + m.cc) recipients.push_back(address.toStdString());
        return {{"found", true},
                {"message", message(m, sent)},
                {"body", m.content->toStdString()},
                {"headers", m.headers->toStdString()},
                {"recipients", recipients},
                {"own", own}};
    }

    // Picks the answer by `op`. A mailbox or message that is not there is still answered, with
    // `found` false; only an unknown `op` gets no answer at all.
    std::optional<json> answer(const json& question) const {
        const std::string op = question.value("op", "");
        const MailSimAccount& account = fixture.accounts[0];
        if (op == "selection") {
            // With none or several selected, the count is the whole answer; the message is added
            // only when there is exactly one.
            json result{{"count", selected.size()}};
            if (selected.size() == 1)
                for (const bool sent : {false, true})
                    for (const MailSimMessage& m : box(sent).messages)
                        if (m.rowID == selected.first()) {
                            result["message"] = message(m, sent);
                            // The length goes out only when the question asks for it. "We are
                            // glad." has 12 characters, which the expected reply shows as V12.
                            if (question.value("content", false)) result["contentLength"] = m.content->size();
                        }
            return result;
        }
        if (op == "accounts") {
            json addresses = json::array();
            for (const QString& address : account.addresses) addresses.push_back(address.toStdString());
            // The extra braces around the account make `accounts` an array with one element.
            return json{{"accounts",
                         {{{"id", account.id.toStdString()},
                           {"name", account.name.toStdString()},
                           {"addresses", addresses},
                           {"inbox", box(false).name.toStdString()},
                           {"sent", box(true).name.toStdString()}}}}};
        }
        // Without `sent` the question means the inbox, and without `accountId` it matches no
        // account. The details answer below uses neither and searches both mailboxes.
        const bool sent = question.value("sent", false);
        const bool ours = question.value("accountId", "") == account.id.toStdString();
        if (op == "folder") {
            if (!ours) return json{{"found", false}};
            // The first message is taken as the newest, so the mailbox text must list the newest
            // first and leave no mailbox empty. For the sent mailbox this gives 1 and
            // 1764590000000, which the reader turns into "1|1764590000".
            const auto& messages = box(sent).messages;
            return json{{"found", true},
                        {"count", messages.size()},
                        {"newest", static_cast<qint64>(*messages.front().dateReceived) * 1000}};
        }
        if (op == "listing") {
            if (!ours) return json{{"found", false}};
            json rows = json::array();
            // A row is an array, so its order carries the meaning: row ID, milliseconds, subject,
            // sender.
            for (const MailSimMessage& m : box(sent).messages)
                rows.push_back({m.rowID, static_cast<qint64>(*m.dateReceived) * 1000,
                                m.subject->toStdString(), m.sender->toStdString()});
            return json{
                {"found", true}, {"changed", false}, {"token", "t"}, {"total", rows.size()}, {"rows", rows}};
        }
        if (op == "details") {
            for (const bool inSent : {false, true})
                for (const MailSimMessage& m : box(inSent).messages) {
                    // By Message-ID only the one selected message, as the add-on answers.
                    const bool named = question.contains("headerMessageId")
                                           ? selected == QList<qint32>{m.rowID} &&
                                                 question["headerMessageId"] == m.messageID->toStdString()
                                           : question.value("messageId", 0) == m.rowID;
                    // The default ID of 0 in the test above matches no message, as the rows here
                    // are 9, 7 and 3.
                    if (named) return details(m, inSent);
                }
            return json{{"found", false}};
        }
        return std::nullopt;
    }
};

// Both readers with what serves them. Members are built from top to bottom and destroyed in
// reverse, so the model has to stay above its server, and the link above the fake add-on and the
// reader that refer to it.
struct Readers {
    test::PrivateRuntimeFolder runtime;
    MailSimModel model{MailSimFixture::parse(mailbox), 4242};
    MailSimServer server{model};
    StandInReader standIn;

    AddOn addOn;
    ThunderbirdLink link;
    test::FakeAddOn fake{link};
    ThunderbirdReader thunderbird{link,
                                  {[] { return true; }, [] { return std::optional<double>(600); }, 0ms}};

    Readers() {
        server.listen();
        // The fake add-on has already said hello in its constructor but gives no answers until
        // this is set, so it has to happen before the first reading.
        fake.answer = [this](const json& question) { return addOn.answer(question); };
        // The hello travels over a socket, so the link becomes connected only some time later; a
        // reading made earlier would not find the add-on there.
        EXPECT_TRUE(test::spinUntil([this] { return link.isConnected(); }));
    }
    // Changes the selection on both sides at once. Setting just one would make the readers differ
    // for a reason that has nothing to do with them.
    void select(QList<qint32> rows) {
        json ids = json::array();
        for (const qint32 row : rows) ids.push_back(row);
        EXPECT_TRUE(model.answer({{"op", "control"}, {"command", "select"}, {"rowIDs", ids}})
                        .reply.value("ok", false));
        addOn.selected = rows;
    }
};

// Sets only the fields that most kinds of reading use; the two helpers below add what a details
// reading needs to find its message.
MailReading of(MailReading::Kind kind, QString accountID = {}, bool sent = false) {
    MailReading reading;
    reading.kind = kind;
    reading.accountID = std::move(accountID);
    reading.sent = sent;
    return reading;
}

// Finds the message by Message-ID, which works only while that message is the selected one.
MailReading selectedDetails(QString messageID) {
    MailReading reading = of(MailReading::Kind::details);
    reading.messageID = std::move(messageID);
    return reading;
}

// Finds the message by where a listing saw it in account1. Positions count from 1. The date in
// seconds and the subject are optional and serve to recognise the message if it has moved.
MailReading listedDetails(int position, std::optional<long long> seconds, std::optional<QString> subject,
                          bool sent = false) {
    MailReading reading = of(MailReading::Kind::details);
    reading.at =
        MessageLocator::listed({"account1", sent, position, seconds, std::move(subject), std::nullopt});
    return reading;
}

QString parts(const QStringList& pieces, char16_t separator) {
    return pieces.join(QChar(separator));
}

}  // namespace

// Each reply is compared with text written out here, not just with the other reader's, so a
// mistake that both readers share fails as well.
TEST(MailReaderContract, BothLinuxReadersGiveTheSameReplies) {
    using Kind = MailReading::Kind;
    // The ASCII unit and record separators: US stands between fields and RS between records. Text
    // from the mail may contain them, so a 31 in a subject is written as %1F, and the percent sign
    // itself as %25 to keep the two apart.
    const char16_t US = 31, RS = 30;
    // A present value is marked with V. The two dates are equal because Thunderbird knows only
    // one; V2 is the number of recipients and V9 the row ID.
    const QString offerMessage =
        parts({"Voffer-9@contoso.example", "VOffer: 100%25 %1F yours", "VJosé <jose@contoso.example>",
               "V1764668042", "V1764668042", "VInbox", "Vaccount1", "VLocal %25 Folders", "V2", "V9"},
              US);
    // N gives the number selected when it is not one, M1 opens the single message, and X means not
    // found. S stands in the length's place when it was not asked for. Details of a listed message
    // end with its Message-ID, which that reading did not supply. In the case that moved, position
    // 1 now holds the offer dated 1764668042, so the date 1764581400 leads to position 2; the date
    // 1000 fits no message, which gives X.
    const struct {
        const char* name;
        QList<qint32> selected;
        MailReading reading;
        QString reply;
    } cases[] = {
        {"nothing selected", {}, MailProvider::reading(false), "N0"},
        {"two selected", {9, 7}, MailProvider::reading(true), "N2"},
        {"one selected",
         {9},
         MailProvider::reading(false),
         QString("M1") + QChar(RS) + offerMessage + QChar(US) + "S"},
        {"one selected with its length",
         {9},
         MailProvider::reading(true),
         QString("M1") + QChar(RS) + offerMessage + QChar(US) + "V12"},
        {"details of the selected message",
         {7},
         selectedDetails("interview-7@northwind.example"),
         parts({"VTuesday at 10:00?", "Vx: y\n", "Vsam@northwind.example",
                "Vsam@northwind.example,Sam@Work.Example", "VAna Lima <ana.lima@northwind.example>"},
               US)},
        {"details of a message that is not the selected one",
         {9},
         selectedDetails("interview-7@northwind.example"),
         "X"},
        {"details where the listing saw the message",
         {},
         listedDetails(2, 1764581400, "Interview schedule"),
         parts({"VTuesday at 10:00?", "Vx: y\n", "Vsam@northwind.example",
                "Vsam@northwind.example,Sam@Work.Example", "VAna Lima <ana.lima@northwind.example>",
                "Vinterview-7@northwind.example"},
               US)},
        {"details of a listed message that moved one down",
         {},
         listedDetails(1, 1764581400, std::nullopt),
         parts({"VTuesday at 10:00?", "Vx: y\n", "Vsam@northwind.example",
                "Vsam@northwind.example,Sam@Work.Example", "VAna Lima <ana.lima@northwind.example>",
                "Vinterview-7@northwind.example"},
               US)},
        {"details of a listed message that is gone", {}, listedDetails(1, 1000, std::nullopt), "X"},
        {"account addresses",
         {},
         of(Kind::aliases),
         parts({"account1", "sam@northwind.example", "Sam@Work.Example"}, US)},
        {"mailboxes",
         {},
         of(Kind::mailboxes),
         parts({parts({"account1", "Local %25 Folders", "Inbox", "0"}, US),
                parts({"account1", "Local %25 Folders", "Sent", "1"}, US)},
               RS)},
        {"count", {}, of(Kind::count, "account1"), "2"},
        {"count of a mailbox that is not there", {}, of(Kind::count, "account2"), "X"},
        {"fingerprint", {}, of(Kind::fingerprint, "account1", true), "1|1764590000"},
        {"listing",
         {},
         of(Kind::listing, "account1"),
         parts(
             {"L", parts({"1", "1764668042", "Offer: 100%25 %1F yours", "José <jose@contoso.example>"}, US),
              parts({"2", "1764581400", "Interview schedule", "Ana Lima <ana.lima@northwind.example>"}, US)},
             RS)},
        {"listing of a mailbox that is not there", {}, of(Kind::listing, "account2", true), "X"},
    };
    // One pair of readers serves all cases, so whatever they keep from one reading is still there
    // for the next.
    Readers readers;
    for (const auto& c : cases) {
        // Done for each case, even those that do not depend on a selection, so none inherits the
        // one before.
        readers.select(c.selected);
        const RunnerOutcome expected = RunnerOutcome::output(c.reply);
        EXPECT_EQ(test::resultOf(readers.thunderbird.read(c.reading, 4s)), expected)
            << "Thunderbird: " << c.name;
        EXPECT_EQ(test::resultOf(readers.standIn.read(c.reading, 4s)), expected) << "stand-in: " << c.name;
    }
}
