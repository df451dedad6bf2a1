#include "Doubles/InMemoryApprovals.h"
#include "OrganizerStoreFixture.h"

using namespace vantel;

TEST(SharingInMemoryApprovals, FollowsTheStoreRules) {
    ManualClock clock;
    InMemoryApprovals approvals(clock);
    const QUuid offer = QUuid::createUuid(), item = QUuid::createUuid();
    const StageRef start = StageRef::builtin(ApplicationStage::applied);
    approvals.addStage(offer);
    approvals.addItem(item, start);
    approvals.setApprovers(offer, QStringList{"lead", "boss", "lead"});
    EXPECT_EQ(approvals.approvers(offer, std::nullopt), QStringList({"boss", "lead"}));
    EXPECT_EQ(approvals.approvers(offer, TeamRoles{{}, {"lead"}}), QStringList{"lead"});

    EXPECT_EQ(approvals.requestStage(item, StageRef::custom(offer), "dev", std::nullopt),
              StageMove::requested);
    EXPECT_EQ(approvals.item(item)->stage, start);
    EXPECT_ORGANIZER_ERROR(approvals.decide(item, true, std::nullopt, "dev", std::nullopt), notFound);
    // The note is trimmed, so "  later " is kept as "later".
    approvals.decide(item, false, QStringLiteral("  later "), "boss", std::nullopt);
    EXPECT_EQ(
        approvals.item(item)->approval,
        (ApprovalState{
            {}, {}, ApprovalDecision::sentBack, "boss", clock.now(), "later", StageRef::custom(offer)}));

    approvals.requestStage(item, StageRef::custom(offer), "dev", std::nullopt);
    approvals.decide(item, true, QStringLiteral("ok"), "lead", std::nullopt);
    EXPECT_EQ(approvals.item(item)->stage, StageRef::custom(offer));
    // As in the store, an approval keeps no note.
    EXPECT_EQ(approvals.item(item)->approval.note, std::nullopt);

    EXPECT_ORGANIZER_ERROR(approvals.setApprovers(QUuid::createUuid(), std::nullopt), notFound);
    // The stage exists, so the error below can come from nothing but the planted failure, which
    // hits the next call.
    approvals.failNext(OrganizerError(OrganizerError::Case::notFound));
    EXPECT_ORGANIZER_ERROR(approvals.approvers(offer, std::nullopt), notFound);
}
