// Home over a store that logs its changes: after a write of any connection, a reload reads
// again only the lists the write can have changed, and every list then stands as a whole
// refresh of a new model would read it.
#include "HomeFixture.h"

#include "Home/Model/SavedViewItems.h"
#include "Home/Model/StoreHomeFollowUps.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

namespace vantel::test {
namespace {

// Fixture with a real SQLite file in a temporary folder instead of fakes. One OrganizerStore
// stands behind the model's services, so a test can write through the store, through its database
// handle or through a second connection to the same path, and then compare the model with what the
// store itself reads.
class ChangeLogRefreshTest : public HomeTest {
protected:
    // Order matters here: the path comes first, then the migrated schema, then the store that
    // opens it, then the follow-ups built on the store, and last the model, whose services point
    // at both.
    ChangeLogRefreshTest() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            // The inner scope ends this connection before the store opens the same file.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        store = std::make_unique<OrganizerStore>(path, clock);
        storeFollowUps = std::make_unique<StoreHomeFollowUps>(*store);
        make(services());
    }
    HomeServices services() {
        // Plain pointers into the fixture's own objects: five of the six services are the store
        // itself, the fourth is the follow-ups wrapper around it. A second call gives a second
        // model the same store, which is what fresh() relies on.
        return HomeServices{store.get(),          store.get(), store.get(),
                            storeFollowUps.get(), store.get(), store.get()};
    }
    // The email's id.
    QUuid fileInStore(const QString& messageID, const QString& company, std::int64_t mailDateMs = 1'000) {
        // The message id doubles as the tail of the title, and the lowercased company name is the
        // company's key, so two calls with "Acme" file under one company.
        store->record(ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt},
                      MessageLabel{QStringLiteral("About ") + messageID, std::nullopt,
                                   wallTimeFromMilliseconds(mailDateMs)},
                      CompanyIdentity{company.toLower(), company, std::nullopt}, {});
        // The id is found by reading back, among the 100 emails asked for. A test that files more
        // than that needs the new email to be among those 100, or it gets the null id below.
        for (const ThreadItem& item : store->allEmails(100))
            if (item.identity.messageID() == messageID) return item.id;
        return {};
    }
    // The same lookup for an email filed earlier. Here an absent email gives nullopt rather than a
    // null id, so a caller can tell the two apart.
    std::optional<QUuid> idOfStored(const QString& messageID) {
        for (const ThreadItem& item : store->allEmails(100))
            if (item.identity.messageID() == messageID) return item.id;
        return std::nullopt;
    }
    // What a new model over the same store shows after its first, whole refresh.
    struct Shown {
        // These lists are compared row by row, order included, so a row that a reload updated but
        // left in its old place counts as a difference.
        std::vector<ThreadItem> items, tagged, followed, waiting, pinned, noted, smart;
        std::vector<TagRecord> tags;
        std::vector<ApplicationSummary> applications;
        // Of these four lists the size alone is compared.
        std::size_t companies = 0, lists = 0, views = 0, trackers = 0;
        bool operator==(const Shown&) const = default;
    };
    // The values are matched to the members by position, and the first seven share one type, so a
    // new list must go in at the same place in the struct and here.
    Shown shown(HomeModel& home) {
        return {
            home.items(),          home.taggedItems(),    home.followed(),           home.waitingItems(),
            home.pinned(),         home.recentlyNoted(),  home.smartItems(),         home.tags(),
            home.applications(),   home.threads().size(), home.collections().size(), home.savedViews().size(),
            home.trackers().size()};
    }
    // Builds a second model over the same store, refreshes it whole and copies its lists, then
    // puts the model under test back. The comparison is thus against what the database holds now,
    // not against expected rows written out by hand.
    Shown fresh() {
        // The tested model is moved aside first because make() puts a new one in its place;
        // without the move its state, which the next reload builds on, would be lost.
        auto kept = std::move(model);
        QueuedHomeCaller* keptCaller = caller;
        make(services());
        // A new model has no thread, tag or smart list chosen; without the same selection its
        // tagged and smart lists could not match those of the kept model.
        select();
        run(model->refresh());
        const Shown whole = shown(*model);
        // The lists are already copied into whole, so dropping the second model here loses
        // nothing. The caller goes back along with the model, as the test reads its call counts
        // from it.
        model = std::move(kept);
        caller = keptCaller;
        return whole;
    }
    // Needs acme and hot to be set already. The open checklist is the smart list chosen because
    // the note writes in the test move emails into it and change their previews.
    void select() {
        model->setSelectedThread(acme);
        model->setSelectedTag(hot);
        model->setSelectedSmart(SmartFilter{SmartFilter::Case::openChecklist});
    }

