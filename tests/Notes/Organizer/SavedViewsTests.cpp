/*
 * Checks the saved-view calls of the organizer store against its SQL table, then runs a shorter
 * round of the same rules on the in-memory double. Tests go through store for ordinary calls and
 * through db() to plant or alter rows directly, and then read the listing back. What they check
 * there is the order, whether a definition could be read, and how many of its tags no longer
 * exist. The clock stands still unless a test advances it, so differences between times can be
 * compared exactly.
 */
#include "OrganizerStoreFixture.h"

#include "Doubles/InMemoryOrganizer.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

class SavedViews : public OrganizerStoreTest {
protected:
    // Keeps the listing's own order, so one comparison checks both which views exist and how they
    // are sorted.
    QStringList names() {
        QStringList list;
        for (const SavedViewRecord& view : store->savedViews()) list.append(view.name);
        return list;
    }
    // Goes past the store's checks, so the id and definition may be malformed. The name key is
    // stored as the name too, so pass it already in key form, in lower case.
    void insertRow(const QString& id, const QString& nameKey, const QString& definition,
                   std::int64_t sortKey) {
        db().run(
            QStringLiteral("INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, "
                           "updated_at) VALUES (?, ?, ?, ?, ?, 0, 0)"),
            {id, nameKey, nameKey, definition, sortKey});
    }
};

TEST_F(SavedViews, CreateRenameUpdateDelete) {
    SavedViewDefinition definition;
    definition.text = QStringLiteral("offer");
    // The name is trimmed and inner runs of spaces become one before it is stored.
    const SavedViewRecord first = store->createSavedView(QStringLiteral("  Open   offers "), definition);
    EXPECT_EQ(first.name, QStringLiteral("Open offers"));
    EXPECT_EQ(first.sortKey, 0);
    EXPECT_EQ(first.content, SavedViewContent::supported(definition));
    EXPECT_EQ(first.createdAt, first.updatedAt);
    const SavedViewRecord second = store->createSavedView(QStringLiteral("Due"), {});
    EXPECT_EQ(second.sortKey, 1);
    EXPECT_TRUE(store->deleteSavedView(second.id));
    // Deleting an id that is gone answers false, while renaming or updating it raises notFound, as
    // the end of this test shows.
    EXPECT_FALSE(store->deleteSavedView(second.id));
    // Deleting the second view left 0 as the largest key, so 1 is given out again.
    EXPECT_EQ(store->createSavedView(QStringLiteral("Later"), {}).sortKey, 1);  // largest plus one

    // Names clash regardless of case.
    EXPECT_ORGANIZER_ERROR(store->createSavedView(QStringLiteral("OPEN OFFERS"), {}), nameTaken);
    advance(2500ms);
    // Only the case differs from the view's present name, so a view must not count as a clash with
    // itself.
    const SavedViewRecord renamed = store->renameSavedView(first.id, QStringLiteral("open Offers"));
    EXPECT_EQ(renamed.name, QStringLiteral("open Offers"));
    EXPECT_EQ(renamed.createdAt, first.createdAt);
    EXPECT_EQ(renamed.updatedAt, first.updatedAt + 2500ms);
    EXPECT_ORGANIZER_ERROR(store->renameSavedView(first.id, QStringLiteral("later")), nameTaken);

    definition.withinDays = 30;
    // An update replaces the definition alone; name and place in the order stay.
    const SavedViewRecord updated = store->updateSavedView(first.id, definition);
    EXPECT_EQ(updated.content, SavedViewContent::supported(definition));
    EXPECT_EQ(updated.name, QStringLiteral("open Offers"));
    EXPECT_EQ(updated.sortKey, 0);

    EXPECT_ORGANIZER_ERROR(store->renameSavedView(second.id, QStringLiteral("X")), notFound);
    EXPECT_ORGANIZER_ERROR(store->updateSavedView(second.id, definition), notFound);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("open Offers"), QStringLiteral("Later")}));
}

