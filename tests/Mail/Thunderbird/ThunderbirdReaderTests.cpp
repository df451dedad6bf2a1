// The mail readers over Thunderbird: the provider, the message details reader and the
// scan source each run unchanged over ThunderbirdReader, with a fake add-on answering.
#include "FakeAddOn.h"
#include "MailTestSupport.h"

#include "Mail/MailAccountAliases.h"
#include "Mail/MailProvider.h"
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "Mail/Thunderbird/ThunderbirdAnswers.h"
#include "Mail/Thunderbird/ThunderbirdReader.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <future>
#include <limits>

using namespace vantel;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const char* const interviewID = "20261201093015.4F2A@mail.northwind.example";

// The message as the add-on describes it in a selection. Its id, date, subject and author are
// those of the second entry in rows, so the selection and the folder listing speak of one message.
// Here recipients is a count, while in detailsOf it is a list of addresses.
json interview(qint64 id = 7) {
    return {{"id", id},
            {"headerMessageId", interviewID},
            {"subject", "Interview schedule for next week"},
            {"author", "Ana Lima <ana.lima@northwind.example>"},
            {"date", 1764581400000LL},
            {"folder", "Inbox"},
            {"accountId", "account1"},
            {"accountName", "Local Folders"},
            {"recipients", 2}};
}

// A details answer with repetitions for the reader to resolve: a@x stands in both headers, the
// second time on a folded line, and the two recipients share one domain in different case. The
// author is not among the own addresses, so the message does not count as sent by the user.
json detailsOf(const json& message) {
    return {{"found", true},
            {"message", message},
            {"body", "Hi Sam,\n\nCould we meet on Tuesday at 10:00?"},
            {"headers", "in-reply-to: <a@x>\nreferences: <b@x>\n <a@x>\n"},
            {"recipients", {"sam@northwind.example", "Recruiting@Northwind.Example"}},
            {"own", {"Sam@northwind.example"}}};
}

// A connected Thunderbird with its reader, adjusted by tests through the plain fields: the
// callbacks read them at each call, so a change made between two readings counts for the next one.
// link is declared before addOn and reader because both are built on it. The callbacks hold this,
// so an object must stay where it was built.
struct Thunderbird {
    Thunderbird() {
        addOn.answer = [this](const json& question) { return respond(question); };
        EXPECT_TRUE(test::spinUntil([this] { return link.isConnected(); }));
    }

    // Plays the add-on's side, one branch for each op. Returning nullopt means no answer at all,
    // so the question runs to its deadline; that is how silent and an unknown op behave. A folder
    // or message that does not exist gets an answer with found false instead.
    std::optional<json> respond(const json& question) {
        const std::string op = question.value("op", "");
        if (silent) return std::nullopt;
        if (op == "selection") return selection;
        // account1 has no address and no sent folder; account2 has both, and a separator character
        // in its name. That makes three mailboxes to scan, Inbox, INBOX and Sent, and one address
        // for the alias table.
        if (op == "accounts")
            return json{{"accounts",
                         {{{"id", "account1"},
                           {"name", "Local Folders"},
                           {"addresses", json::array()},
                           {"inbox", "Inbox"},
                           {"sent", nullptr}},
                          {{"id", "account2"},
                           {"name", "Work\x1f"},
                           {"addresses", {"sam@northwind.example"}},
                           {"inbox", "INBOX"},
                           {"sent", "Sent"}}}}};
        // Just account1's inbox exists here. newest is the date of the first row in milliseconds,
        // or null when rows is empty, so rows has to stay sorted newest first.
        if (op == "folder") {
            if (question["accountId"] != "account1" || question["sent"] == true)
                return json{{"found", false}};
            return json{
                {"found", true}, {"count", rows.size()}, {"newest", rows.empty() ? json() : rows[0][1]}};
        }
        // Gives at most two rows a page, so three rows need two questions: offset 0 gives rows 0
        // and 1, offset 2 gives row 2. An offset past the end gives an empty page. listings counts
        // each question, those for an unknown folder included.
        if (op == "listing") {
            ++listings;
            if (question["accountId"] != "account1") return json{{"found", false}};
            const size_t offset = question["offset"];
            json page = json::array();
            for (size_t i = offset; i < rows.size() && i < offset + 2; ++i) page.push_back(rows[i]);
            return json{
                {"found", true}, {"changed", false}, {"token", "t"}, {"total", rows.size()}, {"rows", page}};
        }
        // By header ID the fixed interview comes back; by number the matching row's date, subject
        // and author are put over it. Its headerMessageId stays interviewID whichever row was
        // asked for, so a test that must know which row was read has to look at the question's
        // messageId.
        if (op == "details") {
            if (question.contains("headerMessageId"))
                return question["headerMessageId"] == interviewID ? detailsOf(interview())
                                                                  : json{{"found", false}};
            for (const json& row : rows)
                if (row[0] == question["messageId"]) {
                    json message = interview(row[0]);
                    message["date"] = row[1];
                    message["subject"] = row[2];
                    message["author"] = row[3];
                    return detailsOf(message);
                }
            return json{{"found", false}};
        }
        if (op == "open") return json{{"opened", question["headerMessageId"] == interviewID}};
        return std::nullopt;
    }