    // Members are built in this order and destroyed in reverse: path is computed from folder, and
    // the store is gone before the folder is.
    TemporaryFolder folder;
    QString path;
    std::unique_ptr<OrganizerStore> store;
    // Declared after the store it was built from, so it is destroyed first.
    std::unique_ptr<StoreHomeFollowUps> storeFollowUps;
    QUuid a, b, acme, hot;
};

// Runs a table of writes one after another on one model. After each come a reload, a check that it
// did not fail, a check of its cost in calls where the table asks for one, and a comparison with a
// newly built model.
TEST_F(ChangeLogRefreshTest, AReloadReadsWhatAWriteOfAnyConnectionCanHaveChanged) {
    a = fileInStore("a@x", "Acme");
    b = fileInStore("b@x", "Acme");
    // Both emails belong to Acme, so the store has a single thread and the front one is it.
    acme = store->threads().front().id;
    hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    store->setEmailTag(hot, a, true);
    select();
    run(model->refresh());
    // The yardstick is measured, not written as a number: the calls that a second whole refresh
    // makes with nothing changed. The first refresh is left out of the count, and the table's
    // limits follow along if a refresh later takes more or fewer calls.
    const int whole = [&] {
        const int before = caller->ran();
        run(model->refresh());
        return caller->ran() - before;
    }();
    // The writes build on one another and must keep their order: the note n2 is inserted before it
    // is rewritten, the stage change needs the items added before it, and the last entry looks up
    // c@x, which the entry before it files.
    const struct {
        const char* write;
        std::function<void()> make;
        // False for the first tracker item and for the new company, where the number of calls is
        // left unchecked; the lists are compared all the same.
        bool fewer;  // than a whole refresh's calls
    } writes[] = {
        {"nothing", [] {}, true},
        {"another connection marks an email waiting",
         [&] {
             // A connection of its own, opened and closed within the write. The store object takes
             // no part in it, so the model can learn of the change from the database alone.
             SQLiteDatabase other(path);
             other.run(
                 QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) "
                                "VALUES (?, 'waiting', 0, 0)"),
                 {uuidString(b)});
         },
         true},
        {"a pin", [&] { store->setPinned(true, a); }, true},
        // Both emails have the same date: the id places them.
        {"a reminder on the other email",
         [&] { store->setEmailReminder(FollowUpTime(std::chrono::milliseconds(5'000'000'000'000)), a); },
         true},
        {"a tag on the other email", [&] { store->setEmailTag(hot, b, true); }, true},
        {"a tracker", [&] { store->addTracker(QStringLiteral("Grants")); }, true},
        {"a saved view", [&] { store->createSavedView(QStringLiteral("All"), SavedViewDefinition{}); }, true},
        {"another connection writes a note",
         [&] {
             // This note has no checklist line, so the email gets a note and a place among the
             // noted ones but should not enter the open checklist.
             SQLiteDatabase other(path);
             other.run(
                 QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                                "VALUES ('n1', ?, 'Call back', 0, 0)"),
                 {uuidString(a)});
         },
         true},
        {"a note on the waiting email",
         [&] {
             // The "- [ ]" line is an open task, so this write brings the other email into the
             // selected smart list as well as the noted list.
             SQLiteDatabase other(path);
             other.run(
                 QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                                "VALUES ('n2', ?, '- [ ] Ask again', 0, 0)"),
                 {uuidString(b)});
         },
         true},
        {"its text rewritten",
         [&] {
             // The email stays in the same lists; what changes is the text shown for it. A reload
             // that looked only at which emails belong to a list would keep the old preview, "Ask
             // again".
             SQLiteDatabase other(path);
             other.run(QStringLiteral(
                 "UPDATE notes SET content = '- [ ] Ask on Monday', updated_at = 1 WHERE id = 'n2'"));
         },
         true},
        // Tracker items, each read alone and put in its place in the list.
        {"an item", [&] { store->newApplication(std::nullopt, "acme", "Acme", "Analyst", {a}); }, false},
        {"another", [&] { store->newApplication(std::nullopt, "globex", "Globex", "Designer", {}); }, true},
        {"its stage",
         [&] {
             // By now there are two items, and the stage is set on whichever one the store lists
             // last.
             store->setStage(store->applications().back().id, StageRef::builtin(ApplicationStage::offer));
         },
         true},
        {"another connection makes it the newest",
         [&] {
             // Raising the last email time to 9,000,000, far above the 1,000 of the filed emails,
             // is meant to move the Designer item within the list, so the reload has to place the
             // row anew and not just replace it.
             SQLiteDatabase other(path);
             other.run(
                 QStringLiteral("UPDATE applications SET last_email_at = 9000000 WHERE role = 'Designer'"));
         },
         true},
        {"archived", [&] { store->archive(store->applications().front().id); }, true},
        {"a new company", [&] { fileInStore("c@x", "Beta", 500); }, false},
        {"the earlier email marked waiting, the first one done",
         [&] {
             // Two changes in a single reload: c@x, dated 500 against 1,000 for the others, enters
             // the waiting list while b leaves it, so the list keeps its length but not its
             // content.
             store->setEmailStatus(TrackerStatus::waiting, std::nullopt, *idOfStored("c@x"));
             store->setEmailStatus(std::nullopt, std::nullopt, b);
         },
         true},
    };
    for (const auto& one : writes) {
        SCOPED_TRACE(one.write);
        // The write comes before the count is taken, so only the reload's own calls are measured.
        one.make();
        const int before = caller->ran();
        run(model->reload());
        // Checked apart from the lists, since a reload that failed on lists the write did not
        // touch could still compare equal.
        EXPECT_FALSE(model->failed());
        if (one.fewer) EXPECT_LT(caller->ran() - before, whole);
        // Comes after the cost check, because fresh() makes calls of its own. It restores the
        // model before it returns, so the two arguments may be evaluated in either order.
        EXPECT_EQ(shown(*model), fresh());
    }
    // The end state, spelled out so that the test does not rest on comparing two models alone: c@x
    // is there through its waiting mark, a@x had the reminder, and b@x left when its status was
    // cleared.
    EXPECT_EQ(ids(model->followed()), (QStringList{"c@x", "a@x"}));
    // Of the two notes only n2 has an open task. The preview must be the rewritten text, with the
    // checkbox mark stripped.
    ASSERT_EQ(model->smartItems().size(), 1u);
    EXPECT_EQ(model->smartItems().front().notePreview, QStringLiteral("Ask on Monday"));
    QStringList tagged = ids(model->taggedItems());
    // The two emails have equal dates, which leaves their order to their ids, so the names are
    // sorted before they are compared.
    tagged.sort();
    EXPECT_EQ(tagged, (QStringList{"a@x", "b@x"}));
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

