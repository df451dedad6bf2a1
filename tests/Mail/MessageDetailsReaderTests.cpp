/*
 * Checks how the details of one message are asked for and read back. A reading names either the
 * selected message by its id or a listed one by its place; the reply comes back as parts joined by
 * character 31, each marked V for a value or E for an error code. Most tests feed fixed text to
 * the static functions for headers, addresses and replies. The last one runs a whole reader
 * against queued outcomes.
 */
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "MailTestSupport.h"
#include "QueuedReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

const QChar detailsUS(31);

// Callers write the V or E marks themselves. An empty part still leaves its separator, so the
// number of parts is kept.
QString reply(const QStringList& parts) {
    return parts.join(detailsUS);
}

MessageLocator listed(QString account, int position, std::optional<long long> epoch,
                      std::optional<QString> subject, std::optional<QString> sender) {
    return MessageLocator::listed(
        {std::move(account), false, position, epoch, std::move(subject), std::move(sender)});
}

}  // namespace

TEST(MessageDetailsReader, PlainTextHasNoControlCharacterOrSeparator) {
    struct Case {
        QString text;
        bool plain;
    };
    // 0x9F is the last control character of its block and fails, while its neighbour 0xA0 passes.
    // U+2028 and U+2029 are separators, not controls, so a test for control characters alone would
    // miss them. Quotes and backslashes count as plain, so plain text may still need escaping.
    const std::vector<Case> cases{
        {QStringLiteral("plain@example.com"), true},
        {QString(), true},
        {QStringLiteral("a\"b\\c"), true},
        {QStringLiteral("id\"with\\quote\nand line feed"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("bell\a"), false},
        {QStringLiteral("del") + QChar(127), false},
        {QStringLiteral("c1") + QChar(0x9F), false},
        {QStringLiteral("nbsp") + QChar(0xA0), true},
        {QStringLiteral("line") + QChar(0x2028), false},
        {QStringLiteral("para") + QChar(0x2029), false},
        {QStringLiteral("émoji 👋🏽"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageDetailsReader::isPlain(c.text), c.plain) << c.text.toStdString();
}

TEST(MessageDetailsReader, AsksForTheSelectedOrTheListedMessage) {
    const MailReading selected =
        MessageDetailsReader::reading(QStringLiteral("id@x"), MessageLocator::selection());
    EXPECT_EQ(selected.kind, MailReading::Kind::details);
    EXPECT_EQ(selected.messageID, QStringLiteral("id@x"));
    EXPECT_EQ(selected.clientLimit, std::chrono::seconds(6));
    const MessageLocator where = listed(QStringLiteral("acc"), 2, 5, QStringLiteral("Hi"), std::nullopt);
    // For a listed message the id passed in is dropped and the place alone goes into the reading.
    const MailReading inList = MessageDetailsReader::reading(QStringLiteral("ignored@x"), where);
    EXPECT_TRUE(inList.messageID.isEmpty());
    EXPECT_EQ(inList.at, where);
}

TEST(MessageDetailsReader, PositionsToTry) {
    // The given position comes first, then the ten after it, then up to three before it, nearest
    // first and never below 1. From 2 that is 2 to 12 and then 1; from 20 it is 20 to 30 and then
    // 19, 18, 17. Position 1 has nothing before it, which leaves 11.
    EXPECT_EQ(MessageLocator::positionsToTry(2), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}));
    EXPECT_EQ(MessageLocator::positionsToTry(20),
              (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 19, 18, 17}));
    EXPECT_EQ(MessageLocator::positionsToTry(1).size(), 11u);
}