    ThunderbirdLink link;
    test::FakeAddOn addOn{link};
    bool running = true;
    double age = 600;
    // Long started and long connected, unless a test says otherwise.
    ThunderbirdReader::Client client{[this] { return running; },
                                     [this] { return std::optional<double>(age); },
                                     std::chrono::milliseconds(0)};
    std::shared_ptr<ThunderbirdReader> reader = std::make_shared<ThunderbirdReader>(link, client);
    json selection = {{"count", 1}, {"message", interview()}};
    // Newest first: position 1 is the newest message.
    json rows = json::array(
        {json::array({9, 1764668042000LL, "Candidatura: próxima etapa", "José <jose@contoso.example>"}),
         json::array({7, 1764581400000LL, "Interview schedule for next week",
                      "Ana Lima <ana.lima@northwind.example>"}),
         json::array({5, nullptr, nullptr, nullptr})});
    bool silent = false;
    int listings = 0;
};

// Takes one reading through a provider of its own, so that no time-out of an earlier reading
// carries over in the provider. What lasts between two readings is in the reader, the link and the
// fake.
MailAccess observe(Thunderbird& thunderbird, bool content = false) {
    MailProvider provider(
        thunderbird.reader, [&] { return thunderbird.reader->isRunning(); }, nullptr, 4s, BackoffPolicy{});
    return test::resultOf(provider.observe(content)).access;
}

TEST(ThunderbirdReaderTest, TheProviderReadsTheSelection) {
    Thunderbird thunderbird;
    {
        const MailAccess access = observe(thunderbird, false);
        ASSERT_EQ(access.which(), MailAccess::Case::message);
        const SelectedMessage& message = *access.selectedMessage();
        EXPECT_EQ(message.messageID, Field<QString>::value(QString::fromLatin1(interviewID)));
        EXPECT_EQ(message.subject, Field<QString>::value(QStringLiteral("Interview schedule for next week")));
        EXPECT_EQ(message.accountID, Field<QString>::value(QStringLiteral("account1")));
        EXPECT_EQ(message.mailboxName, Field<QString>::value(QStringLiteral("Inbox")));
        EXPECT_EQ(message.recipientCount, Field<long long>::value(2));
        EXPECT_EQ(message.mailRowID, Field<QString>::value(QStringLiteral("7")));
        EXPECT_FALSE(message.contentLength);
    }
    thunderbird.selection["contentLength"] = 49;
    EXPECT_EQ(*observe(thunderbird, true).selectedMessage()->contentLength, Field<long long>::value(49));
    // The count alone decides here: 0 and 2 come without a message and still read as proper
    // states.
    thunderbird.selection = {{"count", 0}};
    EXPECT_EQ(observe(thunderbird), MailAccess::noSelection());
    thunderbird.selection = {{"count", 2}};
    EXPECT_EQ(observe(thunderbird), MailAccess::multipleSelected(2));
}