// A smart list just opened shows its first screen, walked from the emails' keys (and, for a
// list judged by its notes, the rows of the noted emails met), before the whole list; the
// screen is the whole list's first rows.
TEST_F(ChangeLogRefreshTest, ASmartListsFirstScreenIsTheWholeListsFirstRows) {
    // 320 emails, so that the lists run past one screen; the check on the whole list's size below
    // makes sure of it.
    for (int n = 0; n < 320; ++n) {
        // Ten companies; Company 3 had mail yesterday, so its other emails are not quiet.
        const QString company = QStringLiteral("Company %1").arg(n % 10);
        // Apart from the first email, dates fall by a second for every three emails: n = 3, 4 and
        // 5 all get 999,000. With such ties, a first screen that ordered equal dates differently
        // from the whole list would show other rows.
        const std::int64_t at = n == 0 ? millisecondsSince1970(clock.now() - std::chrono::hours(24))
                                       : 1'000'000 - 1'000 * (n / 3);
        store->record(
            ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m%1@x").arg(n)),
                             std::nullopt},
            MessageLabel{QStringLiteral("About %1").arg(n), std::nullopt, wallTimeFromMilliseconds(at)},
            CompanyIdentity{company.toLower(), n == 0 ? QStringLiteral("Company 3") : company, std::nullopt},
            {});
    }
    // Statuses on most, a tag on two of every three.
    hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    // Rows whose number divides by 5 get no status; the others go by the remainder of 4, so row 8
    // is done, row 9 waiting and row 11 open. The statuses, tags and notes use different divisors,
    // so their combinations vary from email to email.
    store->database().run(
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) SELECT "
                       "email_reference_id, CASE rowid % 4 WHEN 0 THEN 'done' WHEN 1 THEN 'waiting' ELSE "
                       "'open' END, 0, 0 FROM email_labels WHERE rowid % 5 <> 0"));
    // Rows 1 and 2 get the tag, row 3 does not, and so on.
    store->database().run(
        QStringLiteral("INSERT INTO email_tags (email_reference_id, tag_id, added_at) SELECT "
                       "email_reference_id, ?, 0 FROM email_labels WHERE rowid % 3 <> 0"),
        {uuidString(hot)});
    // Notes on most: every other with an open task, some whose first line is blank (no preview).
    store->database().run(QStringLiteral(
        "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) SELECT "
        "printf('%08X-0000-4000-8000-00000000000A', rowid), email_reference_id, CASE WHEN rowid % "
        "2 = 0 THEN 'Call back' || char(10) || '- [ ] send it' WHEN rowid % 5 = 1 THEN '   ' || "
        "char(10) || 'second line' ELSE 'Noted' END, 0, 0 FROM email_labels WHERE rowid % 7 <> 0"));
    // A new model for each case, so no list can already be loaded from the case before it.
    for (const SmartFilter::Case which : SmartFilter::allCases) {
        const SmartFilter filter{which};
        SCOPED_TRACE(filter.rawValue().toStdString());
        make(services());
        std::vector<std::vector<ThreadItem>> shown;
        // Keeps a copy of the list at every signal, since the model itself holds only the latest.
        // It must be connected after make(), which replaces the model, and before showSmart, or
        // the first screen would pass unseen.
        QObject::connect(model.get(), &HomeModel::smartItemsChanged,
                         [&] { shown.push_back(model->smartItems()); });
        run(model->showSmart(filter));
        // The expected list skips the model's screen logic: the filter is applied straight to the
        // store's emails, with the same limit, clock and time zone the model uses.
        const std::vector<ThreadItem> whole =
            filter.apply(store->threadedEmails(HomeModel::smartListEmails), clock.now(), model->zone);
        EXPECT_EQ(model->smartItems(), whole);
        // Must be strictly longer than a screen: only then do the first screen and the whole list
        // differ, and the iterator arithmetic below stays within the list.
        ASSERT_GT(whole.size(), std::size_t(HomeModel::smartScreenRows)) << "the fixture fills a screen";
        // One signal for the screen and one for the whole list. This stops the test on a mismatch,
        // since front() below needs an entry.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown.front(),
                  std::vector<ThreadItem>(whole.begin(), whole.begin() + HomeModel::smartScreenRows));
    }
}

