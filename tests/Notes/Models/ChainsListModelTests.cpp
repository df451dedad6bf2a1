/*
 * Checks the model that loads the lists and maps each email to the lists holding it, and the
 * sidebar mode next to it. The tests change the store directly through organizer, then let a
 * refresh read it through the held caller, so the model learns of a change only when its call is
 * run. That control over timing is what lets two refreshes overlap in either order. A refresh must
 * publish a full result or keep the old one, and signal only when the mapping really differs.
 */
#include "Notes/Models/ChainsListModel.h"
#include "Notes/Models/SidebarNavigation.h"

#include "ModelsFixture.h"

#include <QSignalSpy>

using namespace vantel;
using namespace vantel::test;

namespace {

class ChainsListModelTest : public OrganizerModelsTest {
protected:
    // An email missing from the map gives an empty set here, so a test that needs to know the key
    // is absent has to ask the map with contains().
    QSet<QUuid> listsOf(const QString& messageID) const {
        return model.membership().value(rfc(messageID).primary);
    }
    ChainsListModel model{caller};
};

}  // namespace

TEST_F(ChainsListModelTest, WithoutAStoreTheRefreshFailsWithoutLoading) {
    ChainsListModel storeless(nullptr);
    // The spy proves that the loading flag never flickers on and off when there is nothing to load
    // from.
    QSignalSpy loading(&storeless, &ChainsListModel::loadingChanged);
    run(storeless.refresh());
    EXPECT_TRUE(storeless.loadFailed());
    EXPECT_FALSE(storeless.isLoading());
    EXPECT_TRUE(storeless.chains().empty());
    EXPECT_EQ(loading.count(), 0);
}

TEST_F(ChainsListModelTest, MapsEachListedEmailToEveryListHoldingItAndSkipsEmptyLists) {
    const ChainRecord jobs = organizer.createChain("Jobs", std::nullopt);
    const ChainRecord later = organizer.createChain("Later", std::nullopt);
    organizer.createChain("Empty", std::nullopt);
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    organizer.addItem(later.id, rfc("<a@x>"), MessageLabel{});
    organizer.addItem(later.id, rfc("<b@x>"), MessageLabel{});
    // This email is known to the store through a note but sits in no list, so it must not get an
    // entry. That leaves two entries for the three emails.
    organizer.addNote(rfc("<c@x>").primary);

    run(model.refresh());
    EXPECT_EQ(model.chains().size(), 3u);
    EXPECT_EQ(listsOf("<a@x>"), (QSet<QUuid>{jobs.id, later.id}));
    EXPECT_EQ(listsOf("<b@x>"), QSet<QUuid>{later.id});
    EXPECT_FALSE(model.membership().contains(rfc("<c@x>").primary));
    EXPECT_EQ(model.membership().size(), 2);
    EXPECT_EQ(scripted.count("items"), 2) << "the empty list is not asked for its items";
    EXPECT_FALSE(model.loadFailed());
    EXPECT_FALSE(model.isLoading());
}

TEST_F(ChainsListModelTest, OnlyTheLatestOfTwoRefreshesPublishesWhicheverFinishesFirst) {
    const ChainRecord jobs = organizer.createChain("Jobs", std::nullopt);
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    for (bool newestFirst : {false, true}) {
        // Each round needs a new email. In the second round a refresh that found the same mapping
        // as before would signal nothing, and the signal count of 1 below would fail.
        organizer.addItem(jobs.id, rfc(newestFirst ? "<n@x>" : "<o@x>"), MessageLabel{});
        auto first = start(model.refresh());
        auto second = start(model.refresh());
        QSignalSpy membership(&model, &ChainsListModel::membershipChanged);
        // The refresh that reads first sees one email fewer than the other.
        const int before = int(organizer.items(jobs.id).size());
        // One held call carries a whole refresh. First round: the older refresh reads 2 emails, a
        // third is added, and the newer one reads 3. Second round: the newer refresh reads 4, a
        // fifth is added, and the older one reads 5, but its result is thrown away.
        newestFirst ? caller->runNewest() : caller->runOldest();
        processEvents();
        // The count goes into the ID, so the two rounds add different emails.
        organizer.addItem(jobs.id, rfc(QStringLiteral("<%1@x>").arg(before)), MessageLabel{});
        if (!newestFirst) {
            EXPECT_TRUE(first->has_value());
            EXPECT_TRUE(model.isLoading()) << "the older refresh must not clear the flag";
            EXPECT_EQ(membership.count(), 0) << "the older refresh must not publish";
        } else {
            EXPECT_TRUE(second->has_value());
            EXPECT_FALSE(model.isLoading());
        }
        settle();
        EXPECT_TRUE(first->has_value() && second->has_value());
        // The second refresh's reading stands: with it run last, it saw the added email.
        EXPECT_EQ(model.membership().size(), newestFirst ? before : before + 1);
        EXPECT_EQ(membership.count(), 1);
        EXPECT_FALSE(model.isLoading());
    }
}