TEST_F(SavedViews, RefusalsTouchNothing) {
    SavedViewDefinition tooMany;
    // None of these ids belongs to a tag, but that alone is no ground for refusal:
    // ListingReadsEveryRowItCan creates a view with unknown tags. The number of them is.
    for (int i = 0; i < 21; ++i) tooMany.tagIDs.append(QUuid::createUuid());
    EXPECT_ORGANIZER_ERROR(store->createSavedView(QStringLiteral("Tags"), tooMany), invalidViewDefinition);
    // Blank once trimmed, holding a control character, and one character over the 80 that are
    // accepted below.
    for (const QString& bad :
         {QStringLiteral("   "), QStringLiteral("a\u0001b"), QString(81, QLatin1Char('x'))})
        EXPECT_ORGANIZER_ERROR(store->createSavedView(bad, {}), invalidName);
    EXPECT_EQ(count(QStringLiteral("saved_views")), 0);
    EXPECT_EQ(store->createSavedView(QString(80, QLatin1Char('x')), {}).name.size(), 80);
}

TEST_F(SavedViews, ListingReadsEveryRowItCan) {
    const TagRecord kept = store->createTag(QStringLiteral("Kept"), std::nullopt);
    SavedViewDefinition tags;
    // Two ids no tag has; the view is created all the same and reports both as missing.
    tags.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};
    const SavedViewRecord gone = store->createSavedView(QStringLiteral("Gone tags"), tags);
    tags.tagIDs = {kept.id};
    store->createSavedView(QStringLiteral("Kept tag"), tags);
    insertRow(QStringLiteral("B0000000-0000-4000-8000-000000000000"), QStringLiteral("newer"),
              QStringLiteral(R"({"version":3})"), 5);
    insertRow(QStringLiteral("A0000000-0000-4000-8000-000000000000"), QStringLiteral("broken"),
              QStringLiteral("not json"), 5);
    insertRow(QStringLiteral("C0000000-0000-4000-8000-000000000000"), QStringLiteral("broken2"),
              QStringLiteral("{}"), 6);
    // With sort key 0 this row would land among the first views and shift every index below if it
    // were listed. An id that cannot be read drops the row, whereas an unreadable definition only
    // marks it.
    insertRow(QStringLiteral("not-a-uuid"), QStringLiteral("skipped"), QStringLiteral("{}"), 0);

    const std::vector<SavedViewRecord> views = store->savedViews();
    ASSERT_EQ(views.size(), 5u);
    EXPECT_EQ(views[0].id, gone.id);
    EXPECT_EQ(views[0].missingTagCount, 2);
    EXPECT_EQ(views[1].missingTagCount, 0);
    // Equal sort keys: by name key ("broken" before "newer").
    EXPECT_EQ(views[2].content, SavedViewContent::unreadable());
    // The version number survives although the rest of the definition cannot be used.
    EXPECT_EQ(views[3].content, SavedViewContent::unsupported(3));
    EXPECT_EQ(views[3].missingTagCount, 0);
    EXPECT_EQ(views[4].content, SavedViewContent::unreadable());  // missing version
    // Rows that cannot be read still count for the next key: "broken2" holds 6, so this view gets
    // 7.
    EXPECT_EQ(store->createSavedView(QStringLiteral("Last"), {}).sortKey, 7);
}

