// The message details reader, the scan source and the account aliases for real: each
// reading is answered by the running stand-in.
#include "Doubles/InMemoryDefaults.h"
#include "Mail/MailAccountAliases.h"
#include "Mail/MailProvider.h"
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "Mail/StandInReader.h"
#include "MailTestSupport.h"
#include "ScanErrorOf.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Account identifiers as the fixture's mailboxes and aliases are expected to report them.
const QString work = QStringLiteral("C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10");
const QString archive = QStringLiteral("7A9D3C2B-1E4F-4B6A-8C0D-5F2E9A1B3C47");

// The size limit comes from the caller, so each reader is tested with the limit it declares for
// itself.
std::shared_ptr<StandInReader> standIn(qsizetype maxReplyBytes) {
    return std::make_shared<StandInReader>(maxReplyBytes);
}

QString readersFixture() {
    return test::fixture(QStringLiteral("Mail/readers.json"));
}

MailScanSource scanSource() {
    return MailScanSource(&MailProvider::systemIsMailRunning, standIn(MailScanSource::systemMaxReplyBytes),
                          MailScanSource::systemDeadline);
}

}  // namespace

TEST(MessageDetailsEndToEnd, ReadsTheSelectedMessage) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail(readersFixture());
    MessageDetailsReader reader(standIn(MessageDetailsReader::systemMaxReplyBytes),
                                MessageDetailsReader::systemDeadline);

    const auto details = test::resultOf(reader.details(
        QStringLiteral("20261201093015.4F2A@mail.northwind.example"), MessageLocator::selection()));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->body, QStringLiteral("Hi Sam,\n\nCould we meet on Tuesday at 10:00?\n\nAna"));
    // List equality also compares order, so the parents must come back exactly as b, a, c.
    EXPECT_EQ(details->parentMessageIDs,
              (QStringList{QStringLiteral("b@northwind.example"), QStringLiteral("a@northwind.example"),
                           QStringLiteral("c@northwind.example")}));
    EXPECT_EQ(details->recipientDomains,
              (QStringList{QStringLiteral("northwind.example"), QStringLiteral("contoso.example")}));
    EXPECT_FALSE(details->isFromMe);

    // Selects the message whose Message-ID is asked for next; the reader answers only when the two
    // agree.
    mail.select({4102});
    const auto mine = test::resultOf(
        reader.details(QStringLiteral("sent-4102@northwind.example"), MessageLocator::selection()));
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->isFromMe);

    // Another message selected, a Message-ID with a line feed, two selected: nothing.
    EXPECT_FALSE(test::resultOf(reader.details(QStringLiteral("20261201093015.4F2A@mail.northwind.example"),
                                               MessageLocator::selection())));
    // Message 4102 is still selected, so the trailing line feed is the only difference from the
    // request that succeeded above. The identifier must not be trimmed into a match.
    EXPECT_FALSE(test::resultOf(
        reader.details(QStringLiteral("sent-4102@northwind.example\n"), MessageLocator::selection())));
    // The wanted message is one of the two selected, yet the reader must not pick it out.
    mail.select({4101, 4102});
    EXPECT_FALSE(test::resultOf(
        reader.details(QStringLiteral("sent-4102@northwind.example"), MessageLocator::selection())));
    // Going back to a single selection leaves the refused permission as the only reason for an
    // empty result.
    mail.select({4102});
    mail.control("permission", {{"state", "refused"}});
    EXPECT_FALSE(test::resultOf(
        reader.details(QStringLiteral("sent-4102@northwind.example"), MessageLocator::selection())));
}

TEST(MailScanEndToEnd, ListsMailboxesAndReadsListedMessages) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail(readersFixture());
    MailScanSource source = scanSource();

    const auto boxes = test::resultOf(source.mailboxes());
    // Stops the test on a wrong size, since the lines below index up to 3.
    ASSERT_EQ(boxes.size(), 4);
    // The expected order puts the inboxes of both accounts before the sent mailboxes; the last
    // value is true for the sent ones.
    EXPECT_EQ(boxes[0], (ScanMailbox{work, QStringLiteral("Work"), QStringLiteral("INBOX"), false}));
    EXPECT_EQ(boxes[1], (ScanMailbox{archive, QStringLiteral("Archive"), QStringLiteral("INBOX"), false}));
    EXPECT_EQ(boxes[2], (ScanMailbox{work, QStringLiteral("Work"), QStringLiteral("Sent Messages"), true}));
    EXPECT_EQ(boxes[3], (ScanMailbox{archive, QStringLiteral("Archive"), QStringLiteral("Sent"), true}));

    EXPECT_EQ(test::resultOf(source.count(boxes[2])), 1);
    EXPECT_EQ(test::resultOf(source.fingerprint(boxes[0])),
              (MailboxFingerprint{2, Clock::WallTime(std::chrono::seconds(1764581415))}));
    // An unknown account counts as empty and is not reported as an error.
    EXPECT_EQ(test::resultOf(source.count(ScanMailbox{QStringLiteral("no such account"), {}, {}, false})), 0);

    // Rows come back in rising position, so rows[1] holds position 2.
    const auto rows = test::resultOf(source.listing(boxes[0], 2, 1));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], (ListedMessage{2, Clock::WallTime(std::chrono::seconds(1764668100)),
                                      QStringLiteral("My own note"),
                                      QStringLiteral("Sam Okafor <SAM.OKAFOR@northwind.example>")}));

    // Listed at position 1 but now found at 2 (as after a message moved): still read.
    ListedMessage moved = rows[1];
    // The row now claims position 1 while its subject, date and sender belong to the message at 2.
    // The source has to find it by those, and once the subject differs as well it must return
    // nothing and not the message that sits at the given position.
    moved.position = 1;
    const auto scanned = test::resultOf(source.details(moved, boxes[0]));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->messageID, QStringLiteral("sent-4102@northwind.example"));
    EXPECT_TRUE(scanned->details.isFromMe);
    moved.subject = QStringLiteral("Another subject");
    EXPECT_EQ(test::resultOf(source.details(moved, boxes[0])), std::nullopt);

    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(test::errorOf(source.count(boxes[0])), ScanError::permissionDenied());
    // Restores the permission first, so that the next error can only come from the mail program
    // not running.
    mail.control("reset");
    mail.control("running", {{"on", false}});
    EXPECT_EQ(test::errorOf(source.count(boxes[0])), ScanError::mailNotRunning());
}

