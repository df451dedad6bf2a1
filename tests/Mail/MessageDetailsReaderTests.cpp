#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "MailTestSupport.h"
#include "ScriptedRunner.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantel;

namespace {

const QChar detailsUS(31);

QString reply(const QStringList& parts) {
    return parts.join(detailsUS);
}

QString detailsGolden(const char* name) {
    QFile file(test::fixture(QStringLiteral("Mail/scripts/") + QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n')) text.chop(1);  // the files end with a line feed, the scripts do not
    return text;
}

MessageLocator listed(QString account, int position, std::optional<long long> epoch, std::optional<QString> subject,
                      std::optional<QString> sender) {
    return MessageLocator::listed({std::move(account), false, position, epoch, std::move(subject), std::move(sender)});
}

}  // namespace

TEST(MessageDetailsReader, LiteralQuotesOrRefuses) {
    struct Case {
        QString text;
        std::optional<QString> literal;
    };
    const std::vector<Case> cases{
        {QStringLiteral("plain@example.com"), QStringLiteral("\"plain@example.com\"")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("a\"b\\c"), QStringLiteral("\"a\\\"b\\\\c\"")},
        {QStringLiteral("\\\""), QStringLiteral("\"\\\\\\\"\"")},
        {QStringLiteral("id\"with\\quote\nand line feed"), std::nullopt},
        {QStringLiteral("tab\there"), std::nullopt},
        {QStringLiteral("bell\a"), std::nullopt},
        {QStringLiteral("del") + QChar(127), std::nullopt},
        {QStringLiteral("c1") + QChar(0x9F), std::nullopt},
        {QStringLiteral("nbsp") + QChar(0xA0), QStringLiteral("\"nbsp") + QChar(0xA0) + u'"'},
        {QStringLiteral("line") + QChar(0x2028), std::nullopt},
        {QStringLiteral("para") + QChar(0x2029), std::nullopt},
        {QStringLiteral("émoji 👋🏽"), QStringLiteral("\"émoji 👋🏽\"")},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageDetailsReader::literal(c.text), c.literal) << c.text.toStdString();
}

TEST(MessageDetailsReader, ScriptsMatchTheirGoldenTexts) {
    EXPECT_EQ(MessageDetailsReader::script(QStringLiteral("a\"b\\c@example.com"), MessageLocator::selection()),
              detailsGolden("details-selection.applescript"));
    EXPECT_EQ(MessageDetailsReader::script(QString(),
                                           listed(QStringLiteral("Acc\"1\\"), 2, 1764581415,
                                                  QStringLiteral("Re: \"offer\""), QStringLiteral("A \\ B <a@b.example>"))),
              detailsGolden("details-listing.applescript"));
}

TEST(MessageDetailsReader, OutsideTextWithAControlCharacterNeverEntersTheScript) {
    const QString hostile = QStringLiteral("x\" then\nreturn \"pwned");
    const QString selection = MessageDetailsReader::script(hostile, MessageLocator::selection());
    EXPECT_TRUE(selection.contains(QStringLiteral("if (message id of m) is not \"\" then return \"X\"")));
    EXPECT_FALSE(selection.contains(QStringLiteral("pwned")));

    // Subject and sender without a literal are left out of the checks; the date check stays.
    const QString listing = MessageDetailsReader::script(QString(), listed(QStringLiteral("acc"), 1, 5, hostile, hostile));
    EXPECT_FALSE(listing.contains(QStringLiteral("pwned")));
    EXPECT_FALSE(listing.contains(QStringLiteral("(subject of m) is not")));
    EXPECT_FALSE(listing.contains(QStringLiteral("(sender of m) is not")));
    EXPECT_TRUE(listing.contains(QStringLiteral("if ((date received of m) - epoch) is not 5 then set ok to false")));
    // An account id without a literal is looked up as the empty literal.
    EXPECT_TRUE(MailScanSource::locate(hostile, true).contains(QStringLiteral("  if (id of account of b) is \"\" then")));
}

TEST(MessageDetailsReader, PositionsToTry) {
    EXPECT_EQ(MessageLocator::positionsToTry(2), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}));
    EXPECT_EQ(MessageLocator::positionsToTry(20),
              (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 19, 18, 17}));
    EXPECT_EQ(MessageLocator::positionsToTry(1).size(), 11u);
}