// A refresh that finds what the model holds signals nothing; an email moved to another list
// (as many emails, the same ones) is a change, and so is one email's lists growing.
TEST_F(ChainsListModelTest, SignalsOnlyWhenAnEmailsListsChange) {
    const ChainRecord jobs = organizer.createChain("Jobs", std::nullopt);
    const ChainRecord later = organizer.createChain("Later", std::nullopt);
    for (const char* id : {"<a@x>", "<b@x>", "<c@x>"}) organizer.addItem(jobs.id, rfc(id), MessageLabel{});
    organizer.addItem(later.id, rfc("<c@x>"), MessageLabel{});
    run(model.refresh());
    // Created after the first load, so that load's own signal is not counted.
    QSignalSpy membership(&model, &ChainsListModel::membershipChanged);
    run(model.refresh());
    EXPECT_EQ(membership.count(), 0);

    // Moving the email leaves the map with three keys as before. Comparing sizes would miss the
    // change; the sets of lists have to be compared.
    organizer.removeItem(jobs.id, rfc("<a@x>"));
    organizer.addItem(later.id, rfc("<a@x>"), MessageLabel{});
    run(model.refresh());
    EXPECT_EQ(membership.count(), 1);
    EXPECT_EQ(listsOf("<a@x>"), QSet<QUuid>{later.id});
    EXPECT_EQ(listsOf("<b@x>"), QSet<QUuid>{jobs.id});

    // Here too the number of keys stays at three, while this email's set grows from one list to
    // two.
    organizer.addItem(later.id, rfc("<b@x>"), MessageLabel{});
    run(model.refresh());
    EXPECT_EQ(membership.count(), 2);
    EXPECT_EQ(listsOf("<b@x>"), (QSet<QUuid>{jobs.id, later.id}));
    EXPECT_EQ(listsOf("<c@x>"), (QSet<QUuid>{jobs.id, later.id}));
}

TEST_F(ChainsListModelTest, FailuresKeepThePreviousListsAndTheOpenList) {
    const ChainRecord jobs = organizer.createChain("Jobs", std::nullopt);
    const ChainRecord gone = organizer.createChain("Gone", std::nullopt);
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    run(model.refresh());
    model.setOpenChainID(gone.id);
    // Deleted behind the model's back. Until a refresh succeeds, the model must go on showing two
    // lists and keep this one open.
    organizer.deleteChain(gone.id);

    // The second case fails after the lists were already read, so it shows that a half-finished
    // load publishes nothing: the shorter list must not appear without its mapping.
    for (const QString& failing : {QStringLiteral("chains"), QStringLiteral("items")}) {
        scripted.failNext(failing);
        run(model.refresh());
        EXPECT_TRUE(model.loadFailed()) << failing.toStdString();
        EXPECT_FALSE(model.isLoading());
        EXPECT_EQ(model.chains().size(), 2u);
        EXPECT_EQ(listsOf("<a@x>"), QSet<QUuid>{jobs.id});
        EXPECT_EQ(model.openChainID(), gone.id);
    }

    // failNext covers a single call, so this refresh goes through and removes the deleted list.
    run(model.refresh());
    EXPECT_FALSE(model.loadFailed());
    EXPECT_EQ(model.chains().size(), 1u);
    EXPECT_FALSE(model.openChainID()) << "the deleted open list is closed";
    model.setOpenChainID(jobs.id);
    // An open list that still exists must survive a refresh.
    run(model.refresh());
    EXPECT_EQ(model.openChainID(), jobs.id);
}

TEST(SidebarMode, BuiltOnlyFromAnExactRawValue) {
    const std::vector<std::pair<QString, std::optional<SidebarMode>>> cases{
        {"notes", SidebarMode::notes}, {"chains", SidebarMode::chains}, {"tracker", SidebarMode::tracker},
        {"Tracker", std::nullopt},     {"NOTES", std::nullopt},         {"", std::nullopt},
        {"tracker ", std::nullopt},    {"lists", std::nullopt},
    };
    // There is no trimming and no case folding: "Tracker" and "tracker " are both refused.
    for (const auto& [raw, mode] : cases) EXPECT_EQ(sidebarModeFromRaw(raw), mode) << raw.toStdString();
    QStringList raws;
    for (SidebarMode mode : allSidebarModes) raws << rawValue(mode);
    EXPECT_EQ(raws, (QStringList{"notes", "chains", "tracker"}));

    SidebarNavigation navigation;
    QSignalSpy changed(&navigation, &SidebarNavigation::modeChanged);
    EXPECT_EQ(navigation.mode(), SidebarMode::notes);
    // Setting the mode that is already active must not signal, so the single signal counted below
    // belongs to the switch to tracker.
    navigation.setMode(SidebarMode::notes);
    navigation.setMode(SidebarMode::tracker);
    EXPECT_EQ(navigation.mode(), SidebarMode::tracker);
    EXPECT_EQ(changed.count(), 1);
}