// A saved view just opened shows its first screen, told from the emails' keys and the rows
// they let through, before the whole read; the screen is the whole list's first rows, and the
// whole list stands after it, for views by words, tags, status, due day and date.
TEST_F(ChangeLogRefreshTest, ASavedViewsFirstScreenIsTheWholeListsFirstRows) {
    const auto now = clock.now();
    // The ten recent emails are each a millisecond apart; from n = 10 on, two neighbours share a
    // date, as n = 10 and 11 both get 1,005,000.
    for (int n = 0; n < 300; ++n) {
        // Pairs share a date; the first ten are from yesterday, the rest long ago.
        const std::int64_t at =
            n < 10 ? millisecondsSince1970(now - std::chrono::hours(24)) - n : 1'000'000 + 1'000 * (n / 2);
        store->record(
            ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m%1@x").arg(n)),
                             std::nullopt},
            MessageLabel{QStringLiteral("About round %1").arg(n), std::nullopt, wallTimeFromMilliseconds(at)},
            CompanyIdentity{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt}, {});
    }
    hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    const QUuid cold = store->createTag(QStringLiteral("Cold"), std::nullopt).id;
    // Row 4 is waiting with a due day, row 5 has no status row at all, row 6 is done with no due
    // day, so the status views and the due view pick overlapping but different emails.
    store->database().run(QStringLiteral(
        "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) SELECT "
        "email_reference_id, CASE rowid % 3 WHEN 0 THEN 'done' WHEN 1 THEN 'waiting' ELSE 'open' "
        "END, CASE rowid % 4 WHEN 0 THEN '2020-01-01' ELSE NULL END, 0, 0 FROM email_labels "
        "WHERE rowid % 5 <> 0"));
    // The number is the divisor of the rows left out: hot skips every third email, cold every
    // seventh. Row 21 has neither tag, row 3 only cold, row 7 only hot.
    for (const auto& [tag, every] : {std::pair{hot, 3}, std::pair{cold, 7}})
        store->database().run(
            QStringLiteral("INSERT INTO email_tags (email_reference_id, tag_id, added_at) "
                           "SELECT email_reference_id, ?, 0 FROM email_labels WHERE rowid % ? <> 0"),
            {uuidString(tag), std::int64_t(every)});
    // The capitals differ from the "round" in the subjects, so this view has rows only if case is
    // ignored. "round 1" occurs in rounds 1, 10 to 19 and 100 to 199, 111 emails before the tag
    // narrows them.
    SavedViewDefinition hotRounds;
    hotRounds.text = QStringLiteral("ROUND 1");
    hotRounds.tagIDs = {hot};
    SavedViewDefinition waiting;
    waiting.statuses = {SavedViewDefinition::StatusFilter::waiting,
                        SavedViewDefinition::StatusFilter::noStatus};
    SavedViewDefinition overdue;
    overdue.due = SavedViewDefinition::DueFilter::overdue;
    SavedViewDefinition bothTags;
    bothTags.tagIDs = {hot, cold};
    bothTags.tagMatch = SavedViewDefinition::TagMatch::all;
    bothTags.text = QStringLiteral("round 2");
    // Only the ten emails from yesterday can fall within the week.
    SavedViewDefinition lastWeek;
    lastWeek.withinDays = 7;
    // Gives an empty list, which the loop checks and then leaves before it looks at screens.
    SavedViewDefinition nothing;
    nothing.text = QStringLiteral("absent");
    const std::pair<const char*, SavedViewDefinition> views[] = {{"every email", {}},
                                                                 {"words and a tag", hotRounds},
                                                                 {"two statuses", waiting},
                                                                 {"overdue", overdue},
                                                                 {"all of two tags and words", bothTags},
                                                                 {"the last week", lastWeek},
                                                                 {"words no email has", nothing}};
    // One view is kept and given a new definition each round, so its id holds for the whole loop.
    const QUuid view = store->createSavedView(QStringLiteral("View"), {}).id;
    for (const auto& [name, definition] : views) {
        SCOPED_TRACE(name);
        store->updateSavedView(view, definition);
        make(services());
        std::vector<std::vector<ThreadItem>> shown;
        QObject::connect(model.get(), &HomeModel::viewItemsChanged,
                         [&] { shown.push_back(model->viewItems()); });
        run(model->showView(view));
        // The record is read back from the store, so the expected list is worked out from the
        // definition as saved, not from the one in the table.
        SavedViewRecord record;
        for (const SavedViewRecord& r : store->savedViews())
            if (r.id == view) record = r;
        // Tag names and ids come from the model, so this has to follow showView, when the model
        // has read them.
        const std::vector<ThreadItem> whole = savedViewItems(
            record, store->allEmails(HomeModel::savedViewEmails), model->tags(), clock.now(), model->zone);
        EXPECT_EQ(model->viewItems(), whole);
        if (whole.empty()) continue;
        const std::size_t screen = std::min(whole.size(), std::size_t(HomeModel::smartScreenRows));
        // A list longer than a screen is told twice, first the screen and then the whole; a
        // shorter one is complete at once and told once.
        ASSERT_EQ(shown.size(), whole.size() > screen ? 2u : 1u);
        EXPECT_EQ(shown.front(),
                  std::vector<ThreadItem>(whole.begin(), whole.begin() + std::ptrdiff_t(screen)));
    }
}