// A fresh selection costs one message, the add-on's "changed", and no question back; the
// reading is the one a question would have given.
// The user is in a Thunderbird whose add-on is not connected (another profile's): the
// note window hears the add-on is not connected, never the connected one's message.
TEST(ThunderbirdReaderTest, TheSelectionInAThunderbirdWithoutTheAddOnIsNotAnotherWindowsMessage) {
    ThunderbirdLink link;
    test::FakeAddOn known{link, true, 4100};
    const auto answer = [](const json& question) -> std::optional<json> {
        if (question.value("op", "") == "selection") return json{{"count", 1}, {"message", interview()}};
        return std::nullopt;
    };
    known.answer = answer;
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    std::optional<qint64> front;
    ThunderbirdReader::Client client{[] { return true; },
                                     [] { return std::optional<double>(600); },
                                     std::chrono::milliseconds(0),
                                     {},
                                     [&] { return front; }};
    auto reader = std::make_shared<ThunderbirdReader>(link, client);
    const auto read = [&] {
        MailProvider provider(reader, [] { return true; }, nullptr, 4s, BackoffPolicy{});
        return test::resultOf(provider.observe(false)).access.which();
    };
    struct Case {
        const char* name;
        std::optional<qint64> front;
        MailAccess::Case read;
    };
    // The number in front is compared with the 4100 the connection was given: no number and an
    // equal one let the message through, while 4200 reads as permissionDenied, although the
    // connected add-on would have answered with a message.
    for (const Case& c : {Case{"none known in front", std::nullopt, MailAccess::Case::message},
                          Case{"the connected one in front", 4100, MailAccess::Case::message},
                          Case{"another Thunderbird in front", 4200, MailAccess::Case::permissionDenied}}) {
        front = c.front;
        EXPECT_EQ(read(), c.read) << c.name;
    }
    // A connection whose Thunderbird is not known: nothing to tell them apart by.
    test::FakeAddOn unknown{link, false};
    unknown.answer = answer;
    // The newest hello puts this connection in front within the link, so it is the one asked. It
    // was given no number, and so 4200, refused a moment ago, now lets the message through.
    unknown.hello(QStringLiteral("session-2"));
    ASSERT_TRUE(test::spinUntil([&] { return link.connections() == 2; }));
    front = 4200;
    EXPECT_EQ(read(), MailAccess::Case::message);
}

TEST(ThunderbirdReaderTest, TheSelectionAChangeCarriesIsReadWithoutAskingBack) {
    Thunderbird thunderbird;
    const MailAccess asked = observe(thunderbird);
    ASSERT_EQ(asked.which(), MailAccess::Case::message);
    // Counts the questions since the last call and clears the list, so each check covers just the
    // steps right before it.
    auto questions = [&] {
        const size_t n = thunderbird.addOn.questions.size();
        thunderbird.addOn.questions.clear();
        return n;
    };
    EXPECT_EQ(questions(), 1u);
    QSignalSpy changes(&thunderbird.link, &ThunderbirdLink::selectionChanged);
    // Sends a change event, with the selection left out when it is null, and waits until the link
    // has signalled it; reading sooner could miss the pushed selection and ask. Clearing the spy
    // lets the next push wait for a count of 1 again.
    auto push = [&](const json& selection) {
        json event{{"event", "changed"}, {"front", true}};
        if (!selection.is_null()) event["selection"] = selection;
        thunderbird.addOn.send(event);
        ASSERT_TRUE(test::spinUntil([&] { return changes.count() == 1; }));
        changes.clear();
    };

    push(thunderbird.selection);
    EXPECT_EQ(observe(thunderbird), asked);
    EXPECT_EQ(questions(), 0u);
    // Once only: the next reading asks, as does one that wants the content's length.
    EXPECT_EQ(observe(thunderbird), asked);
    EXPECT_EQ(questions(), 1u);
    // The pushed selection has no contentLength, so a reading that wants it cannot be served from
    // it.
    push(thunderbird.selection);
    observe(thunderbird, true);
    EXPECT_EQ(questions(), 1u);

    push(json{{"count", 2}});
    EXPECT_EQ(observe(thunderbird), MailAccess::multipleSelected(2));
    EXPECT_EQ(questions(), 0u);
    // An add-on that sends no selection, or one no reader can read, is asked.
    for (const json& pushed : {json(), json{{"count", -1}}}) {
        push(pushed);
        EXPECT_EQ(observe(thunderbird), asked);
        EXPECT_EQ(questions(), 1u);
    }
}

