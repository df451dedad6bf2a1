// The stored-data model over a migrated temporary database whose organizer store works on
// its own thread, beside a note editor over an in-memory store.
#include "AwaitTask.h"
#include "Notes/Editor/EditorFixture.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Notes/StoredData/StoredDataModel.h"

#include <QEventLoop>

namespace vantel::test {
namespace {

// Runs deletions through the stored-data model and checks both what it reports and what is left on
// disk. The constructor prepares a database with one tag, then hands its path to the organizer's
// actor; tags() reads the same file through a connection of its own, so it sees only what was
// committed. Each test builds its own StoredDataModel from the actor or a null in its place, an
// optional note-deleting function, the inherited editor called model and, in some tests, a
// callback that counts changes.
class StoredDataModelTest : public EditorFixture {
protected:
    StoredDataModelTest() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            // This connection closes at the end of the block, before the organizer's actor is
            // created for the migrated file.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
            db.run(
                "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES ('t', 'Work', 'work', "
                "0, 0)");
        }
        actor = std::make_unique<StoredDataModel::OrganizerActor>(
            [path = path] { return std::make_unique<OrganizerStore>(path); });
    }
    std::int64_t tags() {
        SQLiteDatabase db(path);
        // A result of -1 marks a query without a value, so it can't pass for an empty table.
        return db.scalarInt("SELECT COUNT(*) FROM tags").value_or(-1);
    }

    TemporaryFolder folder;
    QString path;
    std::unique_ptr<StoredDataModel::OrganizerActor> actor;
    int changes = 0;
};

TEST_F(StoredDataModelTest, DeletingAKindReloadsTheCountsAndTellsTheApplication) {
    StoredDataModel data(actor.get(), {}, &model, [this] { ++changes; });
    await(data.refresh());
    EXPECT_EQ(data.count(StoredKind::tags), 1);
    EXPECT_EQ(data.counts().size(), 13u);

    await(data.deleteKind(StoredKind::tags));

    EXPECT_EQ(tags(), 0);
    EXPECT_EQ(data.count(StoredKind::tags), 0);
    EXPECT_EQ(data.problem(), std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model.isRestoreInProgress());
    EXPECT_FALSE(data.isBusy());
}

TEST_F(StoredDataModelTest, AnUnsavedNoteRefusesTheDeleteAndChangesNothing) {
    showNote(QStringLiteral("a"), QStringLiteral("Stored"));
    model.setDraft(QStringLiteral("Stored, edited"));
    ASSERT_TRUE(model.isDirty());
    StoredDataModel data(actor.get(), {}, &model, [this] { ++changes; });

    await(data.deleteKind(StoredKind::tags));

    EXPECT_EQ(data.problem(), StoredDataModel::unsavedRefusal);
    EXPECT_EQ(tags(), 1);
    EXPECT_EQ(changes, 0);
    // No refresh ran first, so empty counts show that the refused delete stopped before loading
    // them.
    EXPECT_TRUE(data.counts().empty());
    EXPECT_EQ(model.draft(), QStringLiteral("Stored, edited"));
}

TEST_F(StoredDataModelTest, WithoutAnOrganizerNothingIsDeletedAndTheChangeIsStillTold) {
    StoredDataModel data(nullptr, {}, &model, [this] { ++changes; });
    await(data.deleteKind(StoredKind::tags));
    EXPECT_EQ(data.problem(), std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tags(), 1);
    EXPECT_TRUE(data.counts().empty());
}

TEST_F(StoredDataModelTest, AFailedDeleteSaysSoAndTheNextDeleteClearsTheSentence) {
    auto failing = [](OrganizerStore& store) {
        store.database().exec(
            "CREATE TEMP TRIGGER refuse BEFORE DELETE ON tags BEGIN SELECT RAISE(ABORT, 'no'); END");
    };
    // A TEMP trigger exists only on the connection that made it, so it is created through the
    // actor, whose connection does the deleting. Waiting makes sure it is in place before the
    // delete.
    actor->call(failing).waitForFinished();
    StoredDataModel data(actor.get(), {}, &model, [this] { ++changes; });

    await(data.deleteKind(StoredKind::tags));
    EXPECT_EQ(data.problem(), StoredDataModel::failure);
    EXPECT_EQ(tags(), 1);
    // The application is told even after a failure, and the counts are loaded: the tag is still
    // there, so 1.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(data.count(StoredKind::tags), 1);
    EXPECT_FALSE(model.isRestoreInProgress());

    await(data.deleteKind(StoredKind::savedViews));
    EXPECT_EQ(data.problem(), std::nullopt);
}

TEST_F(StoredDataModelTest, NotesGoThroughTheNoteStoreAndItsFailureIsReported) {
    int notesDeleted = 0;
    bool fail = false;
    StoredDataModel data(
        actor.get(),
        [&]() -> QCoro::Task<void> {
            if (fail) throw std::runtime_error("no");
            ++notesDeleted;
            co_return;
        },
        &model);
    await(data.deleteKind(StoredKind::notes));
    EXPECT_EQ(notesDeleted, 1);
    EXPECT_EQ(tags(), 1);
    fail = true;
    await(data.deleteKind(StoredKind::notes));
    EXPECT_EQ(data.problem(), StoredDataModel::failure);
}

TEST_F(StoredDataModelTest, ACountThatFailsShowsZeros) {
    StoredDataModel data(actor.get(), {}, &model);
    await(data.refresh());
    ASSERT_EQ(data.count(StoredKind::tags), 1);
    // Losing one counted table fails the whole count, so the tags go from 1 to 0 in the model
    // though their row is untouched.
    actor->call([](OrganizerStore& store) { store.database().exec("DROP TABLE person_cards"); })
        .waitForFinished();
    await(data.refresh());
    EXPECT_TRUE(data.counts().empty());
    EXPECT_EQ(data.count(StoredKind::tags), 0);
}

}  // namespace
}  // namespace vantel::test