TEST(MessageDetailsReader, ParentIDsUnfoldDeduplicateAndCap) {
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

    QString many = QStringLiteral("references:");
    for (int i = 1; i <= 25; ++i) many += QStringLiteral(" <id%1@x>").arg(i);
    const QStringList ids = MessageDetailsReader::parentIDs(many + QStringLiteral(" <open-ended"));
    ASSERT_EQ(ids.size(), 20);
    EXPECT_EQ(ids.first(), QStringLiteral("id1@x"));
    EXPECT_EQ(ids.last(), QStringLiteral("id20@x"));
}

TEST(MessageDetailsReader, SenderAddress) {
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral("Sam <Sam.Okafor@Northwind.Example>")),
              QStringLiteral("sam.okafor@northwind.example"));
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral(" plain@x.example ")), QStringLiteral("plain@x.example"));
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral("No Address")), std::nullopt);
    EXPECT_EQ(MessageDetailsReader::address(QStringLiteral("> odd < a@b")), QStringLiteral("a@b"));
}

TEST(MessageDetailsReader, ParsesFivePartsKeepingEmptiesAndFailures) {
    const QString body(30000, u'b');
    const auto details = MessageDetailsReader::parse(reply({
        u'V' + body,
        QStringLiteral("VIn-Reply-To: <p%25@x>"),
        QStringLiteral("Vana@Contoso.example,ANA@CONTOSO.EXAMPLE, bob@localhost,noatsign, <c@Fabrikam.example> ,"),
        QStringLiteral("Vother@x.example, Sam@Northwind.example"),
        QStringLiteral("VSam Okafor <SAM@northwind.example>"),
    }));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->body->size(), 20000);
    EXPECT_EQ(details->parentMessageIDs, QStringList{QStringLiteral("p%@x")});
    EXPECT_EQ(details->recipientDomains,
              (QStringList{QStringLiteral("contoso.example"), QStringLiteral("fabrikam.example")}));
    EXPECT_TRUE(details->isFromMe);

    const auto failing = MessageDetailsReader::parse(
        reply({QStringLiteral("E-1728"), QStringLiteral("E-1"), QString(), QStringLiteral("Vme@x.example"),
               QStringLiteral("VNo Address")}));
    ASSERT_TRUE(failing);
    EXPECT_EQ(*failing, MessageDetails{});

    EXPECT_FALSE(MessageDetailsReader::parse(QStringLiteral("X")));
    EXPECT_FALSE(MessageDetailsReader::parse(reply({QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"),
                                                    QStringLiteral("V")})));
}

TEST(MessageDetailsReader, ParsesScannedReplies) {
    const QStringList five{QStringLiteral("Vhi"), QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V"),
                           QStringLiteral("V")};
    const auto scanned = MessageDetailsReader::parseScanned(reply(five + QStringList{QStringLiteral("Vid%1F@x")}));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->messageID, QStringLiteral("id") + detailsUS + QStringLiteral("@x"));
    EXPECT_EQ(scanned->details.body, QStringLiteral("hi"));
    EXPECT_FALSE(MessageDetailsReader::parseScanned(reply(five + QStringList{QStringLiteral("V")})));
    EXPECT_FALSE(MessageDetailsReader::parseScanned(reply(five + QStringList{QStringLiteral("E-1728")})));
    EXPECT_FALSE(MessageDetailsReader::parseScanned(reply(five)));
}

TEST(MessageDetailsReader, DetailsGiveNothingOnAnyFailure) {
    auto runner = std::make_shared<test::ScriptedRunner>();
    MessageDetailsReader reader(runner, std::chrono::seconds(6));
    runner->answer(QStringLiteral("\n") + reply({QStringLiteral("Vbody"), QStringLiteral("V"), QStringLiteral("V"),
                                                 QStringLiteral("V"), QStringLiteral("V")}) +
                   QStringLiteral("\n"));
    runner->answer(QStringLiteral("X"));
    runner->outcomes.push_back(RunnerOutcome::scriptError(-1743));
    runner->outcomes.push_back(RunnerOutcome::timedOut());

    const auto first = test::resultOf(reader.details(QStringLiteral("id@x"), MessageLocator::selection()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, QStringLiteral("body"));
    EXPECT_EQ(runner->deadlines.front(), std::chrono::seconds(6));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(test::resultOf(reader.details(QStringLiteral("id@x"), MessageLocator::selection())));

    // An account id that cannot be written runs nothing.
    const qsizetype runs = runner->scripts.size();
    EXPECT_FALSE(test::resultOf(reader.details(QString(), listed(QStringLiteral("a\nb"), 1, 1, {}, {}))));
    EXPECT_EQ(runner->scripts.size(), runs);
}