TEST(ThunderbirdReaderTest, AHostileSelectionReadsAsUnreadable) {
    Thunderbird thunderbird;
    // The first three are wrong in the count: text in place of a number, a negative number, and 1
    // with no message to go with it. The others have a message with a value out of form: id 0, a
    // recipient count of 1.5, a subject that is a number. They must end as failed(-3), neither as
    // an empty selection nor as a time-out.
    for (const json& selection :
         {json{{"count", "1"}}, json{{"count", -1}}, json{{"count", 1}},
          json{{"count", 1}, {"message", {{"id", 0}, {"recipients", 0}}}},
          json{{"count", 1}, {"message", {{"id", 1}, {"recipients", 1.5}}}},
          json{{"count", 1}, {"message", {{"id", 1}, {"recipients", 1}, {"subject", 3}}}}}) {
        thunderbird.selection = selection;
        EXPECT_EQ(observe(thunderbird), MailAccess::failed(-3)) << selection.dump();
    }
    // Separators inside a value travel escaped, so the line keeps its eleven fields.
    json message = interview();
    // The hex escapes end where they do because t and o are not hex digits; a following word that
    // starts with a to f would be swallowed into the escape. The percent sign has to come back
    // unchanged too.
    message["subject"] = "50% off\x1ftoday\x1eonly";
    thunderbird.selection = {{"count", 1}, {"message", message}};
    EXPECT_EQ(observe(thunderbird).selectedMessage()->subject,
              Field<QString>::value(QStringLiteral("50% off\x1ftoday\x1eonly")));
}

TEST(ThunderbirdReaderTest, ThunderbirdsStateReadsAsTheMailStates) {
    struct Case {
        bool connected;
        bool running;
        double age;
        // How long a new link may wait for its first connection before the add-on counts as not
        // connected. The link is newly made in each case, so with 0ms that time is already over
        // and with 60s it is not.
        std::chrono::milliseconds hostGrace;
        MailAccess access;
    };
    // Starting reads as starting, never as a time-out; "not connected" only once both
    // Thunderbird's start and the host's first tries are over.
    for (const Case& c : {Case{false, false, 600, 0ms, MailAccess::mailNotRunning()},
                          Case{false, true, 600, 0ms, MailAccess::permissionDenied()},
                          Case{false, true, 5, 0ms, MailAccess::starting()},
                          Case{false, true, 600, 60s, MailAccess::starting()}}) {
        ThunderbirdLink link;
        bool running = c.running;
        auto reader = std::make_shared<ThunderbirdReader>(
            link, ThunderbirdReader::Client{[&] { return running; },
                                            [&] { return std::optional<double>(c.age); }, c.hostGrace});
        MailProvider provider(reader, [&] { return reader->isRunning(); }, nullptr, 4s, BackoffPolicy{});
        EXPECT_EQ(test::resultOf(provider.observe(false)).access, c.access);
    }
    {
        // Starting, but the add-on is in none of its profiles: Add is offered at once.
        ThunderbirdLink link;
        // The last callback's false outweighs both the age of 5 and the 60s of grace, each of
        // which gave starting above: waiting cannot bring a connection from an add-on that is not
        // there.
        auto reader = std::make_shared<ThunderbirdReader>(
            link, ThunderbirdReader::Client{[] { return true; }, [] { return std::optional<double>(5); }, 60s,
                                            [] { return false; }});
        MailProvider provider(reader, [&] { return reader->isRunning(); }, nullptr, 4s, BackoffPolicy{});
        EXPECT_EQ(test::resultOf(provider.observe(false)).access, MailAccess::permissionDenied());
    }
    // The add-on connected but not answering by the deadline: the provider's time-out, or
    // Thunderbird starting while it has only just started.
    Thunderbird thunderbird;
    thunderbird.silent = true;
    MailProvider provider(thunderbird.reader, [] { return true; }, nullptr, 100ms, BackoffPolicy{});
    EXPECT_EQ(test::resultOf(provider.observe(false)).access, MailAccess::timedOut());
    thunderbird.age = 5;
    // The reader asks for the age anew, so the same silence now reads as starting. A new provider
    // has no earlier time-out behind it that could affect the result.
    MailProvider starting(thunderbird.reader, [] { return true; }, nullptr, 100ms, BackoffPolicy{});
    EXPECT_EQ(test::resultOf(starting.observe(false)).access, MailAccess::starting());
}

