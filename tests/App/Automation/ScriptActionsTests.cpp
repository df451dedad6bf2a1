/*
 * Runs the operations a script can ask for (notes, reminders, tags, tracker items, jobs and
 * deadlines) against a migrated SQLite file in a temporary folder. Apart from the list of
 * deadlines, an operation answers with an optional sentence: nullopt means it went through, a text
 * says why it didn't. The tests finish an operation with wait() and then mostly check its effect
 * with inStore(), which uses the same organizer. The selected email is the fixture's target, so a
 * test sets it before the call that should see it.
 */
#include "App/Automation/ScriptActions.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "TestSupport.h"

#include <QCoroFuture>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using Sentence = ScriptActions::Sentence;

ResolvedIdentity rfc(const QString& messageID) {
    return ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt};
}

// Reads the text as clock time in the given zone. Without an offset, fromString assumes the
// machine's own zone, so just the date and time are kept and joined with zone: 2026-03-02T23:30:00
// in Berlin is 22:30 UTC wherever the test runs.
Clock::WallTime at(const QString& iso, const QTimeZone& zone) {
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODate);
    return Clock::WallTime(
        std::chrono::milliseconds(QDateTime(time.date(), time.time(), zone).toMSecsSinceEpoch()));
}

// The back end over a migrated temporary database, an in-memory note store and a target
// the test sets: what Mail's selection reads as.
class ScriptActionsTest : public ::testing::Test {
protected:
    ScriptActionsTest() {
        const QString path = folder.file(QStringLiteral("vantel.sqlite"));
        {
            // The block ends this connection before the organizer is given the same path.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        // The path is copied into the factory, but the clock is reached through this, so the
        // organizer must not outlive the fixture.
        organizer = std::make_unique<ScriptActions::Organizer>(
            [path, this] { return std::make_unique<OrganizerStore>(path, clock); });
    }

    // A null organizer plays the database that isn't open. The reader returns the target as it is
    // at the moment of reading, not as it was when the actions were built. The fixture keeps
    // ownership of the organizer.
    ScriptActions actions(bool withOrganizer = true) {
        auto read = [this] { return target; };
        return ScriptActions(read, std::make_unique<QuickCaptureModel>(read, notes, nullptr),
                             withOrganizer ? organizer.get() : nullptr);
    }
    template <typename T>
    static T wait(QCoro::Task<T>&& task) {
        return QCoro::waitFor(std::move(task));
    }
    // Blocks until body has run on the organizer's store, then hands on its result. A void body
    // has none, so if constexpr drops the return and the deduced type becomes void.
    template <typename Body>
    auto inStore(Body body) {
        clock.advance(std::chrono::seconds(1));  // each write its own moment
        auto future = organizer->call(std::move(body));
        future.waitForFinished();
        if constexpr (!std::is_void_v<std::invoke_result_t<Body&, OrganizerStore&>>) return future.result();
    }
    QUuid tracker(const QString& name, const QStringList& stages) {
        return inStore([name, stages](OrganizerStore& store) {
            const QUuid id = store.addTracker(name);
            for (const QString& stage : stages) store.addStage(stage, id);
            return id;
        });
    }
    QUuid item(const QUuid& trackerID, const QString& company, const QString& role,
               const QString& messageID) {
        return inStore([=](OrganizerStore& store) {
            // The email's reference comes first because newApplication takes its id.
            const QUuid email = store.trackerReference(rfc(messageID), MessageLabel{}, std::nullopt);
            return store.newApplication(trackerID, OrganizerStore::nameCompanyKey(company), company, role,
                                        {email});
        });
    }
    std::vector<ApplicationSummary> items(const QUuid& trackerID) {
        return inStore([trackerID](OrganizerStore& store) { return store.applications(trackerID, false); });
    }
    // The item that holds the selected email, by role.
    QString roleHoldingSelected() {
        return inStore([](OrganizerStore& store) {
            const auto summary =
                store.application(MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("sel@x")));
            return summary ? summary->role : QString();
        });
    }

    // Order matters here: the organizer is destroyed before the clock and the folder, which its
    // factory relies on.
    TemporaryFolder folder;
    ManualClock clock{at(QStringLiteral("2026-03-02T10:00:00"), QTimeZone::utc())};
    std::unique_ptr<ScriptActions::Organizer> organizer;
    InMemoryNoteStore notes;
    ScriptActions::Target target =
        QuickCaptureModel::Ready{rfc(QStringLiteral("sel@x")), QStringLiteral("Offer")};
};

