// The rules by which one stored email row becomes a ThreadItem, over the store's own
// row mapper fed literal rows.
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Feeds literal values through the real mapper on a migrated database, without storing any email
// first.
class ThreadItemRows : public ::testing::Test {
protected:
    ThreadItemRows() {
        const QString path = folder.file(QStringLiteral("vantel.sqlite"));
        {
            // The inner scope destroys the migrating connection before the store opens the same
            // file.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        store = std::make_unique<OrganizerStore>(path);
    }
    // One row of the email lists' thirteen columns.
    std::optional<ThreadItem> item(const QString& id, const SQLValue& source, const SQLValue& tags,
                                   const SQLValue& note = SQLValue(), const SQLValue& remindAt = SQLValue()) {
        // A SELECT without FROM returns exactly one row, so front() below has something to read.
        // The values are bound in column order, note before source and tags, which differs from
        // this method's parameter order.
        const auto rows = store->database().query(
            QStringLiteral("SELECT ?, 'acct', 'm@x', 'Title', 1000, ?, ?, ?, NULL, NULL, NULL, ?, 0"),
            {id, note, source, tags, remindAt},
            [](const SQLiteDatabase::Row& row) { return OrganizerStore::threadItem(row); });
        return rows.front();
    }

    // Declared before the store, so it is destroyed after it: the database file outlasts the store
    // that uses it.
    test::TemporaryFolder folder;
    std::unique_ptr<OrganizerStore> store;
    const QString id = newUUIDString();
};

TEST_F(ThreadItemRows, SourceTagsAndReminders) {
    // A bad email ID refuses the whole row, whereas a bad tag ID further down costs only that tag.
    EXPECT_EQ(item(QStringLiteral("not a uuid"), SQLValue(), SQLValue()), std::nullopt);
    // "Manual" differs only in case: the row reads as filed automatically.
    for (const auto& [raw, source] :
         {std::pair{"manual", ThreadItemSource::manual}, std::pair{"Manual", ThreadItemSource::automatic},
          std::pair{"auto", ThreadItemSource::automatic}})
        EXPECT_EQ(item(id, QString::fromUtf8(raw), SQLValue())->source, source) << raw;
    EXPECT_EQ(item(id, SQLValue(), SQLValue())->source, ThreadItemSource::automatic);

    const QString tag = newUUIDString();
    // The text splits into the tag, an empty piece and a piece that is no UUID; only the first
    // survives.
    EXPECT_EQ(item(id, SQLValue(), tag + QStringLiteral(",,not-a-uuid"))->tagIDs,
              QList<QUuid>{*parseUUID(tag)});

    // The column holds whole seconds since the epoch.
    const auto reminded = item(id, SQLValue(), SQLValue(), SQLValue(), std::int64_t{1'800'000'000});
    EXPECT_EQ(reminded->remindAt, Clock::WallTime(std::chrono::seconds(1'800'000'000)));
    const auto none = item(id, SQLValue(), SQLValue());
    EXPECT_EQ(none->notePreview, std::nullopt);
    EXPECT_EQ(none->openTasks, 0);
}

TEST_F(ThreadItemRows, EqualityCoversOrderAndCounts) {
    ThreadItem a = *item(id, SQLValue(), SQLValue());
    ThreadItem b = a;
    // Two distinct tags, then the same two swapped: equal as sets, yet the items must differ.
    a.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};
    b.tagIDs = {a.tagIDs[1], a.tagIDs[0]};
    EXPECT_NE(a, b);
    b = a;
    b.openTasks = a.openTasks + 1;
    EXPECT_NE(a, b);
    // Undoes the changed count, to show that the inequality above came from that alone.
    b = a;
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vantel
