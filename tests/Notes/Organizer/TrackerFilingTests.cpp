/*
 * Checks how a read job email is turned into a tracker item: which item it lands in, and what it
 * does to that item's stage, dates, asks and history. An email goes in through fileEmail() or
 * fileNew(), and the result is read from the store's summaries or from raw columns. Known parents
 * are tried before company and role, and a new item is made when nothing fits. Mail dates matter
 * throughout, because an email older than the item's latest one is linked without changing the
 * rest.
 */
#include "TrackerFixture.h"

namespace vantel::test {
namespace {

using Stage = ApplicationStage;

class TrackerFiling : public TrackerTest {};

// A sequence of job emails as the reader hands them over, and where each one lands.
TEST_F(TrackerFiling, JobEmailSequenceBuildsItemsAndStages) {
    // Has the same display name as acme but another key. With its different role, the email below
    // starts item B and does not join A.
    const CompanyIdentity viaHiringSystem = company(QStringLiteral("name:acme"), QStringLiteral("Acme"));
    struct Step {
        const char* messageID;
        std::optional<CompanyIdentity> company;
        std::optional<QString> role;
        std::optional<Stage> stage;
        QStringList parents;
        const char* item;  // the item the email must land in, by a name of this test
        const char* stageAfter;
    };
    // The reply has no company or role and reaches A through its second parent, as the first is
    // unknown; its applied stage does not pull A back from interview. After the rejection an offer
    // no longer moves A. The globex email has neither role nor stage, so its item starts at
    // applied. The last row repeats a message id, and its new role and stage are ignored.
    const Step steps[] = {
        {"received", acme, "Software Engineer", Stage::applied, {}, "A", "applied"},
        {"assessment", acme, " software   ENGINEER", Stage::assessment, {}, "A", "assessment"},
        {"interview", acme, "Software Engineer", Stage::interview, {}, "A", "interview"},
        {"reply", std::nullopt, std::nullopt, Stage::applied, {"nothing", "interview"}, "A", "interview"},
        {"hiring-system", viaHiringSystem, "Data Analyst", Stage::applied, {}, "B", "applied"},
        {"rejection", acme, "Software Engineer", Stage::rejected, {}, "A", "rejected"},
        {"late-offer", acme, "Software Engineer", Stage::offer, {}, "A", "rejected"},
        {"globex", globex, std::nullopt, std::nullopt, {}, "C", "applied"},
        {"received", acme, "Other Role", Stage::offer, {}, "A", "rejected"},  // filed already
    };
    QHash<QString, QUuid> items;
    std::int64_t mailDate = 1'000'000;
    for (const Step& step : steps) {
        // Dates grow by 1000 per step, so no email counts as older than the item's last one, which
        // would keep its stage from being applied.
        const auto id = fileEmail(step.messageID, reading(step.company, step.role, step.stage),
                                  mailDate += 1000, step.parents);
        ASSERT_TRUE(id) << step.messageID;
        // The first email for a letter sets which id the letter stands for, so the comparison
        // below starts to matter from the second one. That A, B and C are different items follows
        // from the count of three after the loop.
        if (!items.contains(step.item)) items.insert(step.item, *id);
        EXPECT_EQ(*id, items.value(step.item)) << step.messageID;
        EXPECT_EQ(stageOf(*id), step.stageAfter) << step.messageID;
    }
    EXPECT_EQ(count(QStringLiteral("applications")), 3);
    const auto a = *item(items.value("A"));
    // Six emails: received, assessment, interview, reply, rejection and late-offer. The repeated
    // "received" is not counted again.
    EXPECT_EQ(a.emailCount, 6);
    EXPECT_EQ(a.role, "Software Engineer");
    EXPECT_EQ(item(items.value("C"))->role, "Application");
    // Four events for six emails, because the reply and the late offer moved nothing and so left
    // no entry.
    EXPECT_EQ(events(a.id), (QStringList{"created ->applied", "stage applied>assessment",
                                         "stage assessment>interview", "stage interview>rejected"}));
    // The stage read from an email is kept with that email: the front one still says applied
    // although the item has reached rejected.
    const auto filed = store->emails(a.id);
    EXPECT_EQ(filed.front().stage, Stage::applied);
    EXPECT_EQ(filed.front().source, ThreadItemSource::automatic);
    EXPECT_EQ(a.threadID, store->thread(rfc("received").primary)->summary.id);
}

TEST_F(TrackerFiling, IgnoredOrUnplaceableEmailsWriteNothing) {
    // With no company and no known parent there is nowhere to put the email, and even its
    // reference and thread must not be left behind.
    EXPECT_EQ(fileEmail("lonely", reading(std::nullopt, QStringLiteral("Engineer"))), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("email_references")), 0);
    EXPECT_EQ(count(QStringLiteral("threads")), 0);