TEST(ThunderbirdReaderTest, AConnectionLostInTheThunderbirdThatHadItReadsAsNotRunningNotStarting) {
    // Thunderbird stops its add-ons a second or so before its process ends: that is
    // Thunderbird quitting. A process started since then is a new Thunderbird starting.
    struct Case {
        // Set against how long ago the connection was lost, which is a moment here: a process of
        // age 600 was already there when it happened and is quitting, while one of age 0 has
        // started since.
        double age;
        MailAccess access;
    };
    for (const Case& c : {Case{600, MailAccess::mailNotRunning()}, Case{0, MailAccess::starting()}}) {
        ThunderbirdLink link;
        test::FakeAddOn addOn(link);
        ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
        EXPECT_FALSE(link.lostFor());
        addOn.close();
        ASSERT_TRUE(test::spinUntil([&] { return !link.isConnected(); }));
        ASSERT_TRUE(link.lostFor());
        // With 60s of grace and no connection lost, age 600 reads as starting in the test before;
        // the loss is what turns it into notRunning.
        auto reader = std::make_shared<ThunderbirdReader>(
            link, ThunderbirdReader::Client{[] { return true; }, [&] { return std::optional<double>(c.age); },
                                            60s});
        EXPECT_EQ(reader->state() == ThunderbirdReader::State::notRunning, c.age > 1) << c.age;
        MailProvider provider(reader, [&] { return reader->isRunning(); }, nullptr, 4s, BackoffPolicy{});
        EXPECT_EQ(test::resultOf(provider.observe(false)).access, c.access) << c.age;
    }
}

