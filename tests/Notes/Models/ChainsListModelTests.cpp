#include "Notes/Models/ChainsListModel.h"
#include "Notes/Models/SidebarNavigation.h"

#include "ModelsFixture.h"

#include <QSignalSpy>

using namespace vantel;
using namespace vantel::test;

namespace {

class ChainsListModelTest : public OrganizerModelsTest {
protected:
    QSet<QUuid> listsOf(const QString& messageID) const {
        return model.membership().value(rfc(messageID).primary);
    }
    ChainsListModel model{caller};
};

}  // namespace

TEST_F(ChainsListModelTest, WithoutAStoreTheRefreshFailsWithoutLoading) {
    ChainsListModel storeless(nullptr);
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
    for (bool newestFirst : {false, true}) {
        organizer.addItem(jobs.id, rfc(newestFirst ? "<b@x>" : "<a@x>"), MessageLabel{});
        auto first = start(model.refresh());
        runCalls(1);  // the first has its lists
        organizer.addItem(jobs.id, rfc(newestFirst ? "<d@x>" : "<c@x>"), MessageLabel{});
        auto second = start(model.refresh());
        QSignalSpy membership(&model, &ChainsListModel::membershipChanged);
        if (newestFirst) {
            // The second runs to its end while the first still waits for its items.
            while (!second->has_value()) {
                caller->runNewest();
                processEvents();
            }
            EXPECT_FALSE(model.isLoading());
        } else {
            while (!first->has_value()) {
                caller->runOldest();
                processEvents();
            }
            EXPECT_TRUE(model.isLoading()) << "the older refresh must not clear the flag";
            EXPECT_EQ(membership.count(), 0) << "the older refresh must not publish";
        }
        settle();
        EXPECT_EQ(model.membership().size(), newestFirst ? 4 : 2);
        EXPECT_EQ(model.chains()[0].itemCount, newestFirst ? 4 : 2);
        EXPECT_EQ(membership.count(), 1);
        EXPECT_FALSE(model.isLoading());
    }
}

TEST_F(ChainsListModelTest, FailuresKeepThePreviousListsAndTheOpenList) {
    const ChainRecord jobs = organizer.createChain("Jobs", std::nullopt);
    const ChainRecord gone = organizer.createChain("Gone", std::nullopt);
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    run(model.refresh());
    model.setOpenChainID(gone.id);
    organizer.deleteChain(gone.id);

    for (const QString& failing : {QStringLiteral("chains"), QStringLiteral("items")}) {
        scripted.failNext(failing);
        run(model.refresh());
        EXPECT_TRUE(model.loadFailed()) << failing.toStdString();
        EXPECT_FALSE(model.isLoading());
        EXPECT_EQ(model.chains().size(), 2u);
        EXPECT_EQ(listsOf("<a@x>"), QSet<QUuid>{jobs.id});
        EXPECT_EQ(model.openChainID(), gone.id);
    }

    run(model.refresh());
    EXPECT_FALSE(model.loadFailed());
    EXPECT_EQ(model.chains().size(), 1u);
    EXPECT_FALSE(model.openChainID()) << "the deleted open list is closed";
    model.setOpenChainID(jobs.id);
    run(model.refresh());
    EXPECT_EQ(model.openChainID(), jobs.id);
}

TEST(SidebarMode, BuiltOnlyFromAnExactRawValue) {
    const std::vector<std::pair<QString, std::optional<SidebarMode>>> cases{
        {"notes", SidebarMode::notes}, {"chains", SidebarMode::chains}, {"tracker", SidebarMode::tracker},
        {"Tracker", std::nullopt},     {"NOTES", std::nullopt},         {"", std::nullopt},
        {"tracker ", std::nullopt},    {"lists", std::nullopt},
    };
    for (const auto& [raw, mode] : cases) EXPECT_EQ(sidebarModeFromRaw(raw), mode) << raw.toStdString();
    QStringList raws;
    for (SidebarMode mode : allSidebarModes) raws << rawValue(mode);
    EXPECT_EQ(raws, (QStringList{"notes", "chains", "tracker"}));

    SidebarNavigation navigation;
    QSignalSpy changed(&navigation, &SidebarNavigation::modeChanged);
    EXPECT_EQ(navigation.mode(), SidebarMode::notes);
    navigation.setMode(SidebarMode::notes);
    navigation.setMode(SidebarMode::tracker);
    EXPECT_EQ(navigation.mode(), SidebarMode::tracker);
    EXPECT_EQ(changed.count(), 1);
}
