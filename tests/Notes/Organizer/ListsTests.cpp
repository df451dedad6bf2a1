/*
 * Exercises the store's named email lists: how names are checked, how items are ordered, what an
 * item shows, and when an email's reference may be dropped. Tests act through the store and then
 * look at its answers or count table rows, since released references show up only there. One test
 * also writes rows with SQL to reach states that the store's own calls do not produce. An email
 * reference can be shared by several lists and by a thread, which is why removal has to look at
 * its other uses.
 */
#include "OrganizerStoreFixture.h"

#include <algorithm>

namespace vantel::test {
namespace {

class Lists : public OrganizerStoreTest {};

TEST_F(Lists, NamesAreCleanedAndUniqueByKey) {
    // Outer spaces go and inner runs shrink to one, so the stored name is "Job hunt"; the
    // uniqueness check then ignores letter case on that cleaned form.
    const auto chain = store->createChain(QStringLiteral("  Job   hunt "), std::nullopt);
    EXPECT_EQ(chain.name, QStringLiteral("Job hunt"));
    EXPECT_EQ(chain.itemCount, 0);
    EXPECT_ORGANIZER_ERROR(store->createChain(QStringLiteral("JOB HUNT"), std::nullopt), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->createChain(QStringLiteral("   "), std::nullopt), invalidName);
    // Five digits after the hash do not make a colour.
    EXPECT_ORGANIZER_ERROR(store->createChain(QStringLiteral("Red"), QStringLiteral("#12345")), invalidColor);
    const auto other = store->createChain(QStringLiteral("Other"), std::nullopt);
    // Renaming meets the same uniqueness rule as creating. The unknown id below is paired with a
    // free name so that notFound is the one possible complaint.
    EXPECT_ORGANIZER_ERROR(store->renameChain(other.id, QStringLiteral("job Hunt")), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->renameChain(QUuid::createUuid(), QStringLiteral("Free")), notFound);
    EXPECT_EQ(store->renameChain(other.id, QStringLiteral("Renamed")).name, QStringLiteral("Renamed"));
}

// A new item gets the largest key in the list plus one, not the number of items. After keys 0, 1,
// 2 lose the 1, a count would give 2 and collide with m2; the largest key gives 3. Once m3 is
// removed the largest is 2 again, so m4 receives 3 as well.
TEST_F(Lists, SortKeysFollowTheLargestKey) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->addItem(chain.id, rfc(QStringLiteral("m%1").arg(i)), label("t")).sortKey, i);
    EXPECT_TRUE(store->removeItem(chain.id, rfc(QStringLiteral("m1"))));
    EXPECT_EQ(store->addItem(chain.id, rfc(QStringLiteral("m3")), label("t")).sortKey, 3);
    EXPECT_TRUE(store->removeItem(chain.id, rfc(QStringLiteral("m3"))));
    EXPECT_EQ(store->addItem(chain.id, rfc(QStringLiteral("m4")), label("t")).sortKey, 3);
}

// Who is in which list, however the store walks it, says what the lists' items say: lists
// without items, emails in two lists or in lists of two accounts or none, ids in lower case
// (written by hand), and stores where the listed emails are most or few of the emails.
TEST_F(Lists, ListedEmailsAreWhatTheItemsOfEveryListSay) {
    const auto a = store->createChain(QStringLiteral("A"), std::nullopt);
    const auto b = store->createChain(QStringLiteral("B"), std::nullopt);
    store->createChain(QStringLiteral("Empty"), std::nullopt);
    for (int i = 0; i < 4; ++i) store->addItem(a.id, rfc(QStringLiteral("m%1").arg(i)), label("t"));
    // Already in list A, so this adds a second list to the same email, not another email. The same
    // message id under another account, in the next call, does count separately.
    store->addItem(b.id, rfc(QStringLiteral("m2")), label("t"));
    store->addItem(b.id, rfc(QStringLiteral("m2"), QStringLiteral("other")), label("t"));
    store->addItem(b.id, ResolvedIdentity{MessageIdentity::unscopedRFC(QStringLiteral("u")), std::nullopt},
                   label("t"));
    store->addItem(a.id, rfc(QStringLiteral("m3"), QStringLiteral("other")), label("t"));
    // Inserts the row directly so that the id stays in lower case.
    const auto lowerReference = [&](const QString& messageID) {
        const QString id = newUUIDString().toLower();
        db().run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                                "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                 {id, messageID});
        return id;
    };
    // Belongs to no list and must not appear in the result.
    lowerReference(QStringLiteral("unlisted"));

    // Neither the order of emails nor that of the lists within an email is promised, so both are
    // fixed before comparing. A missing account or message id sorts as an empty string; this
    // affects the order alone, the comparison still sees the difference.
    const auto sorted = [](std::vector<OrganizerServing::ListedEmail> emails) {
        for (auto& email : emails) std::sort(email.chainIDs.begin(), email.chainIDs.end());
        const auto key = [](const OrganizerServing::ListedEmail& e) {
            return std::pair(e.identity.account().value_or(QString()),
                             e.identity.messageID().value_or(QString()));
        };
        std::sort(emails.begin(), emails.end(),
                  [&](const auto& x, const auto& y) { return key(x) < key(y); });
        return emails;
    };
    const auto expectAsTheItemsSay = [&](std::size_t emails, const char* shape) {
        // The qualified name bypasses virtual dispatch and runs the interface's own version, which
        // serves as the reference for the store's override below.
        const auto itemsSay = sorted(store->OrganizerServing::listedEmails());
        // The expected size guards against both versions agreeing on a wrong or empty answer.
        EXPECT_EQ(itemsSay.size(), emails) << shape;
        EXPECT_EQ(sorted(store->listedEmails()), itemsSay) << shape;
    };
    // Seven: m0 to m3, m2 and m3 again under the other account, and u without an account. m2 in
    // two lists counts once.
    expectAsTheItemsSay(7, "most emails listed");

    const QString lower = lowerReference(QStringLiteral("lower"));
    // The item carries the lower-case id as written, so matching it to its list and email must not
    // depend on case. Key 9 lies beyond the keys 0 to 4 that list A has used.
    db().run(
        QStringLiteral("INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES "
                       "(?, ?, 0, 9)"),
        {uuidString(a.id), lower});
    expectAsTheItemsSay(8, "an item naming its email in lower case");

    // Takes the email off the list but leaves its reference, which brings the listed count back to
    // seven. The thirty unlisted ones then make the listed emails a small share of the whole.
    db().run(QStringLiteral("DELETE FROM chain_items WHERE email_reference_id = ?"), {lower});
    for (int i = 0; i < 30; ++i) ensure(QStringLiteral("unlisted%1").arg(i));
    expectAsTheItemsSay(7, "few emails listed");
}

