/*
 * Checks how message fields become the short text shown to the user: whitespace collapsing and
 * cutting, the choice of a sender name, and the combined summary with its date. The whole summary
 * is tested last, since its subject and sender follow the rules tested before it.
 */
#include "Notes/MessageSummary.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace Qt::StringLiterals;

TEST(MessageSummaryClean, CollapsesAndCutsByCharacters) {
    const QString e = u"e\u0301"_s;  // one character, two units
    QString exact, longer;
    // Gives 300 visible characters in 600 UTF-16 units. A limit counted in units would cut this
    // string in half, so it must come back unchanged; one more character brings the cut, and the
    // ellipsis is added on top of the 300.
    for (int i = 0; i < 300; ++i) exact += e;
    longer = exact + "x";
    EXPECT_EQ(MessageSummary::clean(exact, 300), exact);
    EXPECT_EQ(MessageSummary::clean(longer, 300), exact + QChar(0x2026));
    EXPECT_EQ(MessageSummary::clean(QStringLiteral(" \n\t "), 300), std::nullopt);
    EXPECT_EQ(MessageSummary::clean(std::nullopt, 300), std::nullopt);
    EXPECT_EQ(MessageSummary::clean(QStringLiteral("Re:\n  your\r\n offer  "), 300), "Re: your offer");
}

TEST(MessageSummaryDisplaySender, NameAddressOrCollapsedText) {
    struct Row {
        QString sender;
        std::optional<QString> expected;
    };
    const QString address = "<" + QString(250, u'a') + "@x.com>";
    // The name is the text before the first "<", without quotes, provided the text ends in ">". An
    // empty name gives way to the address. The long row is cut to 200 characters first, which
    // loses its ">", so no name is split off.
    const Row rows[] = {
        {"\"Ada Lovelace\" <ada@example.com>", "Ada Lovelace"},
        {"  <ada@example.com>", "ada@example.com"},
        {u"\u00a0\"\"\t<ada@example.com>"_s, "ada@example.com"},
        {"ada@example.com", "ada@example.com"},
        {"Ada  \n Lovelace", "Ada Lovelace"},
        {"<>", ""},
        {"   ", std::nullopt},
        {"Ada <ada@example.com> (work)", "Ada <ada@example.com> (work)"},
        {"Ada " + address, ("Ada " + address).left(200) + QChar(0x2026)},  // cut, then shown whole
        {"Ada <x> <y>", "Ada"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MessageSummary::displaySender(row.sender), row.expected)
            << row.sender.left(40).toStdString();
}

TEST(MessageSummaryFrom, FieldsAndDates) {
    const Clock::WallTime sent(std::chrono::seconds(100));
    const Clock::WallTime received(std::chrono::seconds(200));
    SelectedMessage m;
    m.subject = Field<QString>::value("  Offer \n letter ");
    m.sender = Field<QString>::value(" \"Ada\"  <ada@example.com> ");
    m.dateSent = Field<Clock::WallTime>::value(sent);
    m.dateReceived = Field<Clock::WallTime>::unavailable(-1728);
    const MessageSummary summary = MessageSummary::from(m);
    // The received date is unavailable, so the sent date is used. The last member keeps the sender
    // text untouched, spaces and quotes included.
    EXPECT_EQ(summary, (MessageSummary{"Offer letter", "Ada", sent, " \"Ada\"  <ada@example.com> "}));

    m.dateReceived = Field<Clock::WallTime>::value(received);
    // Once both dates are there, the received one wins.
    EXPECT_EQ(MessageSummary::from(m).date, received);
    EXPECT_EQ(MessageSummary::from(SelectedMessage{}), MessageSummary::empty());
    EXPECT_EQ(MessageSummary::empty(), (MessageSummary{}));
}
