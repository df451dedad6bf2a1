/*
 * Exercises merging one item into another: the source disappears, and the target takes over its
 * emails, history and whatever else it lacks. Stage rules differ between the built-in tracker and
 * a user's own, so each has its own test. In the built-in tracker a merge also leaves aliases,
 * through which later emails for the source's role reach the target. Renaming a role uses the same
 * path when the new role is already taken at that company. Tests that mark the built-in tracker as
 * a team's do so at the end, because that blocks further merges in it.
 */
#include "TrackerFixture.h"

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

class TrackerMerging : public TrackerTest {
protected:
    // Sets the stage through setStage, which also marks it as set by hand. Tests that need an
    // automatic stage have to clear stage_is_manual afterwards.
    QUuid at(const QString& messageID, const CompanyIdentity& where, const QString& role, Stage stage) {
        const QUuid id = fileNew(messageID, reading(where, role));
        store->setStage(id, StageRef::builtin(stage));
        return id;
    }
};

TEST_F(TrackerMerging, StageFollowsTheAdvanceRule) {
    struct Case {
        Stage source, target;
        const char* expected;
    };
    // The further stage wins whichever side holds it, and rejected wins over both interview and
    // offer. In the first and third case the target has to change; in the other two it already has
    // the expected stage.
    const Case cases[] = {
        {Stage::interview, Stage::applied, "interview"},
        {Stage::applied, Stage::offer, "offer"},
        {Stage::rejected, Stage::interview, "rejected"},
        {Stage::offer, Stage::rejected, "rejected"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The tag keeps roles and message IDs apart between rounds. With equal roles at the same
        // company the items would join instead of forming a new pair.
        const QString tag = QString::number(++n);
        const QUuid source = at("s" + tag, acme, "Source " + tag, c.source);
        const QUuid target = at("t" + tag, acme, "Target " + tag, c.target);
        // Clears the flag on the source only. The target's is still 1, so a 0 found on it after
        // the merge can only have come with the source's stage.
        db().run(QStringLiteral("UPDATE applications SET stage_is_manual = 0 WHERE id = ?"),
                 {uuidString(source)});
        store->mergeApplication(source, target);
        EXPECT_FALSE(exists(source));
        EXPECT_EQ(stageOf(target), c.expected) << tag.toStdString();
        const bool moved = rawValue(c.target) != c.expected;
        if (moved) {
            EXPECT_EQ(column(target, "stage_is_manual"), 0);  // the source's flag came along
        }
        const QStringList history = events(target);
        const qsizetype merge = history.indexOf("created merge>Acme · Source " + tag);
        // Stops the test if the merge event is missing or first, since the next check reads the
        // entry before it. That entry must be the stage change exactly when the stage moved, so
        // the two events are recorded in this order.
        ASSERT_GT(merge, 0);
        EXPECT_EQ(history[merge - 1] == "stage " + rawValue(c.target) + ">" + c.expected, moved)
            << tag.toStdString();
    }
}

TEST_F(TrackerMerging, OwnStagesMoveOnlyForwardFromAnOpenStageNotSetByHand) {
    std::vector<StageRef> refs;
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {"One", "Two", "Three"}, &refs);
    // Makes a fresh pair for each call and returns the target's stage after the merge. The static
    // counter gives every pair its own company key, so no call meets items from an earlier one.
    const auto pair = [&](int sourceStage, int targetStage, bool targetByHand) {
        static int n = 0;
        const QString tag = QString::number(++n);
        const QUuid source = handItem(tracker, "c" + tag, "Source", "s" + tag);
        const QUuid target = handItem(tracker, "c" + tag, "Target", "t" + tag);
        store->setStage(source, refs[sourceStage]);
        store->setStage(target, refs[targetStage]);
        // setStage has just marked both stages as set by hand, so an automatic target needs its
        // flag cleared.
        if (!targetByHand)
            db().run(QStringLiteral("UPDATE applications SET stage_is_manual = 0 WHERE id = ?"),
                     {uuidString(target)});
        store->mergeApplication(source, target);
        return stageOf(target);
    };
    // Stages go by their order in the tracker: a source at the third stage pulls the target
    // forward from the first, and one at the first does not pull it back from the third. A target
    // set by hand stays put, unlike in the built-in tracker above, where such a target still
    // advances.
    EXPECT_EQ(pair(2, 0, false), refs[2].raw());
    EXPECT_EQ(pair(0, 2, false), refs[2].raw());
    EXPECT_EQ(pair(2, 0, true), refs[0].raw());
    // Turns the first stage into an end stage, so the same pair that moved before now stays. It
    // changes the tracker for all later pairs and therefore comes last.
    store->setStageEnds(refs[0], true);
    EXPECT_EQ(pair(2, 0, false), refs[0].raw());
}

