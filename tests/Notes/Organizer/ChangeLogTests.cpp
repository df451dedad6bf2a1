// The change log: which tables and emails the writes after a point changed, whichever
// connection wrote them, and when it can no longer tell.
#include "OrganizerStoreFixture.h"

namespace vantel::test {
namespace {

using Changed = StoreChanges;

// Reads the log through the store under test, while the writes may come from the store, from plain
// SQL on its connection or from a second connection to the same file.
class ChangeLogTest : public OrganizerStoreTest {
protected:
    // value() throws when the store gives no answer, which fails the test instead of comparing an
    // empty result.
    StoreChanges since(std::int64_t after) { return store->changesAfter(after).value(); }
    // Asking without a point still reports where the log ends, which is how a reader gets its
    // first point.
    std::int64_t end() { return store->changesAfter(std::nullopt).value().end; }
    // What one write changed, as a reader that read everything before it learns.
    StoreChanges madeBy(const std::function<void()>& write) {
        // Taken before the write, so that setup and earlier cases are not counted among its
        // changes.
        const std::int64_t before = end();
        write();
        return since(before);
    }
};

TEST_F(ChangeLogTest, EachWriteNamesItsTablesAndItsEmailsWhoeverWritesIt) {
    const QString a = ensure("a@x"), b = ensure("b@x");
    const QUuid aID = *parseUUID(a), bID = *parseUUID(b);
    // The cases run in order on one store: the second rewrites the note the first made, and the
    // new title comes after a rewrite that changed none.
    const struct {
        const char* write;
        std::function<void()> make;
        Changed::Tables tables;
        QSet<QUuid> emails;
    } cases[] = {
        {"a note", [&] { noteFor(a, QStringLiteral("Call back")); }, Changed::of({Changed::notes}), {aID}},
        {"its text rewritten",
         [&] {
             // Plain SQL, past the store's methods, must be logged too. A changed text is reported
             // as noteTexts, apart from notes, which stands for the note being added.
             db().run(
                 QStringLiteral("UPDATE notes SET content = 'Call on Monday' WHERE email_reference_id = ?"),
                 {a});
         },
         Changed::of({Changed::noteTexts}),
         {aID}},
        {"a pin", [&] { store->setPinned(true, bID); }, Changed::of({Changed::emailPins}), {bID}},
        {"a tag made and put on",
         [&] { store->setEmailTag(store->createTag(QStringLiteral("Hot"), std::nullopt).id, bID, true); },
         Changed::of({Changed::tags, Changed::emailTags}),
         {bID}},
        {"another connection's status",
         [&] {
             // The second connection commits on its own and closes at the end of the lambda,
             // before the log is read.
             SQLiteDatabase other(path);
             other.run(
                 QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) "
                                "VALUES (?, 'waiting', 0, 0)"),
                 {a});
         },
         Changed::of({Changed::emailStatus}),
         {aID}},
        {"a saved view",
         [&] { store->createSavedView(QStringLiteral("All"), SavedViewDefinition{}); },
         Changed::of({Changed::savedViews}),
         {}},
        // Showing an email may write its label again: nothing a list shows changed.
        {"the same label again",
         [&] {
             db().run(QStringLiteral("UPDATE email_labels SET title = title, updated_at = updated_at + 1"));
         },
         0,
         {}},
        {"a new title",
         [&] {
             // The counterpart of the case above: here the title's value differs, so the table and
             // the email are named.
             db().run(QStringLiteral("UPDATE email_labels SET title = 'Offer' WHERE email_reference_id = ?"),
                      {a});
         },
         Changed::of({Changed::emailLabels}),
         {aID}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.write);
        const StoreChanges changes = madeBy(one.make);
        EXPECT_FALSE(changes.whole);
        EXPECT_EQ(changes.tables, one.tables);
        EXPECT_EQ(changes.emails, one.emails);
        // The returned end serves as the next starting point, so a reader that goes on from it
        // sees no change twice.
        EXPECT_EQ(since(changes.end).tables, 0u) << "nothing after its own end";
    }
}