TEST(MailScanEndToEnd, ListsTheLargeMailboxWithinItsDeadline) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail(readersFixture());
    MailScanSource source = scanSource();
    const ScanMailbox large{archive, QStringLiteral("Archive"), QStringLiteral("INBOX"), false};

    const long long count = test::resultOf(source.count(large));
    ASSERT_EQ(count, 2500);
    const auto rows = test::resultOf(source.listing(large, count, 1));
    // Checked before the loop because rows[2499] is read below; with positions starting at 1, that
    // entry is position 2500.
    ASSERT_EQ(rows.size(), 2500);
    for (int i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].position, i + 1);
    EXPECT_EQ(rows[2499].subject, QStringLiteral("Generated message 2500"));
    // The first message is dated 1699999940, that is 1700000000 less 60 seconds.
    EXPECT_EQ(rows[0].date, Clock::WallTime(std::chrono::seconds(1700000000 - 60)));

    // Reads the highest position, so finding a message must also work at the far end of a large
    // mailbox.
    const auto last = test::resultOf(source.details(rows[2499], large));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->details.body, QStringLiteral("Body of generated message 2500."));
    EXPECT_EQ(last->details.recipientDomains, QStringList{QStringLiteral("archive.example")});
}

TEST(MailScanEndToEnd, AMessageArrivingDuringTheListingGivesChanged) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail(readersFixture());
    MailScanSource source = scanSource();
    const ScanMailbox large{archive, QStringLiteral("Archive"), QStringLiteral("INBOX"), false};

    // A message is added while the listing runs, so the count of 2500 given by the caller no
    // longer holds. The source must report the change and not return rows that may have shifted.
    mail.control("growDuringListing", {{"on", true}});
    EXPECT_EQ(test::errorOf(source.listing(large, 2500, 1)), ScanError::changed());
    // Listing again sees the new message.
    EXPECT_EQ(test::resultOf(source.listing(large, 2501, 1)).size(), 2501);
}

TEST(MailAccountAliasesEndToEnd, ReadsTheAddressesOnceAndReusesThem) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail(readersFixture());
    auto defaults = std::make_shared<InMemoryDefaults>();
    MailAccountAliases::Environment environment = MailAccountAliases::systemEnvironment(defaults);
    int runs = 0;
    std::vector<MailAccountAliases::Table> stored;
    const auto reader = standIn(MailAccountAliases::maxReplyBytes);
    environment.run = [&](const MailReading& reading, std::chrono::nanoseconds deadline) {
        ++runs;
        const RunnerOutcome outcome = reader->readBlocking(reading, deadline);
        EXPECT_EQ(outcome.which, RunnerOutcome::Case::output) << int(outcome.failure);
        return outcome;
    };
    // Keeps the original function before it is replaced. The new one calls this copy; calling
    // environment.store there would call itself without end.
    const auto store = environment.store;
    environment.store = [&](const MailAccountAliases::Table& table) {
        stored.push_back(table);
        store(table);
    };

    // With the mail program off, the refresh must neither start a reading nor count as having
    // looked, or the later refresh would have no reason to read.
    mail.control("running", {{"on", false}});
    MailAccountAliases::setEnvironment(environment);
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(MailAccountAliases::looked());

    mail.control("reset");
    // The first call reads and stores the table, the second finds that done, so one run and one
    // stored table remain after two calls.
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(stored.size(), 1u);
    // One account can own several addresses: two lead to the work account and one to the archive.
    EXPECT_EQ(stored[0], (MailAccountAliases::Table{{QStringLiteral("sam.okafor@northwind.example"), work},
                                                    {QStringLiteral("sam@okafor.example"), work},
                                                    {QStringLiteral("sam@archive.example"), archive}}));
    // Where the Gmail side looks for them.
    EXPECT_EQ(MailAccountAliases::stored(*defaults), stored[0]);
}
