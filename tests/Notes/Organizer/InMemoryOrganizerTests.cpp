/*
 * Puts one sequence of list, tag, status and tracker calls to both the database store and the
 * in-memory fake, and expects equal answers and equal errors. Since notes are made differently in
 * the two, the check also receives a function that adds one and returns its id. A separate test
 * covers the fake's own failure switch and call counter, which the store takes no part in.
 */
#include "Doubles/InMemoryOrganizer.h"

#include "OrganizerStoreFixture.h"

namespace vantel::test {
namespace {

// The fake must answer the models as the store does for the paths they take.
class InMemoryOrganizerMatchesStore : public OrganizerStoreTest {
protected:
    InMemoryOrganizer fake{clock};

    template <typename Check>
    void onBoth(Check check) {
        SCOPED_TRACE("store");
        // The store needs an email reference before a note can be written for it; the fake does
        // both in one call. Hiding this here keeps the test body the same for both.
        check(static_cast<OrganizerServing&>(*store), [&](const ResolvedIdentity& identity) {
            const QString reference = uuidString(store->ensureEmail(identity, QStringLiteral("t")));
            return *parseUUID(noteFor(reference, QStringLiteral("n")));
        });
        SCOPED_TRACE("fake");
        check(static_cast<OrganizerServing&>(fake), [&](const ResolvedIdentity& identity) {
            return fake.addNote(identity.primary, QStringLiteral("t"));
        });
    }
};

TEST_F(InMemoryOrganizerMatchesStore, ListsTagsAndStatuses) {
    onBoth([&](OrganizerServing& organizer, auto addNote) {
        // The surrounding spaces are dropped before the name is kept, and the next call shows that
        // letter case does not make a name new.
        const auto chain = organizer.createChain(QStringLiteral(" Jobs "), std::nullopt);
        EXPECT_EQ(chain.name, QStringLiteral("Jobs"));
        EXPECT_ORGANIZER_ERROR(organizer.createChain(QStringLiteral("JOBS"), std::nullopt), nameTaken);
        organizer.addItem(chain.id, rfc(QStringLiteral("m")), label("t"));
        EXPECT_ORGANIZER_ERROR(organizer.addItem(chain.id, rfc(QStringLiteral("m")), label("t")),
                               alreadyInChain);
        // A tab inside the message id makes the identity unusable, which is reported before
        // anything is added: the count below stays 1.
        EXPECT_ORGANIZER_ERROR(organizer.addItem(chain.id, rfc(QStringLiteral("a\tb")), label("t")),
                               ambiguousIdentity);
        EXPECT_EQ(organizer.chains().front().itemCount, 1);
        const QUuid note = addNote(rfc(QStringLiteral("n")));
        const auto tag = organizer.createTag(QStringLiteral("T"), std::nullopt);
        organizer.attachTag(tag.id, note);
        organizer.setStatus(TrackerStatus::waiting, QStringLiteral("2024-01-05"), note);
        // There is no month 13. The refused call leaves the earlier waiting status in place, as
        // the read below confirms.
        EXPECT_ORGANIZER_ERROR(organizer.setStatus(TrackerStatus::open, QStringLiteral("2024-13-01"), note),
                               invalidDueDate);
        const auto organization = organizer.organization(rfc(QStringLiteral("n")));
        EXPECT_EQ(organization.tagIDs, QList<QUuid>{tag.id});
        EXPECT_EQ(organization.status->status, TrackerStatus::waiting);
        // The filter asks for the tag and the waiting status together; waiting entries stand at
        // index 1 of the board.
        const auto board = organizer.tracker(TrackerFilter{tag.id, std::nullopt, {TrackerStatus::waiting}});
        ASSERT_EQ(board[1].entries.size(), 1);
        EXPECT_EQ(board[1].entries[0].noteID, note);
        EXPECT_TRUE(organizer.clearStatus(note));
        EXPECT_TRUE(organizer.removeItem(chain.id, rfc(QStringLiteral("m"))));
        // Removing what is already gone answers false and does not throw.
        EXPECT_FALSE(organizer.removeItem(chain.id, rfc(QStringLiteral("m"))));
        EXPECT_TRUE(organizer.deleteChain(chain.id));
    });
}

// The prepared error is used up by the first call, so the second succeeds. The failed call is
// counted as well, which gives 2.
TEST_F(InMemoryOrganizerMatchesStore, FailNextThrowsOnce) {
    fake.failNext(OrganizerError(OrganizerError::Case::notFound));
    EXPECT_ORGANIZER_ERROR(fake.chains(), notFound);
    EXPECT_NO_THROW(fake.chains());
    EXPECT_EQ(fake.calls(), 2);
}

}  // namespace
}  // namespace vantel::test