// A tracker item's own rows name the item too: an email moved from one item to another
// names both, and an entry of those tables naming none (as an older file's) says so.
TEST_F(ChangeLogTest, TrackerWritesNameTheirItems) {
    const QUuid email = *parseUUID(ensure("a@x"));
    // The first item holds the only email and the second starts empty, so moving the email changes
    // both.
    const QUuid first = store->newApplication(std::nullopt, "initech", "Initech", "Analyst", {email});
    const QUuid second = store->newApplication(std::nullopt, "globex", "Globex", "Designer", {});
    const QUuid tracker = TrackerInfo::internshipsID();
    const QUuid field = store->addField(QStringLiteral("Salary"), ItemFieldKind::text, tracker);
    const struct {
        const char* write;
        std::function<void()> make;
        QSet<QUuid> items;
    } cases[] = {
        {"a stage", [&] { store->setStage(first, StageRef::builtin(ApplicationStage::interview)); }, {first}},
        // Emptied, the first item goes.
        {"an email moved", [&] { store->moveEmail(email, second); }, {first, second}},
        {"a checklist entry", [&] { store->addChecklistEntry(QStringLiteral("Call"), second); }, {second}},
        {"a value", [&] { store->setFieldValue(QStringLiteral("100"), field, second); }, {second}},
        {"another connection's delete",
         [&] {
             // Has to come last, as the cases before it use this item. By now it holds the moved
             // email, a checklist entry and a value, yet the delete names this one item, whose row
             // is gone when the log is read.
             SQLiteDatabase other(path);
             other.run(QStringLiteral("DELETE FROM applications WHERE id = ?"), {uuidString(second)});
         },
         {second}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.write);
        const StoreChanges changes = madeBy(one.make);
        EXPECT_FALSE(changes.whole);
        EXPECT_EQ(changes.items, one.items);
        // Zero means that no entry of the tracker's tables lacked its item.
        EXPECT_EQ(changes.itemless, 0u);
    }
    // Writes a log entry by hand with a NULL ref. The table is then reported in itemless, which
    // tells a reader that the items set alone does not cover the change.
    const StoreChanges older = madeBy([&] {
        db().run(QStringLiteral("INSERT INTO change_log (source, ref) VALUES (?, NULL)"),
                 {int(Changed::applications)});
    });
    EXPECT_EQ(older.itemless, Changed::of({Changed::applications}));
}

TEST_F(ChangeLogTest, APointTheLogNoLongerReachesReadsAsAWholeChange) {
    const QString a = ensure("a@x");
    const std::int64_t start = end();
    EXPECT_TRUE(store->changesAfter(std::nullopt)->whole) << "no point to read from";
    EXPECT_TRUE(since(start + 5).whole) << "a point past the end: another file's log";
    // More writes than a reader takes one by one, then past the log's window.
    const auto view = [&](int times) {
        // The recursive query counts from 1 to the given number and upserts the same email's row
        // each time, so one statement makes that many writes. viewed_at differs at every step.
        // SQLite needs the "WHERE true" to read ON CONFLICT as the upsert clause and not as a join
        // condition.
        db().run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                "INSERT INTO email_views (email_reference_id, viewed_at) SELECT ?, i FROM n "
                                "WHERE true ON CONFLICT (email_reference_id) DO UPDATE SET viewed_at = "
                                "excluded.viewed_at"),
                 {times, a});
    };
    view(3000);
    EXPECT_TRUE(since(start).whole);
    view(9000);
    // Ten before the end lies well within what is kept, so the changes are listed, and they are
    // all views.
    const std::int64_t late = end() - 10;
    const StoreChanges recent = since(late);
    EXPECT_FALSE(recent.whole) << "the latest entries are kept";
    EXPECT_EQ(recent.tables, Changed::of({Changed::emailViews}));
    // The two calls made 12,000 writes; at most 8,192 entries may remain, so the oldest must have
    // been dropped.
    EXPECT_LT(*db().scalarInt(QStringLiteral("SELECT count(*) FROM change_log")), 8193);
    EXPECT_TRUE(since(start + 1).whole) << "pruned past";
}

}  // namespace
}  // namespace vantel::test