TEST(ThunderbirdReaderTest, TheDetailsReaderReadsTheSelectedMessage) {
    Thunderbird thunderbird;
    MessageDetailsReader details(thunderbird.reader, 6s);
    const auto read =
        test::resultOf(details.details(QString::fromLatin1(interviewID), MessageLocator::selection()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->body, QStringLiteral("Hi Sam,\n\nCould we meet on Tuesday at 10:00?"));
    EXPECT_EQ(read->parentMessageIDs, (QStringList{"a@x", "b@x"}));
    EXPECT_EQ(read->recipientDomains, QStringList{"northwind.example"});
    EXPECT_FALSE(read->isFromMe);
    // The ID has to fit: a message is selected, but a different one, so the result is empty and
    // not that message.
    EXPECT_FALSE(test::resultOf(details.details(QStringLiteral("other@x"), MessageLocator::selection())));
}

TEST(ThunderbirdReaderTest, TheScanSourceListsAndReadsAFolderByPosition) {
    Thunderbird thunderbird;
    MailScanSource source([&] { return thunderbird.reader->isRunning(); }, thunderbird.reader, 10s);
    const QList<ScanMailbox> boxes = test::resultOf(source.mailboxes());
    ASSERT_EQ(boxes.size(), 3);  // every inbox first, then every sent mailbox
    EXPECT_EQ(boxes[0], (ScanMailbox{"account1", "Local Folders", "Inbox", false}));
    EXPECT_EQ(boxes[1], (ScanMailbox{"account2", "Work\x1f", "INBOX", false}));
    EXPECT_EQ(boxes[2], (ScanMailbox{"account2", "Work\x1f", "Sent", true}));

    const ScanMailbox inbox = boxes[0];
    EXPECT_EQ(test::resultOf(source.count(inbox)), 3);
    EXPECT_EQ(test::resultOf(source.count(boxes[2])), 0) << "a folder the add-on does not find counts 0";
    const MailboxFingerprint fingerprint = test::resultOf(source.fingerprint(inbox));
    EXPECT_EQ(fingerprint.count, 3);
    EXPECT_EQ(fingerprint.newest, MailScanSource::date(QStringLiteral("1764668042")));

    const QList<ListedMessage> listed = test::resultOf(source.listing(inbox, 3, 1));  // two pages
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[1].position, 2);
    EXPECT_EQ(listed[1].subject, QStringLiteral("Interview schedule for next week"));
    // Nulls in the row with id 5 become absent values, not empty text or a zero date.
    EXPECT_EQ(listed[2].date, std::nullopt);
    EXPECT_EQ(listed[2].subject, std::nullopt);
    EXPECT_EQ(thunderbird.listings, 2);

    const auto read = test::resultOf(source.details(listed[1], inbox));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->messageID, QString::fromLatin1(interviewID));
    EXPECT_EQ(thunderbird.addOn.questions.back()["messageId"], 7) << "read by the listed message's id";

    // The message moved one down: found near its listed position, as the script finds it.
    thunderbird.rows.insert(thunderbird.rows.begin(), json::array({11, 1764700000000LL, "New", "x@y"}));
    // Listing again lets the reader see the order 11, 9, 7, 5. listed[1] is from before and still
    // says position 2, though id 7 is now at 3.
    test::resultOf(source.listing(inbox, 4, 1));
    ASSERT_TRUE(test::resultOf(source.details(listed[1], inbox)));
    // Gone since it was listed: not found.
    thunderbird.rows.erase(thunderbird.rows.begin() + 2);
    EXPECT_FALSE(test::resultOf(source.details(listed[1], inbox)));
}

TEST(ThunderbirdReaderTest, ANewThunderbirdSessionListsAgainBeforeReadingByPosition) {
    Thunderbird thunderbird;
    MailScanSource source([] { return true; }, thunderbird.reader, 10s);
    const ScanMailbox inbox{"account1", "Local Folders", "Inbox", false};
    const QList<ListedMessage> listed = test::resultOf(source.listing(inbox, 3, 1));
    const int before = thunderbird.listings;
    // The greeting comes over the same connection, so the session is what tells the reader that
    // ids it has remembered are out of date.
    thunderbird.addOn.hello(
        QStringLiteral("session-2"));  // Thunderbird restarted: its ids mean other messages
    ASSERT_TRUE(test::spinUntil([&] { return thunderbird.link.session() == QStringLiteral("session-2"); }));
    ASSERT_TRUE(test::resultOf(source.details(listed[1], inbox)));
    // The count is what proves the new listing: the fake's rows have not changed, so reading by
    // the remembered id 7 would have succeeded as well.
    EXPECT_GT(thunderbird.listings, before);
}