    const QUuid item = fileNew("a", reading(acme, QStringLiteral("Engineer")));
    store->markNotInternship(referenceOf("a"));
    EXPECT_FALSE(exists(item));  // emptied by the mark
    EXPECT_EQ(fileEmail("a", reading(acme, QStringLiteral("Engineer"))), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("applications")), 0);
    // An identity built from a fingerprint has no Message-ID, and filing refuses it with an error,
    // unlike the quiet nullopt for an email it passes over.
    EXPECT_ORGANIZER_ERROR(store->file(ResolvedIdentity{MessageIdentity::fingerprint("a", "d"), {}},
                                       reading(acme, std::nullopt), label("t"), {}),
                           requiresMessageID);
}

TEST_F(TrackerFiling, TheNotAJobMarkOutlivesTheEmailsCompany) {
    fileNew("a", reading(acme, QStringLiteral("Engineer")));
    // Fetched while the email is still filed, because the id is needed again for the removal.
    const QUuid reference = referenceOf("a");
    store->markNotInternship(reference);
    // The mark alone takes the email out of its item but leaves it in the thread. Only the removal
    // below ends the thread, so the mark has to survive without it.
    ASSERT_TRUE(store->thread(rfc("a").primary));
    store->remove(reference);  // out of its company, which goes with it
    EXPECT_EQ(store->thread(rfc("a").primary), std::nullopt);
    EXPECT_EQ(fileEmail("a", reading(acme, QStringLiteral("Engineer"))), std::nullopt)
        << "a later scan files it again";
    EXPECT_EQ(count(QStringLiteral("applications")), 0);
}

TEST_F(TrackerFiling, ParentsDecideBeforeCompanyAndOnlyTheFirstTwenty) {
    const QUuid parent = fileNew("p", reading(acme, QStringLiteral("Engineer")));
    // Company and role both point elsewhere, yet the email joins its parent's item.
    EXPECT_EQ(fileEmail("r", reading(globex, QStringLiteral("Analyst")), std::nullopt, {"p"}), parent);
    QStringList parents;
    for (int i = 0; i < 20; ++i) parents << QStringLiteral("none-%1").arg(i);
    parents << "p";
    // The known parent comes 21st, after twenty unknown ones, and is not looked at. The email is
    // then placed by its company.
    EXPECT_NE(fileEmail("late", reading(globex, QStringLiteral("Analyst")), std::nullopt, parents), parent);
}

TEST_F(TrackerFiling, RolesWithoutTextFindInternshipOrApplication) {
    const QUuid internship = fileNew("i", reading(acme, QStringLiteral("Internship")));
    EXPECT_EQ(fileEmail("n", reading(acme, std::nullopt)), internship);
    // Text with an @ is taken for an address and not for a role, so it counts as no role, just
    // like nullopt.
    EXPECT_EQ(fileEmail("at", reading(acme, QStringLiteral("ann@acme.com"))), internship);
    const QUuid application = fileNew("g", reading(globex, QStringLiteral("   ")));
    EXPECT_EQ(item(application)->role, "Application");
}

