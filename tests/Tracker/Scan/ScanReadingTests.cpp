/*
 * Runs the scanner over scripted mailboxes to check what happens between reading a message's
 * details and filing it. The tests mostly act through the fake mail client's hook, which changes a
 * mailbox, throws or stops the run just as a details request is made. They then compare the filed
 * IDs, the request log, the skipped count and the stored resume end. The resume end is exclusive:
 * a resumed run takes up only messages dated before it, which is why several expectations turn on
 * a single second.
 */
#include "ScanFakes.h"

#include "Mail/ScanError.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace vantel::test;

namespace {

// The fixed prefix gets the subject past the scanner's pre-check. Without an id, the whole
// subject, prefix included, is what the filer records.
FakeMessage readJob(std::int64_t date, const QString& subject, const QString& id = {}) {
    return {date, "Your application for " + subject, "Talent <jobs@acme.com>", id};
}

}  // namespace

// A and B share the second "ten". After A alone the resume end must stay at the scan start,
// because moving it to "ten" would shut B out of a resumed run. It moves to "ten" once B is done,
// and to C's date after C.
TEST(InboxScanReading, SameSecondCandidatesMoveTheResumePointAfterTheLast) {
    ScanFixture f;
    const std::int64_t ten = f.now() - 3600;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, readJob(ten - 3600, "C"));
    f.mail->add(inbox, readJob(ten, "B"));
    f.mail->add(inbox, readJob(ten, "A"));
    QList<std::pair<ScanState, std::optional<std::int64_t>>> steps;
    // The resume end is read inside the signal, which pairs each progress step with what is stored
    // at that moment. Counting and finished are left out.
    QObject::connect(f.scanner.get(), &InboxScanner::stateChanged, [&] {
        if (f.scanner->state().which == ScanState::Case::scanning)
            steps.append({f.scanner->state(), f.resumeEnd()});
    });
    f.start();
    EXPECT_EQ(steps, (QList<std::pair<ScanState, std::optional<std::int64_t>>>{
                         {ScanState::scanning(0, 3), f.now()},
                         {ScanState::scanning(1, 3), f.now()},
                         {ScanState::scanning(2, 3), ten},
                         {ScanState::scanning(3, 3), ten - 3600}}));
    EXPECT_EQ(f.scanner->state(), ScanState::finished(3));
}

// Message IDs are compared within an account: the copy in "Work" is dropped, while the one in
// account "b" is filed. In the second half the filer refuses the first copy, and the other copy is
// still not offered to it.
TEST(InboxScanReading, OneEmailInTwoMailboxesIsFiledOnceAndARefusalStillCountsAsSeen) {
    ScanFixture f;
    f.mail->add(inboxOf("a"), readJob(f.now() - 100, "A", "<one@x>"));
    f.mail->add(ScanMailbox{"a", "a mail", "Work", false}, readJob(f.now() - 100, "A", "<one@x>"));
    f.mail->add(inboxOf("b"), readJob(f.now() - 50, "A", "<one@x>"));  // another account: its own email
    f.start();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"<one@x>", "<one@x>"}));
    // The ID is known only from the details, so the duplicate has to be read before it can be
    // dropped: three reads for two filings.
    EXPECT_EQ(f.mail->log.count("details Your application for A"), 3);
    EXPECT_EQ(f.scanner->filed(), 2);

    ScanFixture g;
    g.filer.answer = false;
    g.mail->add(inboxOf("a"), readJob(g.now() - 100, "A", "<one@x>"));
    g.mail->add(ScanMailbox{"a", "a mail", "Work", false}, readJob(g.now() - 100, "A", "<one@x>"));
    g.start();
    EXPECT_EQ(g.filer.filedIDs.size(), 1);
    EXPECT_EQ(g.scanner->state(), ScanState::finished(0));
}

// The list A, B, C, D becomes Lunch, A, C, D during the first read. Position 1 then holds Lunch,
// whose key differs from A's, so a fresh listing is needed; it finds A at 2, C at 3 and D at 4,
// and no B.
TEST(InboxScanReading, DeletedAndShiftedMessagesAreFoundThroughOneFreshListing) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, readJob(f.now() - 400, "D"));
    f.mail->add(inbox, readJob(f.now() - 300, "C"));
    f.mail->add(inbox, readJob(f.now() - 200, "B"));
    f.mail->add(inbox, readJob(f.now() - 100, "A"));
    bool changed = false;
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        // Changes the mailbox once only; repeating it on later reads would shift the positions
        // again after the fresh listing.
        if (op != FakeMail::Op::details || changed) return;
        changed = true;
        auto& list = f.mail->contents[inbox];
        list.removeAt(1);                       // B deleted
        list.prepend({f.now() - 10, "Lunch"});  // new mail shifts every position
    };
    f.start();
    EXPECT_EQ(f.filer.filedIDs,
              (QStringList{"Your application for A", "Your application for C", "Your application for D"}));
    // One listing for the run and one after the shift. The missing B causes no third.
    EXPECT_EQ(f.mail->log.count("listing INBOX"), 2);
    EXPECT_EQ(f.scanner->skipped(), 0);  // a message gone is not one that could not be read
    EXPECT_EQ(f.scanner->state(), ScanState::finished(3));
}