TEST_F(ScriptActionsTest, AnUnavailableTargetStopsEveryEmailOperationFirst) {
    for (const char* text : {"Open Mail Stand-in and select an email first.",
                             "Select one email in Mail Stand-in, not several."}) {
        target = QuickCaptureModel::Unavailable{QString::fromUtf8(text)};
        // Without an organizer too: the target is checked before the database.
        for (bool withOrganizer : {true, false}) {
            ScriptActions a = actions(withOrganizer);
            // The text would make a valid note, so the refusal must come from the target.
            EXPECT_EQ(wait(a.addNote(QStringLiteral("x"))), QString::fromUtf8(text));
            EXPECT_EQ(wait(a.addReminder(FollowUpQuickChoice::tomorrow(), clock.now(), QTimeZone::utc(), {})),
                      QString::fromUtf8(text));
            EXPECT_EQ(wait(a.addSelectedEmail(QStringLiteral("Applications"), QStringLiteral("Intern"),
                                              QStringLiteral("Acme"))),
                      QString::fromUtf8(text));
            EXPECT_EQ(wait(a.tagSelectedEmail(QStringLiteral("Recruiting"))), QString::fromUtf8(text));
        }
    }
    // Sixteen calls were stopped (two texts, with and without an organizer, four operations), and
    // none recorded the email.
    EXPECT_EQ(inStore([](OrganizerStore& store) { return store.allEmails(10).size(); }), 0u);
}

// Several arguments are invalid themselves: an unknown tracker, a missing tag name, a company
// called @. With a database they would get other sentences, so this answer shows that the database
// is checked before them.
TEST_F(ScriptActionsTest, WithoutADatabase) {
    ScriptActions a = actions(false);
    const QString sentence = QStringLiteral("Vantel's notes database isn't open.");
    EXPECT_EQ(wait(a.addReminder(FollowUpQuickChoice::tomorrow(), clock.now(), QTimeZone::utc(), {})),
              sentence);
    EXPECT_EQ(wait(a.addSelectedEmail(QStringLiteral("nope"), {}, {})),
              sentence);  // before the unknown tracker
    EXPECT_EQ(wait(a.tagSelectedEmail({})), sentence);
    EXPECT_EQ(wait(a.saveJob(QStringLiteral("@"), {}, {}, {})), sentence);
    // A list has no place for a reason, so a closed database looks the same as having no
    // deadlines.
    EXPECT_TRUE(wait(a.todaysDeadlines(clock.now(), QTimeZone::utc())).isEmpty());
}

TEST_F(ScriptActionsTest, AddNote) {
    ScriptActions a = actions();
    EXPECT_EQ(wait(a.addNote(std::nullopt)), QStringLiteral("There's nothing to add."));
    EXPECT_EQ(wait(a.addNote(QStringLiteral(" \n "))), QStringLiteral("There's nothing to add."));
    EXPECT_EQ(wait(a.addNote(QStringLiteral("  from a script \n"))), std::nullopt);
    auto stored = QCoro::waitFor(notes.note(rfc(QStringLiteral("sel@x"))));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, QStringLiteral("from a script"));
}