TEST_F(TrackerFiling, StageOnlyMovesForwardAndSavedBecomesApplied) {
    const QUuid id = fileNew("s", reading(acme, QStringLiteral("Engineer"), Stage::saved), 1000);
    // An item started by an email read as saved moves on to applied in the same filing, since an
    // email has arrived. Both steps are recorded.
    EXPECT_EQ(events(id), (QStringList{"created ->saved", "stage saved>applied"}));
    fileNew("i", reading(acme, QStringLiteral("Engineer"), Stage::interview), 2000);
    fileNew("back", reading(acme, QStringLiteral("Engineer"), Stage::applied), 3000);
    EXPECT_EQ(stageOf(id), "interview");

    // The item is already at interview, so setting it by hand changes the manual flag and not the
    // stage. The flag falls back to 0 once an email really moves the stage, as the offer does.
    store->setStage(id, StageRef::builtin(Stage::interview));
    fileNew("same", reading(acme, QStringLiteral("Engineer"), Stage::assessment), 4000);
    EXPECT_EQ(column(id, "stage_is_manual"), 1);  // not moved: the hand-set flag stays
    fileNew("offer", reading(acme, QStringLiteral("Engineer"), Stage::offer), 5000);
    EXPECT_EQ(column(id, "stage_is_manual"), 0);

    InternshipReading old = reading(acme, QStringLiteral("Engineer"), Stage::rejected);
    old.asks = {"Send transcript"};
    old.deadline = wallTimeFromMilliseconds(9000);
    // Dated 500 against a last email at 5000, so its stage, asks and deadline are left aside. It
    // still counts as the sixth email.
    fileNew("old", old, 500);  // older than the last email: linked, nothing else
    EXPECT_EQ(stageOf(id), "offer");
    EXPECT_EQ(column(id, "last_email_at"), 5000);
    EXPECT_EQ(item(id)->asks, QStringList());
    EXPECT_EQ(item(id)->emailCount, 6);
}

// A message without a date comes with the start of 1970 from the mail client: filed as
// undated, at the time of filing, as a message with no date at all is.
TEST_F(TrackerFiling, AnEmailDatedAtTheStartOf1970IsFiledAsUndated) {
    // The clock is not advanced between the two filings, so both undated emails must get the same
    // time.
    const std::int64_t now =
        column(fileNew("undated", reading(acme, QStringLiteral("Engineer"))), "last_email_at");
    const QUuid id = fileNew("zero", reading(globex, QStringLiteral("Designer"), Stage::interview), 0);
    EXPECT_EQ(column(id, "last_email_at"), now);
    // Without this check the equality above would also hold if both items had stored 0.
    EXPECT_NE(now, 0);
}