TEST_F(Lists, AddingTwiceFailsWithoutTouchingTheList) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    const auto other = store->createChain(QStringLiteral("Other"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("m")), label("t"));
    // Separates the two adds in time, so the order by last change is certain.
    advance(std::chrono::seconds(5));
    store->addItem(other.id, rfc(QStringLiteral("n")), label("t"));
    const auto before = store->chains();
    // With the clock moved on, a failed add that still updated the list's time would change the
    // snapshot or its order.
    advance(std::chrono::seconds(5));
    EXPECT_ORGANIZER_ERROR(store->addItem(chain.id, rfc(QStringLiteral("m")), label("t")), alreadyInChain);
    EXPECT_EQ(store->chains(), before);
    EXPECT_EQ(before.front().id, other.id);  // the last add moved it to the top
    EXPECT_ORGANIZER_ERROR(store->addItem(QUuid::createUuid(), rfc(QStringLiteral("z")), label("t")),
                           notFound);
    // A fingerprint identity has no message id, and a list item cannot do without one.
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

    // The note opens with an empty line and an indented one, so the preview has to skip the blank
    // line and trim the next to give "Call Ann back".
    const QString note = noteFor(uuidString(item.id), QStringLiteral("\n  Call Ann back  \nlater"));
    const auto b = store->createTag(QStringLiteral("B"), std::nullopt);
    const auto a = store->createTag(QStringLiteral("A"), std::nullopt);
    store->attachTag(b.id, *parseUUID(note));
    store->attachTag(a.id, *parseUUID(note));
    store->setStatus(TrackerStatus::waiting, QStringLiteral("2024-02-29"), *parseUUID(note));
    const auto items = store->items(chain.id);
    ASSERT_EQ(items.size(), 1u);
    // Tags are expected in the order of their ids written as text, not by name or by when they
    // were attached. The ids are new on each run, so the expected order is worked out here.
    QList<QUuid> sorted{a.id, b.id};
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& x, const QUuid& y) { return uuidString(x) < uuidString(y); });
    EXPECT_EQ(items[0].tagIDs, sorted);
    EXPECT_EQ(items[0].status, TrackerStatus::waiting);
    EXPECT_EQ(items[0].dueOn, QStringLiteral("2024-02-29"));
    // The list's timeline shows the note's first line, as the other timelines do.
    EXPECT_EQ(items[0].notePreview, QStringLiteral("Call Ann back"));
    // The key from the item leads back to the list holding mail from that sender.
    EXPECT_EQ(store->chains(*item.senderKey).size(), 1u);
    EXPECT_TRUE(store->chains(QString(64, QLatin1Char('0'))).empty());
}

TEST_F(Lists, RemovingReleasesOnlyUnusedReferences) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("threaded")), label("t"));
    // Gives the same email a second use, in a thread, so that leaving the list must not drop its
    // reference.
    store->record(rfc(QStringLiteral("threaded")), label("t"), CompanyIdentity{"acme.com", "Acme", {}}, {});
    const auto lone = store->addItem(chain.id, rfc(QStringLiteral("lone")), label("t"));
    EXPECT_TRUE(store->removeItem(chain.id, rfc(QStringLiteral("threaded"))));
    // Removal also works by the item's id. Nothing else uses this email, so its reference and
    // label both go, and the rows left belong to the threaded one.
    EXPECT_TRUE(store->removeItem(chain.id, lone.id));
    EXPECT_EQ(count(QStringLiteral("email_references")), 1);
    EXPECT_EQ(count(QStringLiteral("email_labels")), 1);
    // A message the store has never seen answers false, and asking must not create a reference for
    // it.
    EXPECT_FALSE(store->removeItem(chain.id, rfc(QStringLiteral("never"))));
    EXPECT_EQ(count(QStringLiteral("email_references")), 1);
}

TEST_F(Lists, DeletingReleasesItsEmails) {
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("m")), label("t"));
    // Deleting a list releases its items as removing them one by one would: m has no other use, so
    // no reference remains. A second delete finds nothing and answers false.
    EXPECT_TRUE(store->deleteChain(chain.id));
    EXPECT_EQ(count(QStringLiteral("email_references")), 0);
    EXPECT_FALSE(store->deleteChain(chain.id));
}

}  // namespace
}  // namespace vantel::test