// The order is tracker, stage, item name, company, and the first failure picks the sentence. The
// tracker's name is echoed as given, including the space after Nowhere; a missing one leaves a gap
// before the full stop. An item named a@b gets the same sentence as a blank one.
TEST_F(ScriptActionsTest, AddSelectedEmailChecksInOrder) {
    const QUuid clubs = tracker(QStringLiteral("Ärzte Clubs"), {QStringLiteral("Asked")});
    tracker(QStringLiteral("Empty"), {});
    // A small a with a combining diaeresis, against the tracker's capital Ä: the names match when
    // both case and Unicode composition are ignored.
    const QString decomposed = QStringLiteral("a\u0308rzte CLUBS");
    const struct {
        std::optional<QString> tracker, item, company;
        Sentence sentence;
    } rows[] = {
        {QStringLiteral("Nowhere "),
         QStringLiteral("x"),
         {},
         QStringLiteral("There's no tracker named Nowhere .")},
        {std::nullopt, {}, {}, QStringLiteral("There's no tracker named .")},
        {QStringLiteral("empty"),
         std::nullopt,
         {},
         QStringLiteral("Add a stage to Empty first.")},  // before the item
        {decomposed, QStringLiteral("   "), {}, QStringLiteral("Give the item a name.")},
        {decomposed, QStringLiteral("a@b"), QStringLiteral("Acme"), QStringLiteral("Give the item a name.")},
        {decomposed, QStringLiteral("Intern"), std::nullopt,
         QStringLiteral("Name the company too: company \"…\".")},
        {decomposed, QStringLiteral("Intern"), QStringLiteral("  "),
         QStringLiteral("Name the company too: company \"…\".")},
    };
    ScriptActions a = actions();
    for (const auto& row : rows)
        EXPECT_EQ(wait(a.addSelectedEmail(row.tracker, row.item, row.company)), row.sentence)
            << row.tracker.value_or("-").toStdString();
    EXPECT_TRUE(items(clubs).empty());  // nothing written by a refusal

    // A new item under the company's name key, its role cut to 80 characters.
    const QString longRole = QString(79, u'r') + QStringLiteral("st-of-it");
    // The role has 79 + 8 = 87 characters, so 79 times r and a single s survive the cut.
    EXPECT_EQ(wait(a.addSelectedEmail(decomposed, longRole, QStringLiteral(" Acme  Corp "))), std::nullopt);
    const auto made = items(clubs);
    ASSERT_EQ(made.size(), 1u);
    // Outer spaces go, the double space shrinks to one and capitals become small.
    EXPECT_EQ(made[0].companyKey, QStringLiteral("name:acme corp"));
    EXPECT_EQ(made[0].role, longRole.left(80));
    EXPECT_EQ(roleHoldingSelected(), longRole.left(80));
}

TEST_F(ScriptActionsTest, AnExistingItemWinsByRecencyWhateverTheCompany) {
    const QUuid clubs = tracker(QStringLiteral("Clubs"), {QStringLiteral("Asked")});
    // Both roles match "  ENGINEER " once trimmed and compared without case. inStore moves the
    // clock on by a second per call, which makes the Globex item the later one and so the winner,
    // although the request names Acme. Swapping these two calls would change the result.
    item(clubs, QStringLiteral("Acme"), QStringLiteral("Engineer"), QStringLiteral("a@x"));
    const QUuid recent =
        item(clubs, QStringLiteral("Globex"), QStringLiteral("engineer"), QStringLiteral("b@x"));
    ScriptActions a = actions();
    EXPECT_EQ(wait(a.addSelectedEmail(QStringLiteral("clubs"), QStringLiteral("  ENGINEER "),
                                      QStringLiteral("Acme"))),
              std::nullopt);
    const auto now = items(clubs);
    EXPECT_EQ(now.size(), 2u);  // no new item
    const auto holder = inStore([](OrganizerStore& store) {
        return store.application(MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("sel@x")));
    });
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->id, recent);
}