TEST_F(TrackerMerging, DeadlineAsksChecklistAndValuesMove) {
    std::vector<StageRef> refs;
    const QUuid tracker = customTracker(QStringLiteral("Leads"), {"One"}, &refs);
    const QUuid source = store->newApplication(tracker, "acme.com", "Ann Home", "Source",
                                               {store->trackerReference(rfc("s"), label("s"), std::nullopt)});
    // A company name an older version took, which no writer stores now.
    db().run(QStringLiteral("UPDATE applications SET company_name = 'Ann@Home' WHERE id = ?"),
             {uuidString(source)});
    const QUuid target = handItem(tracker, "acme.com", "Target", "t");
    store->setDeadline(source, wallTimeFromMilliseconds(123'000));
    db().run(QStringLiteral("UPDATE applications SET asks = '[\"CV\",\"Grades\"]' WHERE id = ?"),
             {uuidString(source)});
    std::vector<QUuid> steps;
    for (const char* text : {"t0", "t1", "t2"}) steps.push_back(store->addChecklistEntry(text, target));
    for (const char* text : {"s0", "s1"}) store->addChecklistEntry(text, source);
    const QUuid salary = store->addField(QStringLiteral("Salary"), ItemFieldKind::amount, tracker);
    const QUuid city = store->addField(QStringLiteral("City"), ItemFieldKind::text, tracker);
    // Salary is filled on both sides and City only on the source, which covers both outcomes: the
    // target keeps its 200.00 and the source's 100.00 survives as a history entry, while Oslo
    // simply moves over.
    store->setFieldValue("100", salary, source);
    store->setFieldValue("200", salary, target);
    store->setFieldValue("Oslo", city, source);

    store->mergeApplication(source, target);
    const auto merged = *item(target);
    EXPECT_EQ(merged.deadline, wallTimeFromMilliseconds(123'000));
    EXPECT_EQ(merged.asks, (QStringList{"CV", "Grades"}));
    EXPECT_EQ(merged.emailCount, 2);
    QStringList texts;
    for (const auto& entry : store->checklist(target)) texts << entry.text;
    EXPECT_EQ(texts, (QStringList{"t0", "t1", "t2", "s0", "s1"}));
    // The source's entries are numbered on after the target's: t0 to t2 hold 0 to 2, s0 gets 3 and
    // s1 gets 4. Keeping their old keys would mix the two lists.
    EXPECT_EQ(count(QStringLiteral("item_checklist WHERE text = 's1' AND sort_key = 4")), 1);
    const auto values = store->fieldValues(tracker).value(target);
    EXPECT_EQ(values.value(salary), "200.00");
    EXPECT_EQ(values.value(city), "Oslo");
    const QStringList history = events(target);
    EXPECT_TRUE(history.contains("deadline ->123000"));
    // The "@" stored in the old company name is written as " at " in the event.
    EXPECT_TRUE(history.contains("created merge>Ann at Home · Source"));
    EXPECT_TRUE(history.contains("created merge-value>Salary: 100.00"));
    EXPECT_TRUE(history.contains("created ->" + refs[0].raw()));  // the source's own history joined
}

TEST_F(TrackerMerging, RefusedMerges) {
    const QUuid a = fileNew("a", reading(acme, QStringLiteral("One")));
    const QUuid b = fileNew("b", reading(acme, QStringLiteral("Two")));
    const QUuid own = handItem(customTracker(QStringLiteral("Leads"), {"New"}), "acme.com", "Deal", "c");
    EXPECT_ORGANIZER_ERROR(store->mergeApplication(a, a), invalidValue);
    // The two items are in different trackers, whose stages and fields do not match.
    EXPECT_ORGANIZER_ERROR(store->mergeApplication(a, own), invalidValue);
    EXPECT_ORGANIZER_ERROR(store->mergeApplication(a, QUuid::createUuid()), notFound);
    // Gives the built-in tracker a team, after which merging two of its items is refused. The
    // source must still be there after all these refusals.
    db().run(QStringLiteral("UPDATE trackers SET team_id = 'team' WHERE kind = 'internships'"));
    EXPECT_ORGANIZER_ERROR(store->mergeApplication(a, b), invalidValue);
    EXPECT_TRUE(exists(a));
}

TEST_F(TrackerMerging, MergedKeysLeadToTheTarget) {
    const QUuid internship = fileNew("i", reading(acme, QStringLiteral("Internship")));
    // An import knows only the company's name, so its item gets the key "name:acme", while the one
    // filed from an email has the domain key "acme.com".
    store->importItems({{"Acme", "Software Engineer", std::nullopt, std::nullopt}},
                       TrackerInfo::internshipsID(), "Application");
    const auto byKey = [&](const QString& key) {
        for (const auto& summary : store->applications())
            if (summary.companyKey == key) return summary.id;
        return QUuid();
    };
    // Looked up before the merge, because the merge replaces the key this search relies on.
    const QUuid imported = byKey("name:acme");
    store->mergeApplication(internship, imported);
    EXPECT_EQ(item(imported)->companyKey, "acme.com");  // the domain key replaces the name key
    EXPECT_EQ(fileEmail("later", reading(acme, QStringLiteral("Internship"))), imported);
    // An email without a role also finds the merged item, now the only one at this company.
    EXPECT_EQ(fileEmail("any", reading(acme, std::nullopt)), imported);
    EXPECT_EQ(count(QStringLiteral("application_aliases WHERE company_key = 'acme.com' AND role_key IN "
                                   "('internship', 'application')")),
              2);

    // The target keeps its name key when another item already has the domain key and its role.
    fileNew("g", reading(globex, QStringLiteral("Analyst")));
    store->importItems({{"Globex", "Analyst", std::nullopt, std::nullopt}}, TrackerInfo::internshipsID(),
                       "Application");
    // A third Globex item, to be merged into the imported one. Taking over its domain key would
    // give the imported Analyst the same key and role as the Analyst filed from an email, so the
    // name key has to stay.
    const QUuid byName = fileNew("g2", reading(globex, QStringLiteral("Designer")));
    const QUuid globexImported = byKey("name:globex");
    store->mergeApplication(byName, globexImported);
    EXPECT_EQ(item(globexImported)->companyKey, "name:globex");
}

TEST_F(TrackerMerging, RenamingRoles) {
    const QUuid a = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    // Only case and spacing change, so the item is found by the same role key as before. The new
    // spelling is stored, trimmed, and no alias is needed.
    store->renameRole(a, QStringLiteral("ENGINEER "));
    EXPECT_EQ(item(a)->role, "ENGINEER");
    EXPECT_EQ(count(QStringLiteral("application_aliases")), 0);
    store->renameRole(a, QStringLiteral("Platform Engineer"));
    EXPECT_EQ(fileEmail("a2", reading(acme, QStringLiteral("engineer"))), a);

    const QUuid b = fileNew("b", reading(acme, QStringLiteral("Designer")));
    // The role already belongs to the first item at this company, so renaming merges the second
    // into it. The survivor keeps its own spelling, and the role given up, Designer, leads to it
    // from now on.
    store->renameRole(b, QStringLiteral("platform  engineer"));
    EXPECT_FALSE(exists(b));
    EXPECT_EQ(item(a)->role, "Platform Engineer");
    EXPECT_EQ(fileEmail("b2", reading(acme, QStringLiteral("Designer"))), a);

    EXPECT_ORGANIZER_ERROR(store->renameRole(a, QStringLiteral("me@acme")), invalidName);
    EXPECT_ORGANIZER_ERROR(store->renameRole(QUuid::createUuid(), QStringLiteral("X")), notFound);
    const QUuid c = fileNew("c", reading(acme, QStringLiteral("Analyst")));
    // In a team's tracker the merge behind such a rename is refused, so the taken role is reported
    // as nameTaken instead.
    db().run(QStringLiteral("UPDATE trackers SET team_id = 'team' WHERE kind = 'internships'"));
    EXPECT_ORGANIZER_ERROR(store->renameRole(c, QStringLiteral("Platform Engineer")), nameTaken);
}

}  // namespace
}  // namespace vantel::test
