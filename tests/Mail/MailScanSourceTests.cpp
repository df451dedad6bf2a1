/*
 * Tests how MailScanSource asks for mailboxes, counts, fingerprints, listings and message details,
 * and how it turns the answers into values or a ScanError. A queued reader hands out prepared
 * answers in order and records the readings and deadlines it was given. Checks that need no
 * client, such as a bad account id or Mail not running, come before a reading, and the tests prove
 * this by an empty list of readings. In the error numbers, -1 means the reader failed, -2 a bad
 * account id and -3 an answer that can't be read.
 */
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"
#include "MailTestSupport.h"
#include "QueuedReader.h"
#include "ScanErrorOf.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Character 31 separates fields and character 30 separates records. Both may occur inside a field
// only in escaped form.
const QChar scanUS(31);
const QChar scanRS(30);

// The values are the account id, the account name, the mailbox name and whether it holds sent
// mail. badID differs only in the line break in its id.
const ScanMailbox inbox{QStringLiteral("ACC-1"), QStringLiteral("Work"), QStringLiteral("INBOX"), false};
const ScanMailbox badID{QStringLiteral("ACC\n1"), QStringLiteral("Work"), QStringLiteral("INBOX"), false};

// source is declared last because it takes the runner and reads running through this; a test can
// change running between two calls.
struct ScanFixture {
    std::shared_ptr<test::QueuedReader> runner = std::make_shared<test::QueuedReader>();
    bool running = true;
    MailScanSource source{[this] { return running; }, runner, 10s};
};

Clock::WallTime at(long long seconds) {
    return Clock::WallTime(std::chrono::seconds(seconds));
}

}  // namespace

TEST(MailScanSource, LocatorRoundsTheDateAndLeavesOutTextsWithControlCharacters) {
    // The date of 1.5 s is rounded to 2 whole seconds. The subject contains a tab, so the locator
    // gives no subject at all and not a cleaned one, which would fail to match the message.
    const ListedMessage row{7, Clock::WallTime(std::chrono::milliseconds(1500)), QStringLiteral("a\tb"),
                            std::nullopt};
    EXPECT_EQ(MailScanSource::locator(inbox, row),
              MessageLocator::listed({QStringLiteral("ACC-1"), false, 7, 2, std::nullopt, std::nullopt}));
}

TEST(MailScanSource, AsksTheClientInTypedReadings) {
    using Kind = MailReading::Kind;
    ScanFixture f;
    const ScanMailbox sent{QStringLiteral("ACC-1"), QStringLiteral("Work"), QStringLiteral("Sent"), true};
    // Answers are used in the order of the calls below: an empty mailbox list, the count 3, then
    // X, the answer for something that isn't there, for the other three.
    f.runner->answer(QString());
    f.runner->answer(QStringLiteral("3"));
    for (int i = 0; i < 3; ++i) f.runner->answer(QStringLiteral("X"));
    QCoro::waitFor(f.source.mailboxes());
    EXPECT_EQ(QCoro::waitFor(f.source.count(sent)), 3);
    QCoro::waitFor(f.source.fingerprint(sent));
    QCoro::waitFor(f.source.listing(sent, 3, 1));
    EXPECT_EQ(
        QCoro::waitFor(f.source.details(ListedMessage{2, at(100), QStringLiteral("Hi"), std::nullopt}, sent)),
        std::nullopt);

    const std::vector<MailReading>& readings = f.runner->readings;
    ASSERT_EQ(readings.size(), 5u);
    // The client limit depends on the kind of reading. A listing has 120 s even for three
    // messages, while details get 6 s.
    const struct {
        Kind kind;
        std::chrono::milliseconds limit;
    } expected[] = {{Kind::mailboxes, 10s},
                    {Kind::count, 10s},
                    {Kind::fingerprint, 10s},
                    {Kind::listing, 120s},
                    {Kind::details, 6s}};
    for (size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(readings[i].kind, expected[i].kind) << i;
        EXPECT_EQ(readings[i].clientLimit, expected[i].limit) << i;
        // Count, fingerprint and listing name the mailbox in the reading itself. The mailbox list
        // needs none, and details carry it in the locator, which is checked below.
        if (i >= 1 && i <= 3) {
            EXPECT_EQ(readings[i].accountID, QStringLiteral("ACC-1"));
            EXPECT_TRUE(readings[i].sent);
        }
    }
    ASSERT_TRUE(readings[4].at.listing);
    EXPECT_EQ(*readings[4].at.listing, (MessageLocator::Listing{QStringLiteral("ACC-1"), true, 2, 100,
                                                                QStringLiteral("Hi"), std::nullopt}));
}