TEST_F(TrackerFiling, CustomStageStaysWhileDatesAndAsksFollow) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer")), 1000);
    const StageRef custom = store->addStage(QStringLiteral("Talking"), TrackerInfo::internshipsID());
    store->setStage(id, custom);
    // The offer does not replace a custom stage, while the asks, the deadline and the last email
    // date of the same email are still taken over.
    InternshipReading read = reading(acme, QStringLiteral("Engineer"), Stage::offer);
    read.asks = {"Portfolio", "References"};
    read.deadline = wallTimeFromMilliseconds(77'000);
    fileNew("b", read, 2000);
    const auto summary = *item(id);
    EXPECT_EQ(summary.stage, custom);
    EXPECT_EQ(summary.asks, (QStringList{"Portfolio", "References"}));
    EXPECT_EQ(summary.deadline, wallTimeFromMilliseconds(77'000));
    EXPECT_EQ(summary.lastEmailAt, wallTimeFromMilliseconds(2000));
    // A later email without asks keeps them; one with a deadline replaces it.
    read.asks.clear();
    read.deadline = wallTimeFromMilliseconds(88'000);
    fileNew("c", read, 3000);
    EXPECT_EQ(item(id)->asks.size(), 2);
    EXPECT_EQ(item(id)->deadline, wallTimeFromMilliseconds(88'000));
}

TEST_F(TrackerFiling, ArchivedItemComesBackAndUnreadableStageReadsAsApplied) {
    const QUuid id = fileNew("a", reading(acme, QStringLiteral("Engineer")), 1000);
    store->archive(id);
    fileNew("b", reading(acme, QStringLiteral("Engineer")), 2000);
    EXPECT_EQ(events(id).mid(1), (QStringList{"archived ->-", "unarchived ->-"}));
    // column() places its argument in the SELECT list, so an SQL expression works as well as a
    // column name.
    EXPECT_EQ(column(id, "archived_at IS NULL"), 1);

    // Written past the store, which would not accept such a stage. The next filing treats it as
    // applied and writes that back, so the item can be listed again.
    db().run(QStringLiteral("UPDATE applications SET stage = 'bogus' WHERE id = ?"), {uuidString(id)});
    EXPECT_FALSE(item(id));  // unreadable stages are left out of lists
    fileNew("c", reading(acme, QStringLiteral("Engineer")), 3000);
    EXPECT_EQ(stageOf(id), "applied");
}

TEST_F(TrackerFiling, ImportedItemIsAdoptedByItsCompanysEmail) {
    const QUuid tracker = TrackerInfo::internshipsID();
    ASSERT_EQ(
        store->importItems({{"Acme", "Software Engineer", StageRef::builtin(Stage::saved), std::nullopt}},
                           tracker, "Application"),
        1);
    const QUuid imported = store->applications().front().id;
    // The roles differ but share the word "software", which is enough while there is a single
    // imported candidate. Adoption replaces the imported company key with the email's own and
    // moves saved to applied.
    EXPECT_EQ(fileEmail("a", reading(acme, QStringLiteral("Software Engineering Intern"))), imported);
    EXPECT_EQ(item(imported)->companyKey, "acme.com");
    EXPECT_EQ(stageOf(imported), "applied");

    // Two imported candidates at saved, neither with the exact role: a new item.
    store->importItems({{"Globex", "Data Analyst", StageRef::builtin(Stage::saved), std::nullopt},
                        {"Globex", "Data Engineer", StageRef::builtin(Stage::saved), std::nullopt}},
                       tracker, "Application");
    // Both candidates share "data" with the new role, so neither is a clear match. Guessing could
    // attach the email to the wrong item, so both keep their name-based keys.
    const QUuid created = fileNew("g", reading(globex, QStringLiteral("Data Scientist")));
    EXPECT_EQ(item(created)->companyKey, "globex.com");
    EXPECT_EQ(count(QStringLiteral("applications WHERE company_key = 'name:globex'")), 2);
}

TEST_F(TrackerFiling, RoleRules) {
    EXPECT_EQ(OrganizerStore::cleanRole(QStringLiteral("  Data\n  Analyst ")), "Data Analyst");
    EXPECT_EQ(OrganizerStore::cleanRole(QStringLiteral(" \t")), std::nullopt);
    EXPECT_EQ(OrganizerStore::cleanRole(QStringLiteral("x@y")), std::nullopt);
    // A long role is cut to 80 characters, not refused.
    EXPECT_EQ(OrganizerStore::cleanRole(QString(90, u'r'))->size(), 80);
    EXPECT_EQ(OrganizerStore::roleKey(QStringLiteral("  Data   ANALYST")), "data analyst");
    // "Engineer" matches inside "Engineering", so words need not be equal in full.
    EXPECT_TRUE(OrganizerStore::rolesShareAWord("Software Engineering Intern", "Engineer"));
    EXPECT_FALSE(OrganizerStore::rolesShareAWord("Summer Intern", "Winter Co-op"));
    EXPECT_FALSE(
        OrganizerStore::rolesShareAWord("2024 X", "2024 Y"));  // digits separate, one letter is too short

    const StageRef custom = StageRef::custom(QUuid::createUuid());
    const auto b = [](Stage stage) { return StageRef::builtin(stage); };
    // A stage does not move to itself, here for rejected and below for interview, so a repeated
    // reading adds no event.
    EXPECT_FALSE(OrganizerStore::moves(b(Stage::rejected), false, Stage::rejected));
    // A custom stage can still give way to a rejection, although the offer below does not move it.
    EXPECT_TRUE(OrganizerStore::moves(custom, true, Stage::rejected));
    EXPECT_FALSE(OrganizerStore::moves(custom, false, Stage::offer));
    EXPECT_TRUE(OrganizerStore::moves(b(Stage::applied), true, Stage::assessment));
    EXPECT_FALSE(OrganizerStore::moves(b(Stage::interview), false, Stage::interview));
}

}  // namespace
}  // namespace vantel::test
