#include "OrganizerStoreFixture.h"

#include <algorithm>

namespace vantel::test {
namespace {

class Lists : public OrganizerStoreTest {};

TEST_F(Lists, NamesAreCleanedAndUniqueByKey) {
    const auto chain = store->createChain(QStringLiteral("  Job   hunt "), std::nullopt);
    EXPECT_EQ(chain.name, QStringLiteral("Job hunt"));
    EXPECT_EQ(chain.itemCount, 0);
    EXPECT_ORGANIZER_ERROR(store->createChain(QStringLiteral("JOB HUNT"), std::nullopt), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->createChain(QStringLiteral("   "), std::nullopt), invalidName);
    EXPECT_ORGANIZER_ERROR(store->createChain(QStringLiteral("Red"), QStringLiteral("#12345")), invalidColor);
    const auto other = store->createChain(QStringLiteral("Other"), std::nullopt);
    EXPECT_ORGANIZER_ERROR(store->renameChain(other.id, QStringLiteral("job Hunt")), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->renameChain(QUuid::createUuid(), QStringLiteral("Free")), notFound);
    EXPECT_EQ(store->renameChain(other.id, QStringLiteral("Renamed")).name, QStringLiteral("Renamed"));
}

TEST_F(Lists, SortKeysFollowTheLargestKey) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->addItem(chain.id, rfc(QStringLiteral("m%1").arg(i)), label("t")).sortKey, i);
    EXPECT_TRUE(store->removeItem(chain.id, rfc(QStringLiteral("m1"))));
    EXPECT_EQ(store->addItem(chain.id, rfc(QStringLiteral("m3")), label("t")).sortKey, 3);
    EXPECT_TRUE(store->removeItem(chain.id, rfc(QStringLiteral("m3"))));
    EXPECT_EQ(store->addItem(chain.id, rfc(QStringLiteral("m4")), label("t")).sortKey, 3);
}

// Who is in which list, from one walk, says what the lists' items say, lists without
// items and emails in two lists included.
TEST_F(Lists, MembershipIsWhatTheItemsOfEveryListSay) {
    const auto a = store->createChain(QStringLiteral("A"), std::nullopt);
    const auto b = store->createChain(QStringLiteral("B"), std::nullopt);
    store->createChain(QStringLiteral("Empty"), std::nullopt);
    for (int i = 0; i < 4; ++i) store->addItem(a.id, rfc(QStringLiteral("m%1").arg(i)), label("t"));
    store->addItem(b.id, rfc(QStringLiteral("m2")), label("t"));
    const auto sorted = [](std::vector<OrganizerServing::Membership> pairs) {
        std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
            return std::pair(x.chainID.toString(), x.identity.messageID().value_or(QString())) <
                   std::pair(y.chainID.toString(), y.identity.messageID().value_or(QString()));
        });
        return pairs;
    };
    const auto walked = sorted(store->membership());
    EXPECT_EQ(walked.size(), 5u);
    EXPECT_EQ(walked, sorted(store->OrganizerServing::membership()));
}

TEST_F(Lists, AddingTwiceFailsWithoutTouchingTheList) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    const auto other = store->createChain(QStringLiteral("Other"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("m")), label("t"));
    advance(std::chrono::seconds(5));
    store->addItem(other.id, rfc(QStringLiteral("n")), label("t"));
    const auto before = store->chains();
    advance(std::chrono::seconds(5));
    EXPECT_ORGANIZER_ERROR(store->addItem(chain.id, rfc(QStringLiteral("m")), label("t")), alreadyInChain);
    EXPECT_EQ(store->chains(), before);
    EXPECT_EQ(before.front().id, other.id);  // the last add moved it to the top
    EXPECT_ORGANIZER_ERROR(store->addItem(QUuid::createUuid(), rfc(QStringLiteral("z")), label("t")),
                           notFound);
    EXPECT_ORGANIZER_ERROR(
        store->addItem(chain.id, ResolvedIdentity{MessageIdentity::fingerprint("a", "d"), {}}, label("t")),
        requiresMessageID);
}

TEST_F(Lists, ItemsCarryLabelNoteStatusAndNoteTags) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    const QString sender = QStringLiteral("Ann <ann@example.com>");
    auto item = store->addItem(chain.id, rfc(QStringLiteral("m")), label("Hello", 1234, sender));
    EXPECT_EQ(item.title, QStringLiteral("Hello"));
    EXPECT_EQ(item.mailDate, wallTimeFromMilliseconds(1234));
    ASSERT_TRUE(item.senderKey);
    EXPECT_EQ(item.senderKey->size(), 64);
    EXPECT_FALSE(item.noteID);
    EXPECT_FALSE(item.notePreview);
    EXPECT_TRUE(item.tagIDs.isEmpty());

    const QString note = noteFor(uuidString(item.id), QStringLiteral("\n  Call Ann back  \nlater"));
    const auto b = store->createTag(QStringLiteral("B"), std::nullopt);
    const auto a = store->createTag(QStringLiteral("A"), std::nullopt);
    store->attachTag(b.id, *parseUUID(note));
    store->attachTag(a.id, *parseUUID(note));
    store->setStatus(TrackerStatus::waiting, QStringLiteral("2024-02-29"), *parseUUID(note));
    const auto items = store->items(chain.id);
    ASSERT_EQ(items.size(), 1u);
    QList<QUuid> sorted{a.id, b.id};
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& x, const QUuid& y) { return uuidString(x) < uuidString(y); });
    EXPECT_EQ(items[0].tagIDs, sorted);
    EXPECT_EQ(items[0].status, TrackerStatus::waiting);
    EXPECT_EQ(items[0].dueOn, QStringLiteral("2024-02-29"));
    // The list's timeline shows the note's first line, as the other timelines do.
    EXPECT_EQ(items[0].notePreview, QStringLiteral("Call Ann back"));
    EXPECT_EQ(store->chains(*item.senderKey).size(), 1u);
    EXPECT_TRUE(store->chains(QString(64, QLatin1Char('0'))).empty());
}

TEST_F(Lists, RemovingReleasesOnlyUnusedReferences) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("threaded")), label("t"));
    store->record(rfc(QStringLiteral("threaded")), label("t"), CompanyIdentity{"acme.com", "Acme", {}}, {});
    const auto lone = store->addItem(chain.id, rfc(QStringLiteral("lone")), label("t"));
    EXPECT_TRUE(store->removeItem(chain.id, rfc(QStringLiteral("threaded"))));
    EXPECT_TRUE(store->removeItem(chain.id, lone.id));
    EXPECT_EQ(count(QStringLiteral("email_references")), 1);
    EXPECT_EQ(count(QStringLiteral("email_labels")), 1);
    EXPECT_FALSE(store->removeItem(chain.id, rfc(QStringLiteral("never"))));
    EXPECT_EQ(count(QStringLiteral("email_references")), 1);
}

TEST_F(Lists, DeletingReleasesItsEmails) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("m")), label("t"));
    EXPECT_TRUE(store->deleteChain(chain.id));
    EXPECT_EQ(count(QStringLiteral("email_references")), 0);
    EXPECT_FALSE(store->deleteChain(chain.id));
}

}  // namespace
}  // namespace vantel::test
