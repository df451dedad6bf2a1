/*
 * Seeds a temporary database with demo data and reads it back through stores opened afterwards.
 * Seeding runs in the background and reports through a future, so the tests keep the event loop
 * turning until it finishes. Dates are counted from one fixed moment, and many expected values
 * come from internshipFilings(), the list the tracker step files. The last test checks that the
 * demo selection source holds back its answer until that future is done.
 */
#include "App/Demo/DemoSeeding.h"
#include "App/Demo/DemoSelectionSource.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace std::chrono_literals;

const Clock::WallTime now = Clock::WallTime(std::chrono::seconds(1'800'000'000));

// Counts whole days from now, negative for the past. Integer division cuts towards zero, so 36
// hours ago gives -129600 / 86400 = -1, not -2.
int daysFromNow(Clock::WallTime time) {
    return int(std::chrono::duration_cast<std::chrono::seconds>(time - now).count() / 86400);
}

// Keeps this thread's event loop running while it waits, so work posted to this thread can still
// go on. Blocking on the future would hold that work up.
void waitFor(const QFuture<void>& future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(DemoSeeding, SeedsCompaniesEmailsAndNotesThatMeetAtTheSelectedMessage) {
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    {
        // The block destroys the actor, and with it the store it owns, before the file is opened
        // again below.
        NoteStoreActor notes(std::make_unique<NoteStore>(path));
        waitFor(DemoSeeding::start(path, notes, now));
    }

    OrganizerStore organizer(path);
    std::map<QString, int> emailsByCompany;
    std::optional<QUuid> first;
    for (const ThreadSummary& thread : organizer.threads()) {
        emailsByCompany[thread.name] = thread.itemCount;
        if (thread.name == DemoSeeding::threadCompanies()[0]) first = thread.id;
    }
    // The thread step's emails, the waiting email and each company's tracker emails,
    // which the store files into the company's thread too.
    std::map<QString, int> tracked;
    for (const auto& filing : DemoSeeding::internshipFilings(now)) ++tracked[filing.company.name];
    const std::map<QString, int> own{
        {"Northwind Labs", 5},       {"Bluegate Systems", 4}, {"Fernway Studio", 3},
        {"Harborline Analytics", 3}, {"Quillstone", 1},  // the third intern company: only its waiting email
    };
    // A thread holds a company's own emails plus its tracker filings: Quillstone's count has to be
    // 1 plus the number of filings under that name.
    for (const auto& [name, count] : own)
        EXPECT_EQ(emailsByCompany[name], count + tracked[name]) << name.toStdString();
    // Both maps hold one entry per company, so equal sizes mean the seeding made no threads beyond
    // the tracked companies. Since operator[] above adds a missing name, the sizes are compared
    // after that loop with the same names in both.
    EXPECT_EQ(emailsByCompany.size(), tracked.size());
    ASSERT_TRUE(first);
    QStringList subjects;
    for (const ThreadItem& item : organizer.threadItems(*first)) subjects << item.title.value_or(QString());
    EXPECT_TRUE(subjects.contains("Next steps: technical interview"));

    NoteStore store(path);
    // Looks a note up by the short message ID used in the demo data. No note gives nullopt, which
    // differs from a note with empty text.
    const auto noteOf = [&](const QString& id) -> std::optional<QString> {
        if (auto note = store.note(DemoSeeding::identity(id))) return note->content;
        return std::nullopt;
    };
    EXPECT_TRUE(noteOf("h0@x"));
    EXPECT_TRUE(noteOf("h1@x"));
    EXPECT_FALSE(noteOf("h2@x"));
    EXPECT_FALSE(noteOf("h4@x"));
    EXPECT_EQ(noteOf("h3@x"), DemoSeeding::selectedNote()) << "the longer note replaces the thread's";
    EXPECT_EQ(noteOf("w0@x"), QString("Sent Tuesday. Ask for results if quiet by Friday."));
    EXPECT_TRUE(noteOf("w3@x"));

    // Each waiting email waits since its own number of days before now, without a due day.
    std::map<QString, int> waitingDays;
    for (const ThreadItem& item : organizer.followedEmails()) {
        EXPECT_EQ(item.status, TrackerStatus::waiting);
        EXPECT_EQ(item.dueOn, std::nullopt);
        // The waiting began before now, so daysFromNow is negative and the sign is turned: -9
        // becomes 9 for w0@x. An email without a start date stays out of the map and makes the
        // comparison below fail.
        if (item.statusSince) waitingDays[*item.identity.messageID()] = -daysFromNow(*item.statusSince);
    }
    const std::map<QString, int> expectedWaits{{"w0@x", 9}, {"w1@x", 6}, {"w2@x", 3}, {"w3@x", 1}};
    EXPECT_EQ(waitingDays, expectedWaits);

    const SelectedMessage selected = DemoSeeding::selectedMessage(now);
    // This is the same h3@x whose longer note was checked above, so the message shown as selected
    // has a note to go with it.
    EXPECT_EQ(selected.messageID, Field<QString>::value("h3@x"));
    EXPECT_EQ(selected.accountID, Field<QString>::value("ACCT-1"));
    EXPECT_EQ(selected.dateReceived, Field<Clock::WallTime>::value(now - 7200s));
    EXPECT_EQ(selected.accountName, Field<QString>::empty());
    EXPECT_FALSE(selected.contentLength);
}

TEST(DemoSeeding, TheTrackerStepFilesOneItemPerCompanyAndRole) {
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    {
        NoteStoreActor notes(std::make_unique<NoteStore>(path));
        waitFor(DemoSeeding::start(path, notes, now));
    }
    OrganizerStore organizer(path);
    std::map<std::pair<QString, QString>, ApplicationSummary> items;
    for (const ApplicationSummary& item : organizer.applications(TrackerInfo::internshipsID(), true))
        items[{item.companyName, item.role}] = item;
    std::map<std::pair<QString, QString>, const DemoSeeding::Filing*> last;
    std::map<std::pair<QString, QString>, int> emails;
    const auto filings = DemoSeeding::internshipFilings(now);
    for (const auto& filing : filings) {
        // Filings come in order, so a later one overwrites an earlier one and the last of each
        // item remains. The pointers lead into filings, which must not change while they are in
        // use.
        last[{filing.company.name, filing.role}] = &filing;
        ++emails[{filing.company.name, filing.role}];
    }
    ASSERT_EQ(items.size(), 35u);
    for (const auto& [key, filing] : last) {
        ASSERT_TRUE(items.count(key)) << key.first.toStdString() << " / " << key.second.toStdString();
        const ApplicationSummary& item = items.at(key);
        // A filed email never leaves an item at saved: the store moves it on to applied.
        const ApplicationStage stage =
            filing->stage == ApplicationStage::saved ? ApplicationStage::applied : filing->stage;
        EXPECT_EQ(item.stage, StageRef::builtin(stage)) << key.first.toStdString();
        EXPECT_EQ(item.emailCount, emails.at(key));
        // The item's latest mail date must be that of its last filing, so the filings of one item
        // have to run forward in time.
        EXPECT_EQ(item.lastEmailAt, filing->mailDate);
        // Deadlines are compared just for items whose last filing carries one.
        if (filing->deadline) {
            EXPECT_EQ(item.deadline, filing->deadline) << key.first.toStdString();
        }
    }
}

TEST(DemoSeeding, AStoreThatCannotOpenEndsTheSeedingQuietly) {
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    {
        NoteStoreActor notes(std::make_unique<NoteStore>(path));
        // The actor's own store opens normally; only the path given to start() names a file that
        // is not there. The future must still finish, or waitFor would never return.
        waitFor(DemoSeeding::start(folder.file("missing.sqlite"), notes, now));
    }
    EXPECT_FALSE(NoteStore(path).note(DemoSeeding::identity("h0@x"))) << "no step ran";
}

TEST(DemoSeeding, TrackerFilingsFollowTheirStagePathsAndDates) {
    const auto filings = DemoSeeding::internshipFilings(now);
    ASSERT_EQ(filings.size(), 73u);
    EXPECT_EQ(std::count_if(filings.begin(), filings.end(), [](const auto& f) { return f.intern; }), 51);

    // The last filing of each item carries its deadline, in days from now.
    std::map<std::pair<bool, int>, const DemoSeeding::Filing*> last;
    // Item numbers repeat between the two groups, so the key needs the intern flag as well: item 3
    // has a deadline in 2 days as an internship and in 6 days otherwise.
    for (const auto& filing : filings) last[{filing.intern, filing.item}] = &filing;
    const auto deadline = [&](bool intern, int item) -> std::optional<int> {
        const auto* filing = last.at({intern, item});
        if (!filing->deadline) return std::nullopt;
        return daysFromNow(*filing->deadline);
    };
    EXPECT_EQ(deadline(true, 2), 4);
    EXPECT_EQ(deadline(true, 3), 2);
    EXPECT_EQ(deadline(true, 5), 10);
    EXPECT_EQ(deadline(true, 6), 11);
    EXPECT_EQ(deadline(true, 7), 12);
    EXPECT_EQ(deadline(true, 8), 9);
    EXPECT_EQ(deadline(true, 0), std::nullopt) << "an offer has no deadline";
    EXPECT_EQ(deadline(false, 3), 6);
    EXPECT_EQ(deadline(false, 8), 4);
    EXPECT_EQ(deadline(false, 1), std::nullopt);
    // These items are as many days old as their number plus 40, so item 17 was last mailed 57 days
    // ago and item 23 was 63 days ago.
    for (int k = 17; k <= 23; ++k) {
        const auto* filing = last.at({true, k});
        EXPECT_EQ(filing->stage, ApplicationStage::applied);
        EXPECT_EQ(-daysFromNow(filing->mailDate), k + 40);
    }
    EXPECT_EQ(last.at({true, 4})->messageID, "a4-3@x");
    EXPECT_EQ(last.at({true, 4})->stage, ApplicationStage::rejected);
    EXPECT_EQ(last.at({true, 1})->company.name, DemoSeeding::threadCompanies()[1]);
    EXPECT_EQ(last.at({true, 1})->company.key, "bluegate systems");
    EXPECT_EQ(last.at({false, 10})->role, "Welder");
}

TEST(DemoSelectionSource, AnswersTheDemoMessageOnlyOnceSeedingHasFinished) {
    QPromise<void> seeding;
    seeding.start();
    ManualClock clock;
    DemoSelectionSource source(seeding.future(), now, clock);
    std::optional<MailObservation> observed;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that outlives the wait. A temporary would be gone before seeding finishes.
    auto reading = [&]() -> QCoro::Task<void> { observed = co_await source.observe(true); };
    // Runs at once up to the co_await and stops there, because the seeding future is still open.
    reading();
    QCoreApplication::processEvents();
    EXPECT_FALSE(observed);
    seeding.finish();
    for (int i = 0; i < 20 && !observed; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(observed);
    EXPECT_EQ(observed->access, MailAccess::message(DemoSeeding::selectedMessage(now)));
    EXPECT_EQ(observed->latency, 0);
    // The time comes from the manual clock handed to the source, which nothing moves during the
    // test.
    EXPECT_EQ(observed->observedAt, clock.now());
}

}  // namespace
}  // namespace vantel
