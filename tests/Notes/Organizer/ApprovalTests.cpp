/*
 * Pins the text forms and the equality of the values that approvals are made of. Stage references
 * and decisions must survive being written as text and read back, and unknown text must read as
 * nothing. States, requests and role sets are compared field by field, so one differing field
 * makes two values unequal.
 */
#include "Notes/Organizer/ApprovalRequest.h"
#include "Notes/Organizer/ApprovalState.h"
#include "Notes/Organizer/StageRef.h"
#include "Notes/Organizer/TeamRoles.h"

#include <gtest/gtest.h>

using namespace vantel;

TEST(ApprovalStageRef, TextFormRoundTrip) {
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // Written in upper case without braces, whereas QUuid's own text is lower case with them;
    // reading takes either case.
    EXPECT_EQ(StageRef::custom(id).raw(), "custom:0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(StageRef::fromRaw("custom:0f8fad5b-d9cb-469f-a165-70867728950e"), StageRef::custom(id));
    for (ApplicationStage stage : allApplicationStages)
        EXPECT_EQ(StageRef::fromRaw(StageRef::builtin(stage).raw()), StageRef::builtin(stage));
    EXPECT_EQ(StageRef::fromRaw("interview"), StageRef::builtin(ApplicationStage::interview));
    // Reading is strict: QUuid itself would parse the braced form, so a successful parse is not
    // enough.
    for (const char* bad :
         {"Interview", "custom:", "custom:nope", "custom:{0f8fad5b-d9cb-469f-a165-70867728950e}",
          "custom:0f8fad5b-d9cb-469f-a165-70867728950e\n", ""})
        EXPECT_EQ(StageRef::fromRaw(bad), std::nullopt) << bad;
    EXPECT_NE(StageRef::builtin(ApplicationStage::saved), StageRef::custom(QUuid()));
}

TEST(ApprovalValues, DecisionTextsAndEquality) {
    EXPECT_EQ(rawValue(ApprovalDecision::sentBack), "sent_back");
    EXPECT_EQ(approvalDecisionFromRaw("approved"), ApprovalDecision::approved);
    // The stored text is sent_back; the enumerator's spelling is refused.
    EXPECT_EQ(approvalDecisionFromRaw("sentBack"), std::nullopt);

    ApprovalState state;
    EXPECT_EQ(state, ApprovalState{});
    state.pendingStage = StageRef::builtin(ApplicationStage::offer);
    state.requestedBy = "acct-A";
    ApprovalState other = state;
    other.requestedBy = "ACCT-A";  // account ids are case-sensitive
    EXPECT_NE(state, other);

    ApprovalRequest request{
        QUuid::createUuid(), QUuid::createUuid(), "", "", StageRef::builtin(ApplicationStage::offer), "Offer",
        std::nullopt};
    // Copied rather than built twice, since createUuid gives new ids at each call.
    ApprovalRequest copy = request;
    EXPECT_EQ(request, copy);
    copy.stageName = "Final";
    EXPECT_NE(request, copy);

    // Member order does not count. The extra parentheses keep the macro from splitting at the
    // commas within the braces.
    EXPECT_EQ((TeamRoles{{"a"}, {"a", "b"}}), (TeamRoles{{"a"}, {"b", "a"}}));
}