// Every kind of saved view over a store with what the first screen's reads might judge apart
// from the whole read: words in a note's first line only, a note opening with a blank line,
// undated emails (with and without a subject), emails known by fingerprint only, a deleted tag,
// ties in dates. The final list is what the whole read gives, and a first screen shown before
// it is exactly its first rows.
TEST_F(ChangeLogRefreshTest, ASavedViewsFirstScreenHoldsForEveryFilterAndEveryKindOfEmail) {
    const auto now = clock.now();
    const std::int64_t nowMs = millisecondsSince1970(now);
    // The recent ones are 24 emails an hour apart, from now back to 23 hours ago. The rest run
    // from 1,000,000 to 1,079,000, the range that the undated emails' creation times, 1,000,000 to
    // 1,078,000, also cover, so the two kinds interleave.
    for (int n = 0; n < 240; ++n) {
        // Triples share a date; a tenth are from the last two days.
        const std::int64_t at = n % 10 == 0 ? nowMs - 3'600'000 * (n / 10) : 1'000'000 + 1'000 * (n / 3);
        store->record(
            ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m%1@x").arg(n)),
                             std::nullopt},
            MessageLabel{
                n % 4 == 0 ? QStringLiteral("Alpha round %1").arg(n) : QStringLiteral("Round %1").arg(n),
                std::nullopt, wallTimeFromMilliseconds(at)},
            CompanyIdentity{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt}, {});
    }
    auto& db = store->database();
    // Undated: half with a subject and no date, half with no label; their creation times
    // place them among the dated ones.
    db.run(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) INSERT INTO "
        "email_references (id, account_key, message_id, identity_method, created_at, updated_at) SELECT "
        "printf('%08X-0000-4000-8000-0000000000B1', i), 'acct', printf('u%d@x', i), 'rfc_message_id', "
        "1000000 + 2000 * i, 0 FROM n"));
    // Labels for the even numbers only, 20 of the 40 undated emails. The id is put together by the
    // same expression as in the insert above, which is what ties a label to its email: i = 10
    // gives an id starting 0000000A in both.
    db.run(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 2 FROM n WHERE i < 38) INSERT INTO "
        "email_labels (email_reference_id, title, mail_date, updated_at) SELECT "
        "printf('%08X-0000-4000-8000-0000000000B1', i), printf('Undated alpha %d', i), NULL, 0 FROM n"));
    // Known by fingerprint only: never listed, whatever their notes say.
    db.run(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) INSERT INTO "
        "email_references (id, account_key, fallback_fingerprint, identity_method, created_at, updated_at) "
        "SELECT printf('%08X-0000-4000-8000-0000000000C1', i), 'acct', printf('print%d', i), "
        "'composite_fingerprint', 99999999, 0 FROM n"));
    // Notes: the word on the first line, on the second only, after a blank first line.
    db.run(QStringLiteral(
        "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) SELECT "
        "printf('%08X-0000-4000-8000-00000000000D', rowid), id, CASE rowid % 4 WHEN 0 THEN 'alpha first' "
        "|| char(10) || '- [ ] omega' WHEN 1 THEN 'plain' || char(10) || 'omega second' WHEN 2 THEN '  ' "
        "|| char(10) || 'omega after blank' ELSE 'omega' END, 0, 0 FROM email_references WHERE rowid % 3 <> "
        "0"));
    hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    const QUuid cold = store->createTag(QStringLiteral("Cold"), std::nullopt).id;
    const QUuid gone = store->createTag(QStringLiteral("Gone"), std::nullopt).id;
    // Here the number says which rows get the tag, not which are left out: hot goes on every
    // second row, cold on every fifth, gone on every third. Hot and cold thus meet on rows
    // divisible by 10.
    for (const auto& [tag, every] : {std::pair{hot, 2}, std::pair{cold, 5}, std::pair{gone, 3}})
        db.run(QStringLiteral(
                   "INSERT INTO email_tags (email_reference_id, tag_id, added_at) SELECT id, ?, 0 "
                   "FROM email_references WHERE identity_method = 'rfc_message_id' AND rowid % ? = 0"),
               {uuidString(tag), std::int64_t(every)});
    // Due days are calendar days, so today is taken in the model's time zone, the one the expected
    // lists are judged in; a day taken in another zone could be one off near midnight.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, model->zone).date();
    // The due day goes by the remainder of 5: 0 is today, 1 is in three days, 2 was three days
    // ago, 3 and 4 have none. Row 11 is open and due in three days, row 12 is done with a day
    // already past, and row 14 has no status row.
    db.run(
        QStringLiteral(
            "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) SELECT id, "
            "CASE "
            "rowid % 3 WHEN 0 THEN 'done' WHEN 1 THEN 'waiting' ELSE 'open' END, CASE rowid % 5 WHEN 0 THEN "
            "?1 WHEN 1 THEN ?2 WHEN 2 THEN ?3 ELSE NULL END, 0, 0 FROM email_references WHERE "
            "identity_method = 'rfc_message_id' AND rowid % 7 <> 0"),
        {today.toString(Qt::ISODate), today.addDays(3).toString(Qt::ISODate),
         today.addDays(-3).toString(Qt::ISODate)});
    using Def = SavedViewDefinition;
    // Fills a definition from positional arguments, so a table row can state all six conditions on
    // one line. An empty text, an empty list or {} leaves that condition out.
    const auto def = [](QString text, QList<QUuid> tags, Def::TagMatch match,
                        std::set<Def::StatusFilter> statuses, Def::DueFilter due, std::optional<int> within) {
        Def d;
        d.text = std::move(text);
        d.tagIDs = std::move(tags);
        d.tagMatch = match;
        d.statuses = std::move(statuses);
        d.due = due;
        d.withinDays = within;
        return d;
    };
    const auto any = Def::TagMatch::any, all = Def::TagMatch::all;
    const auto anyDue = Def::DueFilter::any;
    const std::pair<const char*, Def> views[] = {
        {"a word in subjects and first lines", def("alpha", {}, any, {}, anyDue, {})},
        {"a word on second lines only", def("omega", {}, any, {}, anyDue, {})},
        {"a word of undated subjects", def("undated", {}, any, {}, anyDue, {})},
        {"words and either tag", def("alpha", {hot, cold}, any, {}, anyDue, {})},
        {"both tags", def("", {hot, cold}, all, {}, anyDue, {})},
        {"a deleted tag only", def("", {gone}, any, {}, anyDue, {})},
        {"a tag and a deleted one, all", def("", {hot, gone}, all, {}, anyDue, {})},
        {"no status or done",
         def("", {}, any, {Def::StatusFilter::noStatus, Def::StatusFilter::done}, anyDue, {})},
        {"due today", def("", {}, any, {}, Def::DueFilter::today, {})},
        {"due this week, words", def("round", {}, any, {}, Def::DueFilter::next7Days, {})},
        {"overdue", def("", {}, any, {}, Def::DueFilter::overdue, {})},
        {"no due day", def("", {}, any, {}, Def::DueFilter::noDate, {})},
        {"the last day", def("", {}, any, {}, anyDue, 1)},
        {"the last ten years, open", def("", {}, any, {Def::StatusFilter::open}, anyDue, 3650)},
    };
    const QUuid view = store->createSavedView(QStringLiteral("View"), {}).id;
    // Deleted after its emails were tagged and before the loop saves any definition, so the views
    // that name it refer to a tag that once had emails but is no longer among the tags.
    ASSERT_TRUE(store->deleteTag(gone));
    // Counts the views whose list runs past one screen, for the check after the loop.
    int screens = 0;
    for (const auto& [name, definition] : views) {
        SCOPED_TRACE(name);
        store->updateSavedView(view, definition);
        make(services());
        std::vector<std::vector<ThreadItem>> shown;
        std::vector<bool> counted;
        // The whole-list flag is read inside the slot, together with the rows, because it changes
        // between the two signals; read after the run, it would show its last value only.
        QObject::connect(model.get(), &HomeModel::viewItemsChanged, [&] {
            shown.push_back(model->viewItems());
            counted.push_back(model->viewItemsWhole());
        });
        run(model->showView(view));
        SavedViewRecord record;
        for (const SavedViewRecord& r : store->savedViews())
            if (r.id == view) record = r;
        const std::vector<ThreadItem> whole = savedViewItems(
            record, store->allEmails(HomeModel::savedViewEmails), model->tags(), clock.now(), model->zone);
        EXPECT_EQ(model->viewItems(), whole);
        const std::size_t screen = std::min(whole.size(), std::size_t(HomeModel::smartScreenRows));
        if (whole.size() > screen) ++screens;
        // An empty list has no first row to compare, and how often it is told is left open here.
        if (whole.empty()) continue;
        // A full screen is told again when the whole list turns out to be it.
        ASSERT_EQ(shown.size(), whole.size() >= std::size_t(HomeModel::smartScreenRows) ? 2u : 1u);
        EXPECT_EQ(shown.front(),
                  std::vector<ThreadItem>(whole.begin(), whole.begin() + std::ptrdiff_t(screen)));
        // The screen's size is no count of a longer list; the whole list's is.
        EXPECT_EQ(counted, (shown.size() == 2 ? std::vector<bool>{false, true} : std::vector<bool>{true}));
    }
    // Guards the test itself: if the lists all fitted on one screen, the first-screen checks would
    // merely compare each whole list with itself.
    EXPECT_GE(screens, 5) << "the fixture fills a screen for most views";
    // The smart lists over the same store, the two judged by notes among them.
    for (const SmartFilter::Case which : SmartFilter::allCases) {
        const SmartFilter filter{which};
        SCOPED_TRACE(filter.rawValue().toStdString());
        make(services());
        std::vector<std::vector<ThreadItem>> shown;
        std::vector<bool> counted;
        QObject::connect(model.get(), &HomeModel::smartItemsChanged, [&] {
            shown.push_back(model->smartItems());
            counted.push_back(model->smartItemsWhole());
        });
        run(model->showSmart(filter));
        const std::vector<ThreadItem> whole =
            filter.apply(store->threadedEmails(HomeModel::smartListEmails), clock.now(), model->zone);
        EXPECT_EQ(model->smartItems(), whole);
        // This fixture was not built to fill a screen for each smart list, so a list told once is
        // judged by its final rows alone.
        if (shown.size() < 2) continue;
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown.front(),
                  std::vector<ThreadItem>(whole.begin(), whole.begin() + HomeModel::smartScreenRows));
        EXPECT_EQ(counted, (std::vector<bool>{false, true}));
    }
}