// Filing an email that is already in an item never takes it from there: its item, with
// what the user gave it, stays whole, and the answer says where the email is.
TEST_F(ScriptActionsTest, AFiledEmailStaysInItsItem) {
    const QUuid clubs = tracker(QStringLiteral("Clubs"), {QStringLiteral("Asked")});
    const QUuid other = tracker(QStringLiteral("Other"), {QStringLiteral("Seen")});
    ScriptActions a = actions();
    // Asserted, because without this filing there is no item to protect and at(0) below would
    // throw.
    ASSERT_EQ(
        wait(a.addSelectedEmail(QStringLiteral("Clubs"), QStringLiteral("Analyst"), QStringLiteral("Alpha"))),
        std::nullopt);
    // Taken while Clubs has a single item, so index 0 can't mean Gamma's.
    const QUuid alpha = items(clubs).at(0).id;
    const Clock::WallTime due = at(QStringLiteral("2026-04-01T00:00:00"), QTimeZone::utc());
    inStore([alpha, due](OrganizerStore& store) { store.setDeadline(alpha, due); });
    item(clubs, QStringLiteral("Gamma"), QStringLiteral("Writer"), QStringLiteral("g@x"));

    const QString refusal = QStringLiteral(
        "This email is already in \u201CAlpha \u00B7 Analyst\u201D in Clubs. Nothing was changed; to file it "
        "elsewhere, move it in the tracker.");
    const struct {
        QString tracker, item, company;
    } rows[] = {
        {QStringLiteral("Clubs"), QStringLiteral("Engineer"), QStringLiteral("Beta")},  // a new item
        {QStringLiteral("Clubs"), QStringLiteral("Writer"), {}},                        // an existing one
        {QStringLiteral("Other"), QStringLiteral("Engineer"), QStringLiteral("Beta")},  // another tracker
    };
    // The rows run on the same data, so a later one also shows that the refusals before it moved
    // nothing. The sentence names the tracker that holds the email, Clubs, even when Other was
    // asked for.
    for (const auto& row : rows)
        EXPECT_EQ(wait(a.addSelectedEmail(row.tracker, row.item, row.company)), refusal)
            << row.item.toStdString();
    // Into the item that holds it already: nothing to do, and no complaint.
    EXPECT_EQ(wait(a.addSelectedEmail(QStringLiteral("clubs"), QStringLiteral("analyst"), {})), std::nullopt);

    EXPECT_EQ(roleHoldingSelected(), QStringLiteral("Analyst"));
    const auto kept = items(clubs);
    // Alpha's and Gamma's; an Engineer created by a refused request would make three.
    ASSERT_EQ(kept.size(), 2u);
    const auto stillAlpha =
        std::find_if(kept.begin(), kept.end(), [&](const auto& i) { return i.id == alpha; });
    ASSERT_NE(stillAlpha, kept.end());
    EXPECT_EQ(stillAlpha->deadline, due);
    // Filing the email into its own item again must not count it twice.
    EXPECT_EQ(stillAlpha->emailCount, 1);
    EXPECT_TRUE(items(other).empty());
}

TEST_F(ScriptActionsTest, TagNames) {
    // The selected email's mail date goes with it, as the thread recorder's label has it.
    const Clock::WallTime mailDate = at(QStringLiteral("2026-02-20T09:30:00"), QTimeZone::utc());
    target = QuickCaptureModel::Ready{rfc(QStringLiteral("sel@x")), QStringLiteral("Offer"), mailDate};
    ScriptActions a = actions();
    EXPECT_EQ(wait(a.tagSelectedEmail(QStringLiteral("Recruiting"))), std::nullopt);
    // Tagging alone recorded this email, with no item involved, so it is the one entry.
    EXPECT_EQ(inStore([](OrganizerStore& store) { return store.allEmails(10); }).at(0).mailDate, mailDate);
    const QString limit = QStringLiteral("Give the tag a name of up to 80 characters.");
    // Both sides of the limit are tried: 81 characters are refused, 80 accepted. A missing name
    // gets the same sentence.
    EXPECT_EQ(wait(a.tagSelectedEmail(QString(81, u't'))), limit);
    EXPECT_EQ(wait(a.tagSelectedEmail(std::nullopt)), limit);
    EXPECT_EQ(wait(a.tagSelectedEmail(QString(80, u't'))), std::nullopt);
    const auto tags = inStore([](OrganizerStore& store) { return store.tags().size(); });
    // Recruiting and the 80-character name; the refusals created no tag.
    EXPECT_EQ(tags, 2u);
}

// A reminder falls at 09:00 in the given zone, on a day counted from the local date. In Berlin
// that is 08:00 UTC on 3 March, one hour ahead of UTC, but 07:00 UTC on 29 March, when summer time
// makes it two. Keeping the offset of the evening before would be an hour off.
TEST_F(ScriptActionsTest, ReminderTimes) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone utc = QTimeZone::utc();
    const struct {
        FollowUpQuickChoice choice;
        QString now;
        QTimeZone zone;
        QString remindAtUTC;
    } rows[] = {
        // Monday: the following Monday.
        {FollowUpQuickChoice::nextWeek(), "2026-03-02T08:00:00", utc, "2026-03-09T09:00:00Z"},
        {FollowUpQuickChoice::tomorrow(), "2026-03-02T23:30:00", berlin, "2026-03-03T08:00:00Z"},
        {FollowUpQuickChoice::inThreeDays(), "2026-03-02T12:00:00", utc, "2026-03-05T09:00:00Z"},
        // The clocks go forward that night; 09:00 is summer time.
        {FollowUpQuickChoice::tomorrow(), "2026-03-28T22:00:00", berlin, "2026-03-29T07:00:00Z"},
    };
    int changes = 0;
    for (const auto& row : rows) {
        ScriptActions a = actions();
        EXPECT_EQ(wait(a.addReminder(row.choice, at(row.now, row.zone), row.zone, [&changes] { ++changes; })),
                  std::nullopt);
        const auto reminders = inStore([](OrganizerStore& store) { return store.emailReminders(); });
        // The rows share one database and one email, so a new reminder has to replace the last
        // one, and index 0 is the one just set.
        ASSERT_EQ(reminders.size(), 1u);
        EXPECT_EQ(dateTimeOf(reminders[0].schedule.remindAt).toUTC().toString(Qt::ISODate), row.remindAtUTC)
            << row.now.toStdString();
    }
    // The callback ran once per row, for four reminders set.
    EXPECT_EQ(changes, 4);
}