TEST(ThunderbirdReaderTest, AnswersTheAccountAddressesFromAnotherThread) {
    Thunderbird thunderbird;
    // runBlocking makes its thread wait, while the link and the fake need the test's thread to run
    // events. So the reading goes on another thread, and this one polls it with a zero wait.
    auto answer = std::async(std::launch::async, [&] {
        return thunderbird.reader->runBlocking(MailAccountAliases::reading(), MailAccountAliases::deadline);
    });
    ASSERT_TRUE(test::spinUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    const RunnerOutcome outcome = answer.get();
    ASSERT_EQ(outcome.which, RunnerOutcome::Case::output);
    // The table leads from address to account; account1 has no address and so gives no entry.
    EXPECT_EQ(MailAccountAliases::parse(outcome.text),
              (MailAccountAliases::Table{{"sam@northwind.example", "account2"}}));
}

TEST(ThunderbirdReaderTest, OpensAMessageByItsMessageID) {
    Thunderbird thunderbird;
    EXPECT_TRUE(test::resultOf(thunderbird.reader->open(QString::fromLatin1(interviewID), 2s)));
    EXPECT_FALSE(test::resultOf(thunderbird.reader->open(QStringLiteral("unknown@x"), 2s)));
    // Comparing the whole question shows that no other field is sent. The id is taken from the
    // question itself, since the link chooses it.
    EXPECT_EQ(thunderbird.addOn.questions.back(), json({{"op", "open"},
                                                        {"headerMessageId", "unknown@x"},
                                                        {"id", thunderbird.addOn.questions.back()["id"]}}));
}

}  // namespace

// The add-on may send any 64-bit number as a date: one outside the years 1000 to 9999 is
// read as no date, and none of them is a fault in the arithmetic.
TEST(ThunderbirdReaderTest, AnExtremeDateFromTheAddOnReadsAsNoDate) {
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    // Milliseconds in, whole seconds out, rounded down and not towards zero: -1 gives -1 and -1001
    // gives -2, where plain integer division would give 0 and -1. It matters at the lower limit:
    // -30610224000001 rounds down to -30610224001, outside the range, while rounding towards zero
    // would give -30610224000, the first second of the year 1000.
    const struct {
        qint64 milliseconds;
        std::optional<qint64> seconds;
    } cases[] = {
        {lowest, std::nullopt},
        {lowest + 1, std::nullopt},
        {highest, std::nullopt},
        {-1, -1},
        {-1001, -2},
        {-30610224000001LL, std::nullopt},    // 999-12-31T23:59:59.999Z
        {-30610224000000LL, -30610224000LL},  // 1000-01-01T00:00:00Z
        {253402300799999LL, 253402300799LL},  // 9999-12-31T23:59:59.999Z
        {253402300800000LL, std::nullopt},    // 10000-01-01
    };
    for (const auto& each : cases)
        EXPECT_EQ(ThunderbirdAnswers::seconds(each.milliseconds), each.seconds) << each.milliseconds;

    Thunderbird thunderbird;
    // The reading of a message with no date at all is the yardstick: an extreme date must leave
    // the same dateReceived and dateSent.
    json undated = interview();
    undated.erase("date");
    thunderbird.selection = {{"count", 1}, {"message", undated}};
    const SelectedMessage withoutDate = *observe(thunderbird).selectedMessage();
    MailScanSource source([&] { return thunderbird.reader->isRunning(); }, thunderbird.reader, 10s);
    const ScanMailbox inbox{"account1", "Local Folders", "Inbox", false};
    // Each value goes through three answers: the selection, the folder's newest date and the
    // listing. The date drops out, while the message and the listed row are still read.
    for (const qint64 extreme : {lowest, highest, -30610224000001LL}) {
        json message = interview();
        message["date"] = extreme;
        thunderbird.selection = {{"count", 1}, {"message", message}};
        const MailAccess access = observe(thunderbird);
        ASSERT_EQ(access.which(), MailAccess::Case::message) << extreme;
        EXPECT_EQ(access.selectedMessage()->dateReceived, withoutDate.dateReceived) << extreme;
        EXPECT_EQ(access.selectedMessage()->dateSent, withoutDate.dateSent) << extreme;

        thunderbird.rows = json::array({json::array({9, extreme, "Hostile", "x@y"})});
        EXPECT_EQ(test::resultOf(source.fingerprint(inbox)).newest, std::nullopt) << extreme;
        const QList<ListedMessage> listed = test::resultOf(source.listing(inbox, 1, 1));
        ASSERT_EQ(listed.size(), 1) << extreme;
        EXPECT_EQ(listed[0].date, std::nullopt) << extreme;
        EXPECT_EQ(listed[0].subject, QStringLiteral("Hostile"));
    }
}
