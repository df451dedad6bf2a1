/*
 * Pins the text that the mail probe prints, both for a single reading and for a loop that reports
 * changes. The single report is built from observations made by hand, while the loop reads from a
 * scripted source in place of a mail client. The reports give the presence and length of each
 * field, so that message contents stay out of the output.
 */
#include "App/Launch/MailProbe.h"
#include "Mail/SelectionMonitor.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <deque>

namespace vantel {
namespace {

using namespace std::chrono_literals;

Clock::WallTime at(std::int64_t seconds) {
    return Clock::WallTime(std::chrono::seconds(seconds));
}

// Covers the three states a field can be in: a value, empty, and unavailable with an error code.
// contentLength is not set, and the report then has no line for it.
SelectedMessage fullMessage() {
    SelectedMessage m;
    m.messageID = Field<QString>::value("20261201093015.4F2A@mail.northwind.example");
    m.subject = Field<QString>::value(QStringLiteral("Olá 👋🏽"));  // five characters
    m.sender = Field<QString>::unavailable(-1728);
    m.dateReceived = Field<Clock::WallTime>::value(at(1764581415));
    m.dateSent = Field<Clock::WallTime>::empty();
    m.mailboxName = Field<QString>::value("INBOX");
    m.accountID = Field<QString>::value("C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10");
    m.accountName = Field<QString>::value("Work");
    m.recipientCount = Field<long long>::value(12);
    m.mailRowID = Field<QString>::value("4101");
    return m;
}

TEST(MailProbe, OnceShowsTheAccessLatencyAndEachFieldsPresenceNeverItsValue) {
    SelectedMessage message = fullMessage();
    const MailObservation observation{MailAccess::message(message), 0.042, at(0)};
    const QString digest = SelectionMonitor::digest(*message.messageID.get());
    // Lengths are those of the printed text. The recipient count 12 gives len=2 for its two
    // digits, and the received date gives len=25 for "2025-12-01 09:30:15 +0000". The subject
    // counts as five because the hand and its skin tone are one visible character, although the
    // string holds eight UTF-16 units.
    const QStringList expected{
        "access: Message selected, Message-ID digest " + digest,
        "latency_ms: 42",
        "message-id: present len=42",
        "subject: present len=5",
        "sender: error -1728",
        "received: present len=25",
        "sent: empty",
        "mailbox: present len=5",
        "accountID: present len=36",
        "accountName: present len=4",
        "recipients: present len=2",
        "rowid: present len=4",
    };
    EXPECT_EQ(MailProbe::onceLines(observation), expected);

    message.contentLength = Field<long long>::value(1234);
    const QStringList withContent = MailProbe::onceLines({MailAccess::message(message), 0.042, at(0)});
    // Ten field lines follow the access and latency lines, and the content length adds the
    // thirteenth.
    ASSERT_EQ(withContent.size(), 13);
    EXPECT_EQ(withContent.last(), "contentLength: present len=4");
    for (const QString& line : withContent) EXPECT_FALSE(line.contains("Work") || line.contains("4101"));
}

TEST(MailProbe, OnceWithoutAMessageShowsTwoLines) {
    // Latency is given in seconds and rounded to whole milliseconds: 0.0015 s is 1.5 ms and prints
    // as 2.
    EXPECT_EQ(MailProbe::onceLines({MailAccess::noSelection(), 0.0015, at(0)}),
              (QStringList{"access: No selection", "latency_ms: 2"}));
    EXPECT_EQ(MailProbe::onceLines({MailAccess::mailNotRunning(), 0, at(0)}),
              (QStringList{"access: Mail Stand-in not running", "latency_ms: 0"}));

    SelectedMessage noID = fullMessage();
    noID.messageID = Field<QString>::empty();
    const QStringList lines = MailProbe::onceLines({MailAccess::message(noID), 0.01, at(0)});
    EXPECT_EQ(lines[0], "access: Message selected, NO Message-ID");
    EXPECT_EQ(lines[2], "message-id: empty");
    // A message without an ID still gets its full report; only a reading without a message stops
    // after two lines.
    EXPECT_EQ(lines.size(), 12);
}

TEST(MailProbe, DatesAndLoopLinesHaveTheirFixedForms) {
    EXPECT_EQ(MailProbe::dateText(at(1764581415)), "2025-12-01 09:30:15 +0000");
    // The elapsed time keeps three decimals of a second, while the round trip is in whole
    // milliseconds: 0.6421 becomes 642.
    EXPECT_EQ(MailProbe::loopLine(0.6424, 0.6421, "No selection"), "t=0.642s rtt=642ms No selection");
    EXPECT_EQ(MailProbe::loopLine(12.0, 0, "Mail Stand-in not running"),
              "t=12.000s rtt=0ms Mail Stand-in not running");
}

// Answers its readings in turn, repeating the last one.
class ScriptedSource final : public SelectionSource {
public:
    explicit ScriptedSource(std::deque<MailAccess> readings) : readings_(std::move(readings)) {}
    QCoro::Task<MailObservation> observe(bool includeContent) override {
        asked.push_back(includeContent);
        // Copied before the pop, which destroys the front element. The last reading is never
        // popped, so the queue cannot run empty if it was given at least one.
        const MailAccess access = readings_.front();
        if (readings_.size() > 1) readings_.pop_front();
        co_return MailObservation{access, 0.001, Clock::system().now()};
    }
    std::vector<bool> asked;

private:
    std::deque<MailAccess> readings_;
};

TEST(MailProbe, LoopPrintsTheFirstReadingAndEachChangeUntilItsTimeIsUp) {
    // Five readings hold three runs of equal state, so three lines are expected: no selection, not
    // running, no selection.
    ScriptedSource source({MailAccess::noSelection(), MailAccess::noSelection(), MailAccess::mailNotRunning(),
                           MailAccess::mailNotRunning(), MailAccess::noSelection()});
    QStringList printed;
    QCoro::waitFor(MailProbe::loop(source, [&](const QString& line) { printed << line; }, 400ms, 20ms));
    ASSERT_EQ(printed.size(), 3);
    EXPECT_TRUE(printed[0].endsWith("ms No selection"));
    EXPECT_TRUE(printed[0].startsWith("t=0.0"));
    EXPECT_TRUE(printed[1].endsWith("ms Mail Stand-in not running"));
    EXPECT_TRUE(printed[2].endsWith("ms No selection"));
    // It keeps reading for its whole time, never asking for content.
    EXPECT_GE(source.asked.size(), 6u);
    // More than five requests show that the loop went on reading after the script had reached its
    // last entry.
    for (bool content : source.asked) EXPECT_FALSE(content);
}

}  // namespace
}  // namespace vantel