TEST(MessageDetailsReader, ParentIDsUnfoldDeduplicateAndCap) {
    // Lines that start with a tab or space continue the header above, so References holds one, two
    // and three. The In-Reply-To id goes first although its header stands later, and its repeat in
    // References is dropped. Spaces inside the brackets are trimmed, the empty pair is skipped,
    // and the Subject is not searched.
    const QString headers = QStringLiteral(
        "From: a@b.example\r\n"
        "References: <one@x.example>\r\n"
        "\t<two@x.example>\r\n"
        "  < three@x.example > <>\r\n"
        "In-Reply-To: <two@x.example>\r\n"
        "Subject: <not@an.id>\r\n");
    EXPECT_EQ(MessageDetailsReader::parentIDs(headers),
              (QStringList{QStringLiteral("two@x.example"), QStringLiteral("one@x.example"),
                           QStringLiteral("three@x.example")}));

    // Of 25 ids the first 20 are kept, in order. The lower-case header name is found too.
    QString many = QStringLiteral("references:");
    for (int i = 1; i <= 25; ++i) many += QStringLiteral(" <id%1@x>").arg(i);
    const QStringList ids = MessageDetailsReader::parentIDs(many + QStringLiteral(" <open-ended"));
    ASSERT_EQ(ids.size(), 20);
    EXPECT_EQ(ids.first(), QStringLiteral("id1@x"));
    EXPECT_EQ(ids.last(), QStringLiteral("id20@x"));
}

TEST(MessageDetailsReader, HeadersOfListAndBulkMail) {
    struct Case {
        const char* headers;
        bool sentToList;
    };
    // Header names and the Precedence value match in any case, and spaces around the value are
    // ignored. A name has to match as a whole at the start of a line: neither X-List-Id nor
    // "List-Id:" inside a subject counts.
    for (const Case& c : {Case{"Precedence: bulk\r\n", true}, Case{"precedence:  List \r\n", true},
                          Case{"List-Id: PR Weekly <news.prweekly.example>\n", true},
                          Case{"From: a@b\nList-Unsubscribe:\n <mailto:u@prweekly.example>\n", true},
                          Case{"Precedence: first-class\nSubject: List-Id: no\n", false},
                          Case{"X-List-Id: other\n", false}, Case{"", false}})
        EXPECT_EQ(MessageDetailsReader::sentToList(QString::fromLatin1(c.headers)), c.sentToList)
            << c.headers;
    // The second of the five parts holds the headers, and parse draws the list flag from it. The
    // three empty parts are needed to make up the count.
    const auto details = MessageDetailsReader::parse(reply(
        {QStringLiteral("Vbody"), QStringLiteral("VPrecedence: bulk"), QString(), QString(), QString()}));
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->sentToList);
}

TEST(MessageDetailsReader, SenderAddress) {
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral("Sam <Sam.Okafor@Northwind.Example>")),
              QStringLiteral("sam.okafor@northwind.example"));
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral(" plain@x.example ")),
              QStringLiteral("plain@x.example"));
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral("No Address")), std::nullopt);
    // The first > closes nothing, as it stands before the <, and no other follows. The text after
    // the < is still taken and trimmed.
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral("> odd < a@b")), QStringLiteral("a@b"));
}

