/*
 * Exercises the store's tracker items from the outside: filing emails, making items by hand,
 * saving and importing jobs, then reading back summaries, lists, flow paths, events and
 * checklists. Items are set up through fixture helpers and store calls, and raw SQL fills in
 * columns where a test needs a value put there directly, so those tests depend on table and column
 * names. Within a test the steps share one store, and later expectations count the rows that
 * earlier steps left behind. Moving a step therefore changes the results after it.
 */
#include "TrackerFixture.h"

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

class TrackerItems : public TrackerTest {
protected:
    // Flattens a path to raw stage names so that whole paths compare as string lists. A node
    // without a stage has no raw name, so it is written as "noReply".
    QStringList pathText(const FlowPath& path) {
        QStringList result;
        for (const FlowNode& node : path)
            result << (node.stage ? node.stage->raw() : QStringLiteral("noReply"));
        return result;
    }
    // An item of the built-in tracker with emails read at the given stages, one a day.
    QUuid itemWithEmails(const QString& role, const std::vector<std::optional<Stage>>& stages) {
        QUuid id;
        // The day is raised before use, so the first email is dated 86'400'000 ms and the fourth
        // 345'600'000 ms. Flow path tests count their days from these dates.
        std::int64_t day = 0;
        for (const auto& stage : stages) {
            ++day;
            // The role and day together make the message ID, so each test must use a different
            // role per item. The same company and role on every pass bring the emails to one item,
            // whose ID is returned; with no stages the ID stays null.
            id = fileNew(role + QString::number(day), reading(acme, role, stage), 86'400'000 * day);
        }
        return id;
    }
};

TEST_F(TrackerItems, SummaryCarriesCountsDoneStageAndApproval) {
    std::vector<StageRef> refs;
    const QUuid tracker =
        customTracker(QStringLiteral("Leads"), {QStringLiteral("Open"), QStringLiteral("Won")}, &refs);
    // Only the second stage is marked as an end. The done flag of the summary follows this mark
    // and not the position or name of the stage, as the move back to the first stage shows at the
    // end of the test.
    store->setStageEnds(refs[1], true);
    const QUuid won = handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Deal"), "a");
    store->setStage(won, refs[1]);
    store->addChecklistEntry(QStringLiteral("Call"), won);
    const QUuid step = store->addChecklistEntry(QStringLiteral("Sign"), won);
    store->setChecklistEntry(step, true);
    // Has no WHERE clause, which is fine while the deal is the only item. The decision is
    // deliberately incomplete: it has a decider and a note but no pending stage, and the asks are
    // not a list that can be decoded.
    db().run(
        QStringLiteral("UPDATE applications SET decided_by = 'x', decision_note = 'fine', asks = 'nope'"));

    const auto summary = *item(won);
    EXPECT_TRUE(summary.atDoneStage);
    EXPECT_EQ(summary.emailCount, 1);
    EXPECT_EQ(summary.checklistDone, 1);
    EXPECT_EQ(summary.checklistTotal, 2);
    EXPECT_EQ(summary.trackerID, tracker);
    EXPECT_EQ(summary.approval, std::nullopt);  // neither a pending stage nor a decision
    EXPECT_EQ(summary.asks, QStringList());     // undecodable asks read as none

    // The pending stage alone turns the approval from absent to present. The note "fine" written
    // earlier now shows through it, so this update must leave decision_note as it is.
    db().run(QStringLiteral("UPDATE applications SET pending_stage = ?, pending_by = 'me'"), {refs[0].raw()});
    const auto pending = item(won)->approval;
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->pendingStage, refs[0]);
    EXPECT_EQ(pending->note, "fine");

    store->setStage(won, refs[0]);
    EXPECT_FALSE(item(won)->atDoneStage);
}