// Both messages have the same date, subject and sender, so their rows can't be told apart. Once
// the first is removed, the second moves to position 1 and answers the first request there;
// position 2 is then past the end, and one message is filed in all.
TEST(InboxScanReading, TwoCandidatesOfOneKeyTakeTheFreshPositionsInOrder) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, readJob(f.now() - 100, "A", "<second@x>"));
    f.mail->add(inbox, readJob(f.now() - 100, "A", "<first@x>"));
    bool changed = false;
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op != FakeMail::Op::details || changed) return;
        changed = true;
        f.mail->contents[inbox].removeAt(0);
    };
    f.start();
    EXPECT_EQ(f.filer.filedIDs, (QStringList{"<second@x>"}));
    EXPECT_EQ(f.scanner->state(), ScanState::finished(1));
}

// The fake still returns the details after the hook has acted, so the empty filer shows that the
// scanner checks for a stop between reading and filing. A pause leaves the resume end at the scan
// start because no message was completed.
TEST(InboxScanReading, AStopOrPauseDuringAReadDropsThatMessageBeforeFiling) {
    for (const bool stop : {false, true}) {
        ScanFixture f;
        f.mail->add(inboxOf("a"), readJob(f.now() - 200, "B"));
        f.mail->add(inboxOf("a"), readJob(f.now() - 100, "A"));
        f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
            if (op != FakeMail::Op::details) return;
            if (stop)
                f.scanner->stop();
            else
                f.scanner->pause();
        };
        f.start();
        EXPECT_TRUE(f.filer.filedIDs.isEmpty());
        EXPECT_EQ(f.scanner->state(), stop ? ScanState::idle() : ScanState::paused());
        EXPECT_EQ(f.resumeEnd(), stop ? std::nullopt : std::optional(f.now()));
    }
}

// "slow" is read first and shares its second with "neighbour". The resume end becomes that second
// plus one, which keeps "neighbour" inside the resumed window.
TEST(InboxScanReading, AFirstReadTimeoutSkipsOnlyThatMessage) {
    ScanFixture f;
    const std::int64_t second = f.now() - 100;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, readJob(second - 50, "older"));
    f.mail->add(inbox, readJob(second, "neighbour"));
    f.mail->add(inbox, readJob(second, "slow"));
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage* at) {
        if (op == FakeMail::Op::details && at->subject == "Your application for slow")
            throw ScanError::timedOut();
    };
    f.start();
    EXPECT_EQ(f.scanner->state(), ScanState::paused(QString("Mail Stand-in is busy")));
    EXPECT_EQ(f.scanner->skipped(), 1);
    EXPECT_EQ(f.resumeEnd(), second + 1);
    f.resume();
    EXPECT_EQ(f.filer.filedIDs,
              (QStringList{"Your application for neighbour", "Your application for older"}));
    // "slow" lies inside the resumed window as well, so this count shows that the skip is
    // remembered and the message isn't requested again.
    EXPECT_EQ(f.mail->log.count("details Your application for slow"), 1);
    EXPECT_EQ(f.scanner->state(), ScanState::finished(2));
    EXPECT_EQ(f.scanner->skipped(), 1);
}

// Unlike a timeout on the first read, one on the repeated read skips nothing: the message stays
// within the window for the next resume.
TEST(InboxScanReading, ATimeoutOnTheSecondReadKeepsTheResumePoint) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, readJob(f.now() - 100, "A"));
    int reads = 0;
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage*) {
        if (op != FakeMail::Op::details) return;
        // Pushes A to position 2, so the read at position 1 meets another key and the scanner has
        // to look again. The second read is the one that times out.
        if (++reads == 1)
            f.mail->contents[inbox].prepend({f.now() - 5, "Lunch"});
        else
            throw ScanError::timedOut();
    };
    f.start();
    EXPECT_EQ(f.scanner->state(), ScanState::paused(QString("Mail Stand-in is busy")));
    EXPECT_EQ(f.resumeEnd(), f.now());
    EXPECT_EQ(f.scanner->skipped(), 0);
}

// Here the message stays in the listing but can't be read at either try, so it counts as skipped.
// A message gone from the fresh listing does not.
TEST(InboxScanReading, AMessageStillMissingAfterTheFreshListingIsSkipped) {
    ScanFixture f;
    const ScanMailbox inbox = inboxOf("a");
    f.mail->add(inbox, readJob(f.now() - 100, "A"));
    f.mail->before = [&](FakeMail::Op op, const ScanMailbox&, const ListedMessage* at) {
        // The pointer leads to the non-const parameter of details(), so the write is allowed.
        // Position 99 is past the end of a list of one, which makes every read come back empty.
        if (op == FakeMail::Op::details) const_cast<ListedMessage*>(at)->position = 99;
    };
    f.start();
    EXPECT_EQ(f.scanner->skipped(), 1);
    EXPECT_EQ(f.scanner->state(), ScanState::finished(0));
}