// The screen is given up, and the whole read shows the view, when a read (of the words or of
// the rows) fails or misses an email, or when too many are read before the screen fills.
TEST(SavedViewScreen, GivesUpOnAFailedOrShortReadAndPastItsBudget) {
    // Keys and rows run in parallel, from the same 40 emails a second apart, so an index into rows
    // also tells the place in key order.
    std::vector<EmailKey> keys;
    std::vector<ThreadItem> rows;
    for (int n = 0; n < 40; ++n) {
        ThreadItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Mail %1").arg(n);
        item.mailDate = wallTimeFromMilliseconds(1'000 * n);
        rows.push_back(item);
        keys.push_back({item.id, item.mailDate, std::nullopt, std::nullopt, {}});
    }
    const auto reader = [&](int missing, bool fails) {
        return [&, missing, fails](const std::vector<QUuid>& ids) -> std::optional<std::vector<ThreadItem>> {
            if (fails) return std::nullopt;
            std::vector<ThreadItem> found;
            for (const ThreadItem& row : rows)
                if (std::find(ids.begin(), ids.end(), row.id) != ids.end()) found.push_back(row);
            // In no order, as the store reads them.
            std::reverse(found.begin(), found.end());
            // Capped at the number found, so that asking to lose more rows than there are leaves
            // an empty result rather than a size below zero.
            found.resize(found.size() - std::size_t(std::min<int>(missing, int(found.size()))));
            return found;
        };
    };
    SavedViewRecord view;
    view.content.kind = SavedViewContent::Kind::supported;
    view.content.definition.text = QStringLiteral("Mail 3");  // Mail 3 and Mail 30 to 39
    const QTimeZone utc("UTC");
    const auto now = wallTimeFromMilliseconds(100'000);
    // One reader serves both reads unless a second is passed, which then fetches the rows while
    // the first still reads for the words. The view is captured by reference, so a later change to
    // it shows in the next call.
    const auto screen = [&](const EmailRowsRead& read, int rowsShown, int most,
                            const std::optional<EmailRowsRead>& whole = std::nullopt) {
        return savedViewScreen(view, keys, read, whole.value_or(read), {}, now, utc, rowsShown, most);
    };
    const auto shown = screen(reader(0, false), 5, 100);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 5u);
    // The first five matches in key order are Mail 3, 30, 31, 32 and 33. The reader hands its rows
    // over reversed, so this also shows that the screen puts them back in the order of the keys.
    EXPECT_EQ(shown->front().id, rows[3].id);
    EXPECT_EQ(shown->back().id, rows[33].id);
    // The limit of 100 reads covers all 40 emails, so reaching the end of the keys with 11 matches
    // counts as a complete answer, not as giving up.
    EXPECT_EQ(screen(reader(0, false), 50, 100)->size(), 11u) << "fewer than a screen: all of them";
    EXPECT_FALSE(screen(reader(0, true), 5, 100));
    // One row short is enough to give up: nothing tells whether the missing email belonged on the
    // screen.
    EXPECT_FALSE(screen(reader(1, false), 5, 100));
    // The first ten keys are Mail 0 to 9, of which only Mail 3 matches, so the limit is reached
    // with four rows still wanted.
    EXPECT_FALSE(screen(reader(0, false), 5, 10)) << "ten read, one shown";
    EXPECT_FALSE(screen(reader(0, false), 5, 100, reader(0, true))) << "the words read, the rows not";
    // Changed last, as the calls above need a supported view. The same reads that filled a screen
    // before now give none.
    view.content.kind = SavedViewContent::Kind::unreadable;
    EXPECT_FALSE(screen(reader(0, false), 5, 100));
}

// A tag's page holds its first emails, a page more at each ask, until all are read; another
// tag starts at its first page again.
TEST_F(ChangeLogRefreshTest, ATagsEmailsAreReadAPageAtATime) {
    hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    const QUuid cold = store->createTag(QStringLiteral("Cold"), std::nullopt).id;
    // One and a half pages, so the second ask brings a partial page and must also find that
    // nothing is left.
    const int emails = HomeModel::taggedPage + HomeModel::taggedPage / 2;
    for (int n = 0; n < emails; ++n) {
        // Dates and the order of tagging both rise with n, so m0@x is at one end of the list and
        // the highest number at the other.
        const QUuid email = fileInStore(QStringLiteral("m%1@x").arg(n), QStringLiteral("Acme"), 1'000 + n);
        store->setEmailTag(hot, email, true);
        // Three emails, well short of a page, for the switch to another tag below.
        if (n < 3) store->setEmailTag(cold, email, true);
    }
    run(model->refresh());
    run(model->showTag(hot));
    ASSERT_EQ(model->taggedItems().size(), std::size_t(HomeModel::taggedPage));
    EXPECT_EQ(model->taggedItems().front().identity.messageID(), QStringLiteral("m0@x"));
    EXPECT_TRUE(model->hasMoreTagged());
    run(model->showMoreTagged());
    EXPECT_EQ(model->taggedItems().size(), std::size_t(emails));
    // With the size checked above, the last row shows that the second page carries on to the final
    // email.
    EXPECT_EQ(model->taggedItems().back().identity.messageID(), QStringLiteral("m%1@x").arg(emails - 1));
    EXPECT_FALSE(model->hasMoreTagged());
    // Asking again at the end must be free: the call count stays as it was, not merely the list.
    const int before = caller->ran();
    run(model->showMoreTagged());
    EXPECT_EQ(caller->ran(), before) << "nothing more to read";

    run(model->showTag(cold));
    EXPECT_EQ(model->taggedItems().size(), 3u);
    // This tag was read to its end before the switch, yet it opens with one page again: how far a
    // tag was read is not kept once another is shown.
    run(model->showTag(hot));
    EXPECT_EQ(model->taggedItems().size(), std::size_t(HomeModel::taggedPage)) << "from its first page";
}

}  // namespace
}  // namespace vantel::test