TEST_F(TrackerItems, ListsOrderByLatestActivityAndLeaveOutArchived) {
    const QUuid older = fileNew("a", reading(acme, QStringLiteral("Engineer")), 5'000);
    const QUuid fresh = fileNew("b", reading(globex, QStringLiteral("Engineer")), 9'000);
    // Changed more recently, but by its email older than the fresh one.
    db().run(QStringLiteral("UPDATE applications SET updated_at = 8000 WHERE id = ?"), {uuidString(older)});
    // Has no emails, so its place in the list comes from updated_at. The times that count are 9000
    // for the fresh item, 7000 for this one and 5000 for the older one, whose updated_at of 8000
    // is passed over in favour of its email.
    const QUuid bare = store->newApplication(std::nullopt, QStringLiteral("name:x"), QStringLiteral("X"),
                                             QStringLiteral("Engineer"), {});
    db().run(QStringLiteral("UPDATE applications SET updated_at = 7000 WHERE id = ?"), {uuidString(bare)});
    auto ids = [](const std::vector<ApplicationSummary>& items) {
        std::vector<QUuid> result;
        for (const auto& summary : items) result.push_back(summary.id);
        return result;
    };
    EXPECT_EQ(ids(store->applications()), (std::vector<QUuid>{fresh, bare, older}));
    // The role all three have is held once by the list.
    const auto listed = store->applications(std::nullopt, false);
    ASSERT_EQ(listed.size(), 3u);
    // Tests for shared string storage, not for equal text: two separate copies of "Engineer" would
    // fail here.
    EXPECT_TRUE(listed[0].role.isSharedWith(listed[2].role));
    EXPECT_EQ(item(bare)->emailCount, 0);

    store->archive(older);
    const QUuid own = handItem(customTracker(QStringLiteral("Leads"), {QStringLiteral("New")}),
                               QStringLiteral("acme.com"), QStringLiteral("Deal"), "c");
    EXPECT_EQ(ids(store->applications()), (std::vector<QUuid>{fresh, bare}));
    // With no tracker given and archived items included, all four count: fresh, bare, the archived
    // older one and the one in Leads. The call without arguments above leaves out both the
    // archived item and the one in Leads.
    EXPECT_EQ(store->applications(std::nullopt, true).size(), 4u);
    EXPECT_EQ(ids(store->applications(item(own)->trackerID, false)), (std::vector<QUuid>{own}));
    // Chosen by id, in the same order, the archived one left out; the interface's own way,
    // which filters every item, agrees.
    const QSet<QUuid> chosen{own, bare, older};
    EXPECT_EQ(ids(store->applications(chosen)), (std::vector<QUuid>{own, bare}));
    // The qualified name skips virtual dispatch and runs the base class version on the same store,
    // so the override is held to the same items in the same order.
    EXPECT_EQ(ids(store->ApplicationServing::applications(chosen)), ids(store->applications(chosen)));
    // An empty choice means no items; it must not be taken as "no filter" and return the whole
    // list.
    EXPECT_TRUE(store->applications(QSet<QUuid>{}).empty());
}

TEST_F(TrackerItems, ItemOfAnEmailAndItsEmails) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer"), Stage::interview), 2000);
    EXPECT_EQ(store->application(rfc("a").primary)->id, id);
    EXPECT_EQ(store->application(MessageIdentity::fingerprint("acct", "d")), std::nullopt);
    EXPECT_EQ(store->application(rfc("unknown").primary), std::nullopt);

    // A reference made without a company belongs to no item until moveEmail links it. Its date of
    // 1000 lies before the 2000 of the filed email, which puts it first in the list below although
    // it was added last.
    const QUuid unscoped = store->trackerReference(ResolvedIdentity{MessageIdentity::unscopedRFC("u"), {}},
                                                   label("Hello", 1000), std::nullopt);
    store->moveEmail(unscoped, id);
    const auto emails = store->emails(id);
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(emails[0].identity, MessageIdentity::unscopedRFC("u"));
    // Moving by hand marks the link as manual. The moved email was never read for a stage, so it
    // has none, while the filed one keeps the interview stage from its reading.
    EXPECT_EQ(emails[0].source, ThreadItemSource::manual);
    EXPECT_EQ(emails[0].stage, std::nullopt);
    EXPECT_EQ(emails[0].title, "Hello");
    EXPECT_EQ(emails[1].stage, Stage::interview);
    EXPECT_EQ(emails[1].mailDate, wallTimeFromMilliseconds(2000));
}

TEST_F(TrackerItems, FlowPathsFollowEmailsAndTheCurrentStage) {
    using S = std::optional<Stage>;
    // The third email falls back to applied after assessment. The path does not step back or
    // repeat a stage for it, so four emails give three nodes: applied, assessment, interview.
    const QUuid forward = itemWithEmails(
        "Forward", {S(Stage::applied), S(Stage::assessment), S(Stage::applied), S(Stage::interview)});
    // The current stage is set behind the one the email reached. The path then ends at assessment
    // and drops interview, and it still begins with applied, though no email was read at that
    // stage.
    const QUuid movedBack = itemWithEmails("Back", {S(Stage::interview)});
    store->setStage(movedBack, StageRef::builtin(Stage::assessment));
    // Setting the stage back to applied does not shorten the path as it does for assessment above:
    // interview stays, giving applied, interview.
    const QUuid appliedAgain = itemWithEmails("Again", {S(Stage::interview)});
    store->setStage(appliedAgain, StageRef::builtin(Stage::applied));
    const QUuid rejected = itemWithEmails("Rejected", {S(Stage::interview), S(Stage::rejected)});
    // A custom stage has no place among the built-in ones, so it is expected as the last node,
    // after the stage read from the email.
    const StageRef custom = store->addStage(QStringLiteral("Talks"), TrackerInfo::internshipsID());
    const QUuid atCustom = itemWithEmails("Custom", {S(Stage::assessment)});
    store->setStage(atCustom, custom);
    const QUuid saved = itemWithEmails("Saved", {S()});
    store->setStage(saved, StageRef::builtin(Stage::saved));

    // Day 20 is at most 19 days after the last email of any item here, which keeps "noReply" nodes
    // out of these paths.
    const Clock::WallTime now = wallTimeFromMilliseconds(86'400'000LL * 20);
    QHash<QUuid, QStringList> byItem;
    const auto items = store->applications();
    const auto paths = store->flowPaths(now, std::nullopt);
    ASSERT_EQ(paths.size(), items.size() - 1);  // the saved item has no path
    // Paths carry no item ID, so they are paired with the summaries by position. This holds only
    // while flowPaths and applications use the same order and the saved item is the one left out;
    // the size check above must pass first, or the index could run past the end.
    std::size_t next = 0;
    for (const auto& summary : items)
        if (summary.id != saved) byItem.insert(summary.id, pathText(paths[next++]));
    EXPECT_EQ(byItem.value(forward), (QStringList{"applied", "assessment", "interview"}));
    EXPECT_EQ(byItem.value(movedBack), (QStringList{"applied", "assessment"}));
    EXPECT_EQ(byItem.value(appliedAgain), (QStringList{"applied", "interview"}));
    EXPECT_EQ(byItem.value(rejected), (QStringList{"applied", "interview", "rejected"}));
    EXPECT_EQ(byItem.value(atCustom), (QStringList{"applied", "assessment", custom.raw()}));

    // Applied items: no reply after more than 30 days since the last email.
    const QUuid quiet = fileNew("quiet", reading(globex, QStringLiteral("Welder")), 86'400'000);
    // Picks the first path that is either a single node or has a second node without a stage,
    // which is the shape of an item still at applied. The kind narrows the paths to the welder's,
    // and if nothing fits, the empty list fails the comparison.
    const auto pathOf = [&](Clock::WallTime at, std::optional<JobKind> kind) {
        for (const FlowPath& path : store->flowPaths(at, kind))
            if (path.size() <= 2 && (path.size() == 1 || !path[1].stage)) return pathText(path);
        return QStringList();
    };
    // The last email is from day 1. Day 32 is 31 days later, which is more than 30 and adds the
    // node; day 30 is only 29 days later and does not.
    EXPECT_EQ(pathOf(wallTimeFromMilliseconds(86'400'000LL * 32), JobKind::trades),
              (QStringList{"applied", "noReply"}));
    EXPECT_EQ(pathOf(wallTimeFromMilliseconds(86'400'000LL * 30), JobKind::trades), (QStringList{"applied"}));
    EXPECT_EQ(store->flowPaths(now, JobKind::internship).size(), 0u);
    EXPECT_TRUE(exists(quiet));
}

TEST_F(TrackerItems, NewItemsStartAtTheTrackersFirstStage) {
    const QUuid first =
        handItem(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Data Analyst"), "a");
    // Differs from the first role only in case and spacing, so it must join the first item. That
    // item keeps its first spelling, gains an email and gets no second "created" event.
    const QUuid again =
        handItem(std::nullopt, QStringLiteral("acme.com"), QStringLiteral(" data  ANALYST"), "b");
    EXPECT_EQ(again, first);
    EXPECT_EQ(item(first)->role, "Data Analyst");
    EXPECT_EQ(item(first)->emailCount, 2);
    EXPECT_EQ(stageOf(first), "applied");
    EXPECT_EQ(events(first), QStringList{"created ->applied"});

    std::vector<StageRef> refs;
    const QUuid tracker =
        customTracker(QStringLiteral("Leads"), {QStringLiteral("New"), QStringLiteral("Won")}, &refs);
    EXPECT_EQ(stageOf(handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Deal"), "c")),
              refs[0].raw());
    // A new tracker has no stages, so there is no first stage to start at and making an item fails
    // with notFound.
    const QUuid empty = store->addTracker(QStringLiteral("Empty"));
    EXPECT_ORGANIZER_ERROR(handItem(empty, QStringLiteral("acme.com"), QStringLiteral("Deal"), "d"),
                           notFound);

    // Passes no emails, so that a refusal can only come from the key, the name or the role. An "@"
    // is refused in the key and in the role, and a company name of 81 characters is too long.
    const auto make = [&](const QString& key, const QString& name, const QString& role) {
        store->newApplication(std::nullopt, key, name, role, {});
    };
    EXPECT_ORGANIZER_ERROR(make("", "Acme", "Role"), invalidName);
    EXPECT_ORGANIZER_ERROR(make("a@b", "Acme", "Role"), invalidName);
    EXPECT_ORGANIZER_ERROR(make("acme", QString(81, u'n'), "Role"), invalidName);
    EXPECT_ORGANIZER_ERROR(make("acme", "Acme", "me@acme"), invalidName);
}

TEST_F(TrackerItems, SavedJobsAreImportedOnceWithTheirLink) {
    // Spaces around and inside the name are reduced, and the key is built from the lowercase name
    // because no domain is known. A null role becomes "Application", and the link is stored
    // without its outer spaces as the first checklist entry.
    const auto result =
        store->saveJob(QStringLiteral(" Acme  Corp "), QString(), QStringLiteral("  https://acme.com/j/1 "));
    ASSERT_EQ(result.which, SaveJobResult::Case::saved);
    EXPECT_TRUE(result.linkKept);
    const auto summary = *item(result.id);
    EXPECT_EQ(summary.role, "Application");
    EXPECT_EQ(summary.companyKey, "name:acme corp");
    EXPECT_EQ(summary.stage, StageRef::builtin(Stage::saved));
    EXPECT_TRUE(summary.stageIsManual);
    EXPECT_EQ(events(result.id), QStringList{"created import>saved"});
    EXPECT_EQ(store->checklist(result.id).front().text, "Apply: https://acme.com/j/1");

    // The job is recognised although case differs and the role is now spelled out, since the null
    // role was stored as "Application". The answer carries the stage's current name, so after the
    // rename the same job reports "Wishlist".
    EXPECT_EQ(store->saveJob(QStringLiteral("ACME corp"), QStringLiteral("application"), std::nullopt),
              SaveJobResult::alreadyTracked("Saved"));
    store->renameStage(StageRef::builtin(Stage::saved), QStringLiteral("Wishlist"));
    EXPECT_EQ(store->saveJob(QStringLiteral("acme corp"), QString(), std::nullopt),
              SaveJobResult::alreadyTracked("Wishlist"));
    // A role of blanks only counts as unnamed, unlike the null role above, which takes the
    // default.
    EXPECT_EQ(store->saveJob(QStringLiteral("Acme"), QStringLiteral("   "), std::nullopt),
              SaveJobResult::unnamed());
    EXPECT_EQ(store->saveJob(QStringLiteral(" "), QStringLiteral("Role"), std::nullopt),
              SaveJobResult::unnamed());

    // Too long as a whole, but short enough once everything from the "?" on is cut, so the
    // shortened link is kept.
    const QString longQuery = QStringLiteral("https://jobs.example/apply?") + QString(220, u'q') + "#top";
    const auto trimmed = store->saveJob(QStringLiteral("Globex"), QStringLiteral("Analyst"), longQuery);
    EXPECT_EQ(store->checklist(trimmed.id).front().text, "Apply: https://jobs.example/apply");
    // Here the length is in the path, so cutting a query cannot help. The job is still saved, but
    // without a checklist entry, and linkKept tells the caller that the link was lost.
    const auto lost = store->saveJob(QStringLiteral("Initech"), QStringLiteral("Analyst"),
                                     QStringLiteral("https://jobs.example/") + QString(220, u'p'));
    EXPECT_FALSE(lost.linkKept);
    EXPECT_TRUE(store->checklist(lost.id).empty());
    // A blank link counts as no link at all: nothing was lost, so linkKept stays true.
    EXPECT_TRUE(
        store->saveJob(QStringLiteral("Hooli"), QStringLiteral("Analyst"), QStringLiteral(" \n")).linkKept);
}

TEST_F(TrackerItems, ImportsSkipKnownPairsAndCheckStages) {
    const QUuid builtIn = TrackerInfo::internshipsID();
    // Two of the five rows are stored. The second repeats the first once case and outer spaces are
    // ignored, the third has an "@" in its company, and the role of the fourth is only blanks. Bad
    // rows are skipped without failing the import.
    EXPECT_EQ(store->importItems({{"Acme", "Engineer", std::nullopt, wallTimeFromMilliseconds(5000)},
                                  {"ACME", " engineer ", std::nullopt, std::nullopt},
                                  {"Bad@Co", "Engineer", std::nullopt, std::nullopt},
                                  {"Globex", "   ", std::nullopt, std::nullopt},
                                  {"Globex", "", std::nullopt, std::nullopt}},
                                 builtIn, "Application"),
              2);
    const auto items = store->applications();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& summary : items) {
        EXPECT_EQ(summary.stage, StageRef::builtin(Stage::applied));
        EXPECT_FALSE(summary.stageIsManual);
    }

    std::vector<StageRef> refs;
    const QUuid tracker =
        customTracker(QStringLiteral("Leads"), {QStringLiteral("New"), QStringLiteral("Won")}, &refs);
    const StageRef elsewhere = store->addStage(QStringLiteral("Elsewhere"), builtIn);
    // A stage the tracker does not have never rejects a row. Only "A" names a stage of this
    // tracker and is marked as set by hand; "C" and "D" fall back to the first stage, unmarked,
    // just like "B", which names none.
    EXPECT_EQ(store->importItems({{"A", "", refs[1], std::nullopt},
                                  {"B", "", std::nullopt, std::nullopt},
                                  {"C", "", StageRef::builtin(Stage::offer), std::nullopt},
                                  {"D", "", elsewhere, std::nullopt}},
                                 tracker, "Item"),
              4);
    QHash<QString, QString> stages;
    for (const auto& summary : store->applications(tracker, false))
        stages.insert(summary.companyName, summary.stage.raw() + (summary.stageIsManual ? " by hand" : ""));
    EXPECT_EQ(stages.value("A"), refs[1].raw() + " by hand");
    EXPECT_EQ(stages.value("B"), refs[0].raw());
    EXPECT_EQ(stages.value("C"), refs[0].raw());  // not a stage of this tracker
    EXPECT_EQ(stages.value("D"), refs[0].raw());
    // Fails even with no rows to import, so the tracker's first stage is looked up before the rows
    // matter.
    EXPECT_ORGANIZER_ERROR(store->importItems({}, store->addTracker(QStringLiteral("Empty")), "Item"),
                           notFound);
}

TEST_F(TrackerItems, DeadlinesRecordTheirChanges) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    store->setDeadline(id, wallTimeFromMilliseconds(1'700'000'000'000));
    // Setting the same deadline again must add no event. Events read "old>new" with "-" for no
    // value, so the two real changes give "->1700000000000" and "1700000000000>-"; mid(1) drops
    // the "created" event before them.
    store->setDeadline(id, wallTimeFromMilliseconds(1'700'000'000'000));
    store->setDeadline(id, std::nullopt);
    EXPECT_EQ(events(id).mid(1), (QStringList{"deadline ->1700000000000", "deadline 1700000000000>-"}));
    EXPECT_ORGANIZER_ERROR(store->setDeadline(QUuid::createUuid(), std::nullopt), notFound);
}

// A stored time the clock cannot hold (a restored backup may hold 9999-12-31) reads as no
// deadline instead of an overflow.
TEST_F(TrackerItems, AStoredDeadlineBeyondTheClockReadsAsNone) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    // Written with SQL because setDeadline takes the clock's own time type, which could not carry
    // this value.
    db().run(QStringLiteral("UPDATE applications SET deadline = ? WHERE id = ?"),
             {std::int64_t(253'402'300'799'000), uuidString(id)});
    const auto items = store->applications();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].deadline, std::nullopt);
}

TEST_F(TrackerItems, ChosenEmailKeepsItsStoredLabel) {
    const QUuid first = store->trackerReference(rfc("a"), label("First", 1000), acme);
    // The same email is referenced again with another title, date and company. The existing
    // reference comes back, and the first title and company stay.
    const QUuid second = store->trackerReference(rfc("a"), label("Second", 2000), globex);
    EXPECT_EQ(first, second);
    EXPECT_EQ(store->organization(rfc("a")).title, "First");
    EXPECT_EQ(store->thread(rfc("a").primary)->summary.name, "Acme");
    EXPECT_ORGANIZER_ERROR(
        store->trackerReference(ResolvedIdentity{MessageIdentity::unscopedRFC(""), {}}, label("x"), acme),
        requiresMessageID);
}

}  // namespace
}  // namespace vantel::test
