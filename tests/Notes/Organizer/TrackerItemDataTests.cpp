/*
 * Covers what hangs on a single item: its checklist, archiving, history and the people who wrote
 * to it. SetUp files one email, so the tests start with an item that already has a "created"
 * event. Most checks go through the store, but sort keys and some history rows are read or written
 * directly to reach states that normal calls would hardly produce. Tests that depend on time move
 * the fixture's clock themselves.
 */
#include "TrackerFixture.h"

#include <limits>

namespace vantel::test {
namespace {

class TrackerItemData : public TrackerTest {
protected:
    QUuid itemID;
    void SetUp() override { itemID = fileNew("a", reading(acme, QStringLiteral("Engineer"))); }
    // Gives -1 for an unknown entry, which cannot be mistaken for the keys used here, as they
    // start at 0.
    std::int64_t sortKey(const QUuid& entry) {
        return db()
            .scalarInt(QStringLiteral("SELECT sort_key FROM item_checklist WHERE id = ?"),
                       {uuidString(entry)})
            .value_or(-1);
    }
};

TEST_F(TrackerItemData, ChecklistTextIsCleanedAndLimited) {
    const QUuid entry = store->addChecklistEntry(QStringLiteral("  Send \n  the   transcript "), itemID);
    EXPECT_EQ(store->checklist(itemID).front().text, "Send the transcript");
    // Covers text that is blank after cleaning, text one over the limit of 200, and a letter with
    // a combining accent that is short to the eye but too long in scalars.
    for (const QString& bad : {QStringLiteral(" \n\t "), QString(201, u'x'),
                               QString::fromUtf8("e\u0301").repeated(150)})  // 150 characters, 300 scalars
        EXPECT_ORGANIZER_ERROR(store->addChecklistEntry(bad, itemID), invalidName);
    store->addChecklistEntry(QString(200, u'x'), itemID);
    // Each emoji takes two UTF-16 units, so size() would say 400. The limit counts scalars, and
    // 200 of them just fit.
    store->addChecklistEntry(QString::fromUtf8("\U0001F600").repeated(200), itemID);  // 200 scalars
    EXPECT_ORGANIZER_ERROR(store->renameChecklistEntry(entry, QStringLiteral("  ")), invalidName);
    store->renameChecklistEntry(entry, QStringLiteral("Send  grades"));
    store->setChecklistEntry(entry, true);
    const auto first = store->checklist(itemID).front();
    // The entry keeps its id and its place through the rename and the tick, and the refused blank
    // rename changed nothing.
    EXPECT_EQ(first, (ChecklistEntry{entry, "Send grades", true}));
    EXPECT_EQ(OrganizerStore::cleanChecklistText(std::nullopt), std::nullopt);
}

TEST_F(TrackerItemData, ChecklistKeysLimitAndUnknownIDs) {
    const QUuid a = store->addChecklistEntry(QStringLiteral("a"), itemID);
    const QUuid b = store->addChecklistEntry(QStringLiteral("b"), itemID);
    EXPECT_EQ(sortKey(a), 0);
    EXPECT_EQ(sortKey(b), 1);
    store->deleteChecklistEntry(b);
    // A new key is one above the largest in use, so after "b" is deleted its key 1 is given out
    // again.
    EXPECT_EQ(sortKey(store->addChecklistEntry(QStringLiteral("c"), itemID)), 1);
    store->deleteChecklistEntry(QUuid::createUuid());

    // "a" and "c" are there already, and 98 more make exactly 100. The next one is refused until
    // an entry is deleted, so the limit counts present entries and not those ever added.
    for (int i = 2; i < 100; ++i) store->addChecklistEntry(QStringLiteral("step %1").arg(i), itemID);
    EXPECT_ORGANIZER_ERROR(store->addChecklistEntry(QStringLiteral("one more"), itemID), invalidName);
    store->deleteChecklistEntry(a);
    store->addChecklistEntry(QStringLiteral("one more"), itemID);
    EXPECT_EQ(store->checklist(itemID).size(), 100u);

    EXPECT_ORGANIZER_ERROR(store->addChecklistEntry(QStringLiteral("x"), QUuid::createUuid()), notFound);
    EXPECT_ORGANIZER_ERROR(store->setChecklistEntry(QUuid::createUuid(), true), notFound);
    EXPECT_ORGANIZER_ERROR(store->renameChecklistEntry(QUuid::createUuid(), QStringLiteral("x")), notFound);
    // The refused add must not leave a row behind for an item that does not exist.
    EXPECT_EQ(count(QStringLiteral("item_checklist WHERE application_id <> ?"), {uuidString(itemID)}), 0);
}

TEST_F(TrackerItemData, ChecklistAtTheLargestKeyIsRenumbered) {
    const QUuid a = store->addChecklistEntry(QStringLiteral("a"), itemID);
    const QUuid b = store->addChecklistEntry(QStringLiteral("b"), itemID);
    // Adding one to the largest 64-bit key would overflow, so the next add has to renumber first.
    // The order by key is then "b" (1) before "a" (the maximum), which become 0 and 1, and the new
    // entry gets 2.
    db().run(QStringLiteral("UPDATE item_checklist SET sort_key = ? WHERE id = ?"),
             {std::numeric_limits<std::int64_t>::max(), uuidString(a)});
    const QUuid c = store->addChecklistEntry(QStringLiteral("c"), itemID);
    EXPECT_EQ((std::vector<std::int64_t>{sortKey(b), sortKey(a), sortKey(c)}),
              (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(TrackerItemData, ArchivingRecordsOnlyRealChanges) {
    // Moves the clock past the item's creation, so the time checks below cannot pass on a
    // timestamp left from SetUp.
    advance(std::chrono::seconds(3));
    store->archive(itemID);
    EXPECT_EQ(column(itemID, "archived_at"), nowMs());
    EXPECT_EQ(column(itemID, "updated_at"), nowMs());
    // Archiving an archived item, like unarchiving an active one, succeeds quietly and adds no
    // event.
    store->archive(itemID);
    store->unarchive(itemID);
    store->unarchive(itemID);
    EXPECT_EQ(events(itemID).mid(1), (QStringList{"archived ->-", "unarchived ->-"}));
    EXPECT_ORGANIZER_ERROR(store->archive(QUuid::createUuid()), notFound);
}

TEST_F(TrackerItemData, HistoryKeepsTheOrderEventsWereStored) {
    // Both stage rows have the same time and random ids, and their order makes no sense as a
    // story, so only the order of insertion can explain the result. The third row has an id that
    // is not a UUID.
    db().run(QStringLiteral(
                 "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, 'stage', "
                 "'b', 'c', 5), (?, ?, 'stage', 'a', 'b', 5), ('bad', ?, 'stage', NULL, NULL, "
                 "6)"),
             {newUUIDString(), uuidString(itemID), newUUIDString(), uuidString(itemID), uuidString(itemID)});
    const QStringList all = events(itemID);
    EXPECT_EQ(all.mid(0, 2), (QStringList{"stage b>c", "stage a>b"}));
    // The two stage rows and the "created" event from SetUp.
    EXPECT_EQ(all.size(), 3);  // the unreadable id is skipped
    EXPECT_EQ(store->history(itemID).front().at, wallTimeFromMilliseconds(5));
}

TEST_F(TrackerItemData, PeopleCountsSendersAndTheirCards) {
    const auto send = [&](const QString& messageID, const QString& sender) {
        const QUuid email =
            store->trackerReference(rfc(messageID), label(messageID, 1000, sender), std::nullopt);
        // The reference starts outside the item, and moving it in makes its sender count among the
        // item's people.
        store->moveEmail(email, itemID);
    };
    send("x1", QStringLiteral("Ann <ann@acme.com>"));
    send("x2", QStringLiteral("ANN@acme.com"));
    send("x3", QStringLiteral("Bob <bob@acme.com>"));
    send("x4", QStringLiteral("Cy <cy@acme.com>"));
    // Works only for an email with a sender, since the key is dereferenced unchecked.
    const auto key = [&](const QString& messageID) { return *store->senderKey(referenceOf(messageID)); };
    store->setPersonCard(key("x1"), QStringLiteral("Recruiter"));
    // Gives the two cards different times, so their order in the result is settled: the card set
    // later comes first.
    advance(std::chrono::seconds(1));
    store->setPersonCard(key("x3"), QStringLiteral("Hiring manager"));
    // Four emails give three people, because Ann's two addresses differ only in case. Cy counts as
    // a person but has no card, so two labels are listed.
    EXPECT_EQ(store->people(itemID), (ItemPeople{3, {"Hiring manager", "Recruiter"}}));
}

}  // namespace
}  // namespace vantel::test