TEST_F(ScriptActionsTest, TodaysDeadlines) {
    const QTimeZone utc = QTimeZone::utc();
    ScriptActions a = actions();
    EXPECT_TRUE(wait(a.todaysDeadlines(clock.now(), utc)).isEmpty());
    // The test doesn't add this tracker; it has to exist after the migration. Its item is listed
    // without a tracker name, while the Globex line carries Clubs.
    const QUuid builtIn = item(TrackerInfo::internshipsID(), QStringLiteral("Acme"),
                               QStringLiteral("Engineer"), QStringLiteral("a@x"));
    const QUuid clubs = tracker(QStringLiteral("Clubs"), {QStringLiteral("Asked")});
    const QUuid other =
        item(clubs, QStringLiteral("Globex"), QStringLiteral("Treasurer"), QStringLiteral("b@x"));
    const Clock::WallTime march5 = at(QStringLiteral("2026-03-05T16:00:00"), utc);
    inStore([=](OrganizerStore& store) {
        store.setDeadline(builtIn, march5);
        // 16:00 and 17:00 print as the same date, and the expected list has the earlier one first.
        store.setDeadline(other, march5 + std::chrono::hours(1));
    });
    // Asked on 3 March, the list already names deadlines of 5 March, so it reaches beyond the day
    // itself.
    EXPECT_EQ(wait(a.todaysDeadlines(at(QStringLiteral("2026-03-03T09:00:00"), utc), utc)),
              (QStringList{QStringLiteral("Acme · Engineer, due 2026-03-05"),
                           QStringLiteral("Globex · Treasurer · Clubs, due 2026-03-05")}));
}

TEST_F(ScriptActionsTest, SaveJob) {
    ScriptActions a = actions();
    int changes = 0;
    // Unlike the plain callback of addReminder, this one is a coroutine. The captured reference
    // lives in the closure and not in the coroutine's frame, so the closure must last until the
    // task ends.
    auto changed = [&changes]() -> QCoro::Task<void> {
        ++changes;
        co_return;
    };
    // A blank company and one with @ get different sentences here, whereas addSelectedEmail has
    // one for both in an item's name.
    EXPECT_EQ(wait(a.saveJob(QStringLiteral(" "), QStringLiteral("Intern"), {}, changed)),
              QStringLiteral("Give the company a name."));
    EXPECT_EQ(wait(a.saveJob(QStringLiteral("ac@me"), QStringLiteral("Intern"), {}, changed)),
              QStringLiteral("Give the company a name without @."));
    EXPECT_EQ(wait(a.saveJob(QStringLiteral("Acme"), QStringLiteral("Intern"),
                             QStringLiteral("https://acme.example/jobs/1"), changed)),
              std::nullopt);
    // The two refusals didn't run the callback; the saved job ran it once.
    EXPECT_EQ(changes, 1);
    // The same job in small letters and without the link still counts as a duplicate.
    const Sentence twice = wait(a.saveJob(QStringLiteral("acme"), QStringLiteral("intern"), {}, changed));
    ASSERT_TRUE(twice);
    // Just the beginning and the end are compared; the words between them are left open.
    EXPECT_TRUE(twice->startsWith(QStringLiteral("Applications already has this job, at ")))
        << twice->toStdString();
    EXPECT_TRUE(twice->endsWith(QStringLiteral(". Nothing was changed.")));
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace vantel::test