// Each listing shows what the rows hold now, though it reuses what the one before made of
// rows that did not change.
TEST_F(SavedViews, ListingsFollowChangesBetweenThem) {
    const TagRecord tag = store->createTag(QStringLiteral("Kept"), std::nullopt);
    SavedViewDefinition withTag;
    withTag.tagIDs = {tag.id};
    const SavedViewRecord a = store->createSavedView(QStringLiteral("A"), withTag);
    const SavedViewRecord b = store->createSavedView(QStringLiteral("B"), {});
    const SavedViewRecord c = store->createSavedView(QStringLiteral("C"), {});
    // These listings must come before the changes, or the later ones would have nothing earlier to
    // reuse.
    ASSERT_EQ(store->savedViews().size(), 3u);
    ASSERT_EQ(store->savedViews()[0].missingTagCount, 0);

    store->renameSavedView(b.id, QStringLiteral("Bee"));
    SavedViewDefinition words;
    words.text = QStringLiteral("offer");
    store->updateSavedView(c.id, words);
    // No view's row changes here, so the missing count has to be worked out against the present
    // tags even for a reused row.
    store->deleteTag(tag.id);
    auto views = store->savedViews();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("A"), QStringLiteral("Bee"), QStringLiteral("C")}));
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].missingTagCount, 1);  // same bytes, the tag gone since
    EXPECT_EQ(views[2].content, SavedViewContent::supported(words));

    // A row written by hand, and one view fewer: the rows after it move up.
    db().run(QStringLiteral("UPDATE saved_views SET definition = 'not json' WHERE id = ?"),
             {uuidString(b.id)});
    // Bee moves from index 1 to 0 and C from 2 to 1, so reuse must go by row and not by position.
    store->deleteSavedView(a.id);
    views = store->savedViews();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].name, QStringLiteral("Bee"));
    EXPECT_EQ(views[0].content, SavedViewContent::unreadable());
    EXPECT_EQ(views[1].name, QStringLiteral("C"));
    EXPECT_EQ(views[1].content, SavedViewContent::supported(words));
}

TEST_F(SavedViews, EqualSortKeysGoByNameKey) {
    // Within one sort key the name key decides, whatever the ids (name keys are unique).
    insertRow(QStringLiteral("B0000000-0000-4000-8000-000000000000"), QStringLiteral("b"),
              QStringLiteral("{}"), 1);
    // The ids run against the names: sorted by id, "b2" would come first.
    insertRow(QStringLiteral("A0000000-0000-4000-8000-000000000000"), QStringLiteral("b2"),
              QStringLiteral("{}"), 1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("b"), QStringLiteral("b2")}));
    // Touches "b2" alone, whose key 0 now outranks the name order.
    db().run(QStringLiteral("UPDATE saved_views SET sort_key = 0 WHERE id LIKE 'A%'"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("b2"), QStringLiteral("b")}));
}

// At the largest 64-bit key the views are renumbered rather than overflowing.
TEST_F(SavedViews, LargestSortKeyRenumbers) {
    store->createSavedView(QStringLiteral("One"), {});
    db().run(QStringLiteral("UPDATE saved_views SET sort_key = 9223372036854775807"));
    // Largest plus one does not fit in 64 bits. Two getting 1 and still following One shows that
    // One was moved down to make room.
    const SavedViewRecord next = store->createSavedView(QStringLiteral("Two"), {});
    EXPECT_EQ(next.sortKey, 1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

TEST(InMemorySavedViews, FollowTheStoreRules) {
    InMemoryOrganizer organizer;
    const TagRecord tag = organizer.createTag(QStringLiteral("T"), std::nullopt);
    SavedViewDefinition definition;
    // One tag that exists and one random id, hence a missing count of 1.
    definition.tagIDs = {tag.id, QUuid::createUuid()};
    const SavedViewRecord view = organizer.createSavedView(QStringLiteral(" Mine "), definition);
    EXPECT_EQ(view.name, QStringLiteral("Mine"));
    EXPECT_EQ(view.missingTagCount, 1);
    EXPECT_EQ(organizer.createSavedView(QStringLiteral("Other"), {}).sortKey, 1);
    EXPECT_ORGANIZER_ERROR(organizer.createSavedView(QStringLiteral("MINE"), {}), nameTaken);
    EXPECT_EQ(organizer.renameSavedView(view.id, QStringLiteral("MINE")).name, QStringLiteral("MINE"));
    // The failure is used up by the next call: the listing raises it, and the deletion after it
    // succeeds.
    organizer.failNext(OrganizerError::database(5, QStringLiteral("busy")));
    EXPECT_ORGANIZER_ERROR(organizer.savedViews(), database);
    EXPECT_TRUE(organizer.deleteSavedView(view.id));
    EXPECT_ORGANIZER_ERROR(organizer.updateSavedView(view.id, {}), notFound);
    // Only "Other" is left; the refused creation of "MINE" added nothing.
    EXPECT_EQ(organizer.savedViews().size(), 1u);
}

}  // namespace
}  // namespace vantel::test