TEST(MessageDetailsReader, ParsesFivePartsKeepingEmptiesAndFailures) {
    const QString body(30000, u'b');
    const auto details = MessageDetailsReader::parse(reply({
        u'V' + body,
        QStringLiteral("VIn-Reply-To: <p%25@x>"),
        QStringLiteral(
            "Vana@Contoso.example,ANA@CONTOSO.EXAMPLE, bob@localhost,noatsign, <c@Fabrikam.example> ,"),
        QStringLiteral("Vother@x.example, Sam@Northwind.example"),
        QStringLiteral("VSam Okafor <SAM@northwind.example>"),
    }));
    ASSERT_TRUE(details);
    // The limit counts the body without its V mark: 30000 characters are cut to 20000.
    EXPECT_EQ(details->body->size(), 20000);
    // Parts are percent-encoded, so %25 arrives as a single % in the id.
    EXPECT_EQ(details->parentMessageIDs, QStringList{QStringLiteral("p%@x")});
    // Domains are put in lower case and listed once, so the two spellings of ana give one
    // contoso.example. The entries bob@localhost and noatsign and the empty one at the end add
    // nothing.
    EXPECT_EQ(details->recipientDomains,
              (QStringList{QStringLiteral("contoso.example"), QStringLiteral("fabrikam.example")}));
    // The fourth part lists the user's own addresses and the fifth is the sender. They match here
    // only because case is ignored.
    EXPECT_TRUE(details->isFromMe);

    const auto failing =
        MessageDetailsReader::parse(reply({QStringLiteral("E-1728"), QStringLiteral("E-1"), QString(),
                                           QStringLiteral("Vme@x.example"), QStringLiteral("VNo Address")}));
    ASSERT_TRUE(failing);
    // Failed and empty parts leave their fields at the defaults. The reply as a whole still
    // parses, so a caller gets details with nothing in them, not nullopt.
    EXPECT_EQ(*failing, MessageDetails{});

    EXPECT_FALSE(MessageDetailsReader::parse(QStringLiteral("X")));
    // Four parts are one too few, and the whole reply is refused even though each part is well
    // formed.
    EXPECT_FALSE(MessageDetailsReader::parse(
        reply({QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")})));
}

TEST(MessageDetailsReader, ParsesScannedReplies) {
    // A scanned reply is these five parts plus a sixth with the message id.
    const QStringList five{QStringLiteral("Vhi"), QStringLiteral("V"), QStringLiteral("V"),
                           QStringLiteral("V"), QStringLiteral("V")};
    const auto scanned =
        MessageDetailsReader::parseScanned(reply(five + QStringList{QStringLiteral("Vid%1F@x")}));
    ASSERT_TRUE(scanned);
    // The reply is split before %1F is decoded, so an id can hold the separator character without
    // breaking the count of parts.
    EXPECT_EQ(scanned->messageID, QStringLiteral("id") + detailsUS + QStringLiteral("@x"));
    EXPECT_EQ(scanned->details.body, QStringLiteral("hi"));
    // Details without an id are of no use here: an empty, failed or absent sixth part discards the
    // other five as well.
    EXPECT_FALSE(MessageDetailsReader::parseScanned(reply(five + QStringList{QStringLiteral("V")})));
    EXPECT_FALSE(MessageDetailsReader::parseScanned(reply(five + QStringList{QStringLiteral("E-1728")})));
    EXPECT_FALSE(MessageDetailsReader::parseScanned(reply(five)));
}

TEST(MessageDetailsReader, DetailsGiveNothingOnAnyFailure) {
    auto runner = std::make_shared<test::QueuedReader>();
    MessageDetailsReader reader(runner, std::chrono::seconds(6));
    // Outcomes are used up in the order they are queued, one for each call below. This first one
    // has line feeds around it, which must be stripped before the parts are read.
    runner->answer(QStringLiteral("\n") +
                   reply({QStringLiteral("Vbody"), QStringLiteral("V"), QStringLiteral("V"),
                          QStringLiteral("V"), QStringLiteral("V")}) +
                   QStringLiteral("\n"));
    runner->answer(QStringLiteral("X"));
    runner->outcomes.push_back(RunnerOutcome::clientFailed(MailClientFailure::refused));
    runner->outcomes.push_back(RunnerOutcome::timedOut());

    const auto first = test::resultOf(reader.details(QStringLiteral("id@x"), MessageLocator::selection()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, QStringLiteral("body"));
    // The six seconds given to the constructor reach the runner as its deadline.
    EXPECT_EQ(runner->deadlines.front(), std::chrono::seconds(6));
    // Uses up the three remaining outcomes: the answer X, a refusing client and a timeout. All
    // give nullopt, so a caller cannot tell them apart.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(test::resultOf(reader.details(QStringLiteral("id@x"), MessageLocator::selection())));

    // An account id with a line feed names no account: nothing is asked.
    const size_t asked = runner->readings.size();
    EXPECT_FALSE(test::resultOf(reader.details(QString(), listed(QStringLiteral("a\nb"), 1, 1, {}, {}))));
    EXPECT_EQ(runner->readings.size(), asked);
}