TEST(MailScanSource, ListingDeadlines) {
    // The deadline is 0.3 ms a message, kept between 10 s and 120 s, and then multiplied by the
    // second argument. So 100000 messages give 30 s, and 60 s with a factor of 2. One million
    // would need 300 s but is held to 120 s, and the factor 3 then makes 360 s, as the limit
    // applies before the multiplication. A factor of 0 counts as 1.
    EXPECT_EQ(MailScanSource::listingDeadline(1000, 1), 10s);
    EXPECT_EQ(MailScanSource::listingDeadline(33333, 1), 10s);
    EXPECT_EQ(MailScanSource::listingDeadline(100000, 1), 30s);
    EXPECT_EQ(MailScanSource::listingDeadline(1000000, 1), 120s);
    EXPECT_EQ(MailScanSource::listingDeadline(100000, 2), 60s);
    EXPECT_EQ(MailScanSource::listingDeadline(100000, 0), 30s);
    EXPECT_EQ(MailScanSource::listingDeadline(1000000, 3), 360s);
}

TEST(MailScanSource, ReadsSecondsAsDates) {
    EXPECT_EQ(MailScanSource::date(QStringLiteral(" 1764581415\t")), at(1764581415));
    // Dates are rounded to whole seconds, and halves go away from zero: 1764581415.5 becomes
    // 1764581416 and -0.5 becomes -1.
    EXPECT_EQ(MailScanSource::date(QStringLiteral("1.7645814155e9")), at(1764581416));
    EXPECT_EQ(MailScanSource::date(QStringLiteral("-0.5")), at(-1));
    EXPECT_EQ(MailScanSource::date(QStringLiteral("+2.4")), at(2));
    // Spaces and tabs around the number are accepted, but a line break isn't. Infinity, hex and a
    // number too large for a double give no date.
    for (const char* bad : {"", " ", "12x", "1 2", "\n12", "inf", "nan", "0x10", "1e400"})
        EXPECT_EQ(MailScanSource::date(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(MailScanSource, MapsRunnerOutcomesToErrors) {
    struct Case {
        RunnerOutcome outcome;
        ScanError error;
    };
    // Different causes end in the same error where the user's next step is the same: not connected
    // and refused both mean that permission is denied, and a time-out is the same whether the
    // reader or the client reports it.
    const std::vector<Case> cases{
        {RunnerOutcome::timedOut(), ScanError::timedOut()},
        {RunnerOutcome::failed(), ScanError::failed(-1)},
        {RunnerOutcome::clientFailed(MailClientFailure::notRunning), ScanError::mailNotRunning()},
        {RunnerOutcome::clientFailed(MailClientFailure::notConnected), ScanError::permissionDenied()},
        {RunnerOutcome::clientFailed(MailClientFailure::refused), ScanError::permissionDenied()},
        {RunnerOutcome::clientFailed(MailClientFailure::timedOut), ScanError::timedOut()},
        {RunnerOutcome::clientFailed(MailClientFailure::unreadable), ScanError::failed(-3)},
    };
    for (const Case& c : cases) {
        ScanFixture f;
        f.runner->outcomes.push_back(c.outcome);
        EXPECT_EQ(test::errorOf(f.source.count(inbox)), c.error) << int(c.outcome.which);
    }
}

TEST(MailScanSource, BadAccountIDAndMailNotRunningAskNothing) {
    ScanFixture f;
    // The row is a valid one, so the errors below come from the mailbox or from the running state.
    const ListedMessage row{1, at(10), QStringLiteral("s"), {}};
    EXPECT_EQ(test::errorOf(f.source.count(badID)), ScanError::failed(-2));
    EXPECT_EQ(test::errorOf(f.source.fingerprint(badID)), ScanError::failed(-2));
    EXPECT_EQ(test::errorOf(f.source.listing(badID, 10, 1)), ScanError::failed(-2));
    EXPECT_EQ(test::errorOf(f.source.details(row, badID)), ScanError::failed(-2));
    f.running = false;
    EXPECT_EQ(test::errorOf(f.source.details(row, badID)),
              ScanError::failed(-2));  // the bad id is reported first
    EXPECT_EQ(test::errorOf(f.source.count(inbox)), ScanError::mailNotRunning());
    EXPECT_EQ(test::errorOf(f.source.mailboxes()), ScanError::mailNotRunning());
    // No date and no subject: nothing to check the message against.
    f.running = true;
    // The sender alone isn't enough to recognise the message, so the result is empty without an
    // error.
    EXPECT_EQ(test::resultOf(f.source.details(ListedMessage{1, {}, {}, QStringLiteral("s")}, inbox)),
              std::nullopt);
    // Covers the whole test: none of the calls above reached the reader.
    EXPECT_TRUE(f.runner->readings.empty());
}

TEST(MailScanSource, ReadsCounts) {
    struct Case {
        const char* answer;
        std::optional<long long> count;  // none: failed(-3)
    };
    // X means there is no such mailbox and counts as 0. One line break at the end is accepted, a
    // space isn't, and a number beyond 64 bits is an error and not a wrapped value.
    for (const Case& c : std::vector<Case>{{"X", 0},
                                           {"42\n", 42},
                                           {"+7", 7},
                                           {"4 2", {}},
                                           {"42 ", {}},
                                           {"", {}},
                                           {"99999999999999999999", {}}}) {
        ScanFixture f;
        f.runner->answer(QString::fromLatin1(c.answer));
        if (c.count)
            EXPECT_EQ(test::resultOf(f.source.count(inbox)), *c.count) << c.answer;
        else
            EXPECT_EQ(test::errorOf(f.source.count(inbox)), ScanError::failed(-3)) << c.answer;
    }
}

TEST(MailScanSource, ReadsFingerprints) {
    struct Case {
        const char* answer;
        std::optional<MailboxFingerprint> fingerprint;  // none: failed(-3)
    };
    // The count before the first bar is required, and so is the bar. The date after it is
    // optional: in "3|99|x" the rest, "99|x", isn't a number, so the date is left empty and the
    // count 3 still stands.
    const std::vector<Case> cases{
        {"X", MailboxFingerprint{0, {}}},
        {"0|", MailboxFingerprint{0, {}}},
        {"12|", MailboxFingerprint{12, {}}},
        {"12|1.5e3", MailboxFingerprint{12, at(1500)}},
        {"3|99|x", MailboxFingerprint{3, {}}},
        {"|12", {}},
        {"12", {}},
        {"a|12", {}},
    };
    for (const Case& c : cases) {
        ScanFixture f;
        f.runner->answer(QString::fromLatin1(c.answer));
        if (c.fingerprint)
            EXPECT_EQ(test::resultOf(f.source.fingerprint(inbox)), *c.fingerprint) << c.answer;
        else
            EXPECT_EQ(test::errorOf(f.source.fingerprint(inbox)), ScanError::failed(-3)) << c.answer;
    }
}

TEST(MailScanSource, ParsesListings) {
    ScanFixture f;
    // The escape %25 is decoded to a percent sign, so the subject reads "50% off".
    const QString row1 = QStringList{QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("50%25 off"),
                                     QStringLiteral("A <a@x>")}
                             .join(scanUS);
    // Empty fields become empty optionals; a row needs only its number.
    const QString row2 = QStringList{QStringLiteral("2"), QString(), QString(), QString()}.join(scanUS);
    f.runner->answer(QStringList{QStringLiteral("L"), row1, row2}.join(scanRS));
    const auto rows = test::resultOf(f.source.listing(inbox, 100000, 2));
    EXPECT_EQ(rows, (QList<ListedMessage>{{1, at(100), QStringLiteral("50% off"), QStringLiteral("A <a@x>")},
                                          {2, {}, {}, {}}}));
    // 100000 messages give 30 s, doubled by the factor 2.
    EXPECT_EQ(f.runner->deadlines.front(), 60s);

    // L alone is a listing without rows, and X a mailbox that isn't there; both give an empty
    // list. C says that the mailbox changed during the reading, which is an error of its own.
    f.runner->answer(QStringLiteral("L"));
    EXPECT_TRUE(test::resultOf(f.source.listing(inbox, 0, 1)).isEmpty());
    f.runner->answer(QStringLiteral("X"));
    EXPECT_TRUE(test::resultOf(f.source.listing(inbox, 0, 1)).isEmpty());
    f.runner->answer(QStringLiteral("C"));
    EXPECT_EQ(test::errorOf(f.source.listing(inbox, 0, 1)), ScanError::changed());

    const QString three = QStringList{QStringLiteral("3"), QString(), QString()}.join(scanUS);
    const QString zero = QStringList{QStringLiteral("0"), QString(), QString(), QString()}.join(scanUS);
    // A row with three fields, a row number of 0, a first record other than L and "LL" are
    // refused. In the first case row1 is good, yet the whole listing fails, so a caller can't take
    // a partial listing for a full one.
    for (const QString& bad : {QStringList{QStringLiteral("L"), row1, three}.join(scanRS),
                               QStringList{QStringLiteral("L"), zero}.join(scanRS),
                               QStringList{row1}.join(scanRS), QStringLiteral("LL")}) {
        f.runner->answer(bad);
        EXPECT_EQ(test::errorOf(f.source.listing(inbox, 0, 1)), ScanError::failed(-3));
    }
}

TEST(MailScanSource, ParsesMailboxLists) {
    // Bad records are skipped here and the good ones kept, unlike in a listing. Skipped are the
    // one with five fields, the one without an account id and the one whose last field is 2, as it
    // may only be 0 or 1.
    const QString answer =
        QStringList{
            QStringList{QStringLiteral("A%1E"), QStringLiteral("Work"), QStringLiteral("INBOX"),
                        QStringLiteral("0")}
                .join(scanUS),
            QStringList{QStringLiteral("B"), QStringLiteral("Home"), QStringLiteral("INBOX"),
                        QStringLiteral("0"), QStringLiteral("x")}
                .join(scanUS),
            QStringList{QString(), QStringLiteral("Nobody"), QStringLiteral("INBOX"), QStringLiteral("0")}
                .join(scanUS),
            QStringList{QStringLiteral("C"), QStringLiteral("Other"), QStringLiteral("Box"),
                        QStringLiteral("2")}
                .join(scanUS),
            QStringList{QStringLiteral("A%1E"), QStringLiteral("Work"), QStringLiteral("Sent"),
                        QStringLiteral("1")}
                .join(scanUS),
        }
            .join(scanRS);
    // The id was sent as A%1E. It has to be decoded after the answer is split, or its separator
    // would cut the record.
    const QString a = QStringLiteral("A") + scanRS;
    EXPECT_EQ(MailScanSource::parseMailboxes(answer),
              (QList<ScanMailbox>{{a, QStringLiteral("Work"), QStringLiteral("INBOX"), false},
                                  {a, QStringLiteral("Work"), QStringLiteral("Sent"), true}}));
    EXPECT_TRUE(MailScanSource::parseMailboxes(QString()).isEmpty());
}

TEST(MailScanSource, ReadsDetailsOfAListedMessage) {
    ScanFixture f;
    const ListedMessage row{3, at(10), QStringLiteral("Hello"), QStringLiteral("A <a@x>")};
    const QStringList five{QStringLiteral("Vhi"), QStringLiteral("V"), QStringLiteral("V"),
                           QStringLiteral("V"), QStringLiteral("V")};
    // Details take six fields, with the message id last; the line break at the end is dropped. The
    // next two answers are X, for a message that isn't there, and five fields, which is one too
    // few.
    f.runner->answer((five + QStringList{QStringLiteral("Vmid@x")}).join(scanUS) + u'\n');
    f.runner->answer(QStringLiteral("X"));
    f.runner->answer(five.join(scanUS));
    const auto scanned = test::resultOf(f.source.details(row, inbox));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->messageID, QStringLiteral("mid@x"));
    ASSERT_FALSE(f.runner->readings.empty());
    // The reading points at the message by the same locator that the static function builds, so
    // the client can check date, subject and sender before it answers.
    EXPECT_EQ(f.runner->readings.front().at, MailScanSource::locator(inbox, row));
    EXPECT_EQ(f.runner->deadlines.front(), 10s);
    EXPECT_EQ(test::resultOf(f.source.details(row, inbox)), std::nullopt);
    EXPECT_EQ(test::errorOf(f.source.details(row, inbox)), ScanError::failed(-3));
}

TEST(MailScanSource, RefusesAnswersTooLongToBeReal) {
    ScanFixture f;
    // An answer of this length ends in the same error as malformed text, so callers need no
    // separate case for it.
    f.runner->answer(QString(33554431, u'7'));
    EXPECT_EQ(test::errorOf(f.source.count(inbox)), ScanError::failed(-3));
}
