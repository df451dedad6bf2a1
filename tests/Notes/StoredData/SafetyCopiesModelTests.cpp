// The safety-copies model over a temporary Backups folder: listing, ticks, the
// confirmation's plan, the deletion and its sentences.
#include "AwaitTask.h"
#include "Notes/Database/SafetyCopyError.h"
#include "Notes/StoredData/SafetyCopiesModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using Outcome = SafetyCopiesModel::Outcome;

// Checks the safety-copies model at two levels: its static sentence builders are fed hand-made
// values, and the model itself runs over real files in a temporary folder. In the model tests,
// files are written, a refresh lists them as the inventory, ticks go in by file name, a deletion
// request turns the ticks into a pending plan, and confirming takes that plan, deletes and lists
// again. Refreshes and deletions are awaited before their results are read, since the inventory
// and outcome are filled in by those tasks.
SafetyCopy copy(const QString& name, std::int64_t size = 1000) {
    // The result is dereferenced unchecked, so a test must pass a name that recognise accepts. The
    // size is set by hand because no file stands behind the name.
    SafetyCopy c = *SafetyCopy::recognise(name);
    c.size = size;
    return c;
}

TEST(SafetyCopiesSentences, OutcomesOfADeletion) {
    const QString freed = SafetyCopiesModel::sizeText(3000);
    EXPECT_EQ(SafetyCopiesModel::outcome({{"a"}, {}, 3000}),
              (Outcome{Outcome::Kind::success, "Deleted 1 copy (" + freed + ")."}));
    EXPECT_EQ(SafetyCopiesModel::outcome({{"a", "b"}, {}, 3000}),
              (Outcome{Outcome::Kind::success, "Deleted 2 copies (" + freed + ")."}));
    EXPECT_EQ(
        SafetyCopiesModel::outcome({{"a", "b", "c"}, {"d", "e"}, 3000}),
        (Outcome{
            Outcome::Kind::success,
            "Deleted 3 copies (" + freed +
                "). 2 copies were not deleted because they changed after the list was made. The list has "
                "been refreshed."}));
    // With nothing deleted the kind turns to failure, and both the noun and the verb follow the
    // count of one skipped copy.
    EXPECT_EQ(
        SafetyCopiesModel::outcome({{}, {"d"}, 0}),
        (Outcome{
            Outcome::Kind::failure,
            "Deleted 0 copies (Zero bytes). 1 copy was not deleted because it changed after the list was "
            "made. The list has been refreshed."}));
}

TEST(SafetyCopiesSentences, DetailSummaryAndConfirmation) {
    const SafetyCopy migration = copy("pre-migration-v13-1700000000.sqlite", 2'500'000);
    const SafetyCopy restore = copy("pre-restore-1700000100.sqlite", 1000);
    const QString date = SafetyCopiesModel::dateText(migration.createdAt);
    EXPECT_EQ(SafetyCopiesModel::detail(migration, true),
              date + " · " + SafetyCopiesModel::sizeText(2'500'000) +
                  " · database version 13 · newest pre-upgrade copy");
    // A restore copy has no version and the flag is false, so only the date and the size remain:
    // two parts.
    EXPECT_EQ(SafetyCopiesModel::detail(restore, false).split(" · ").size(), 2);
    EXPECT_EQ(SafetyCopiesModel::sizeText(2'500'000),
              QLocale().formattedDataSize(2'500'000, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(SafetyCopiesModel::summary({"/b", {restore}}),
              "1 copy, " + SafetyCopiesModel::sizeText(1000) + " in total.");
    EXPECT_EQ(SafetyCopiesModel::confirmationMessage({"/b", {restore}, false}),
              "This permanently deletes 1 copy (" + SafetyCopiesModel::sizeText(1000) +
                  ") from this computer. They do not go to the Trash, and this can't be undone.");
    EXPECT_TRUE(
        SafetyCopiesModel::confirmationMessage({"/b", {migration}, true})
            .endsWith(" This includes the newest pre-upgrade copy: the only way back to your notes as they "
                      "were before Vantel last upgraded its database."));
    EXPECT_EQ(SafetyCopiesModel::confirmationTitle({"/b", {migration, restore}, true}),
              "Permanently delete 2 copies?");
}

class SafetyCopiesModelTest : public ::testing::Test {
protected:
    // Creates the folder on demand, so a test that never calls this has no Backups folder. The
    // file is closed when it goes out of scope, so its full size is on disk for the next refresh.
    void make(const QString& name, int bytes = 100) {
        QDir().mkpath(backups);
        QFile file(backups + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    TemporaryFolder folder;
    // Must stay below folder: members are initialised in declaration order and this path is built
    // from it.
    QString backups = folder.file("Backups");
    SafetyCopiesModel model{[this] { return backups; }};
};

TEST_F(SafetyCopiesModelTest, AMissingFolderListsNoCopiesAndAFileOrLinkIsRefused) {
    EXPECT_FALSE(model.inventory());
    await(model.refresh());
    ASSERT_TRUE(model.inventory());
    EXPECT_TRUE(model.inventory()->copies.empty());
    EXPECT_FALSE(model.loadError());

    QDir().mkpath(folder.file("elsewhere"));
    // The link leads to a real folder, so the refusal is due to the link itself and not to a
    // missing target.
    ASSERT_TRUE(QFile::link(folder.file("elsewhere"), backups));
    model.setSelected("pre-restore-1700000100.sqlite", true);
    await(model.refresh());
    EXPECT_FALSE(model.inventory());
    EXPECT_EQ(model.loadError(),
              "The Backups location is not a plain folder, so Vantel won't look inside it.");
    EXPECT_TRUE(model.selection().isEmpty());

    // Here the folder lookup itself throws; the refresh has to turn that into a load error instead
    // of letting the exception reach the caller.
    SafetyCopiesModel unlocatable([]() -> QString { throw std::runtime_error("no home"); });
    await(unlocatable.refresh());
    EXPECT_EQ(unlocatable.loadError(), "The Backups folder could not be read.");
}

TEST_F(SafetyCopiesModelTest, TicksSurviveARefreshOnlyForCopiesStillListed) {
    make("pre-restore-1700000100.sqlite");
    make("pre-migration-v13-1700000000.sqlite");
    await(model.refresh());
    ASSERT_EQ(model.inventory()->copies.size(), 2u);
    model.setSelected("pre-restore-1700000100.sqlite", true);
    model.setSelected("pre-migration-v13-1700000000.sqlite", true);
    // Removed behind the model's back, so the tick for it can only be dropped by the next listing.
    QFile::remove(backups + "/pre-restore-1700000100.sqlite");
    await(model.refresh());
    EXPECT_EQ(model.selection(), QSet<QString>{"pre-migration-v13-1700000000.sqlite"});
}

TEST_F(SafetyCopiesModelTest, NothingTickedIsRefusedWithoutAConfirmation) {
    make("pre-restore-1700000100.sqlite");
    await(model.refresh());
    model.requestDeletion();
    EXPECT_FALSE(model.pendingDeletion());
    EXPECT_EQ(model.outcome(),
              (Outcome{Outcome::Kind::failure, "Nothing was deleted. No copy is selected."}));
}

TEST_F(SafetyCopiesModelTest, DeletingTheTickedCopiesAfterConfirming) {
    make("pre-restore-1700000100.sqlite", 300);
    make("pre-migration-v13-1700000000.sqlite", 200);
    make("pre-migration-v12-1600000000.sqlite", 100);
    await(model.refresh());
    model.setSelected("pre-migration-v13-1700000000.sqlite", true);
    model.setSelected("pre-restore-1700000100.sqlite", true);
    model.requestDeletion();
    ASSERT_TRUE(model.pendingDeletion());
    EXPECT_TRUE(model.pendingDeletion()->removesNewestPreMigrationCopy);
    // Copied now, because cancelling empties the pending plan that a reference would point into.
    const SafetyCopyDeletionPlan plan = *model.pendingDeletion();

    model.cancelDeletion();
    EXPECT_FALSE(model.pendingDeletion());
    EXPECT_EQ(model.selection().size(), 2);

    bool sawBusy = false;
    QObject::connect(&model, &SafetyCopiesModel::changed, [&] {
        if (model.isBusy()) {
            sawBusy = true;
            model.setSelected("pre-migration-v12-1600000000.sqlite", true);  // ignored while busy
            model.requestDeletion();                                         // likewise
        }
    });
    // The plan is passed in, so this works although the pending one was cancelled: 300 + 200 bytes
    // go, giving the 500 below, and the 100-byte copy stays.
    await(model.confirmDeletion(plan));
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(model.outcome(), (Outcome{Outcome::Kind::success,
                                        "Deleted 2 copies (" + SafetyCopiesModel::sizeText(500) + ")."}));
    // The v12 copy is still listed, so a tick accepted during the deletion would be expected to
    // survive the refresh and show up here.
    EXPECT_TRUE(model.selection().isEmpty());
    ASSERT_EQ(model.inventory()->copies.size(), 1u);
    EXPECT_EQ(model.inventory()->copies[0].name, "pre-migration-v12-1600000000.sqlite");
    model.dismissOutcome();
    EXPECT_FALSE(model.outcome());
}

}  // namespace
}  // namespace vantel::test
