// Stage approvals of a shared tracker through the tracker model, the approval context's
// roles and the waiting wording.
#include "ModelFixture.h"

#include "Notes/Organizer/ApprovalWording.h"

namespace vantel::test {
namespace {

// Sets up a tracker shared with a team, holding one item at its first stage, and runs the tracker
// model against the store and a separate approval service. A move to a stage with approvers
// becomes a request unless an approver makes it; a decision then ends that request. The model asks
// the approvalContext callback who is acting, so tests switch users by changing context.me.
// Approver lists reach the model through refresh, or are set directly where only the wording
// matters.
class SharedTrackerTest : public ModelTest {
protected:
    SharedTrackerTest() {
        deals = applications.addTracker("Deals");
        lead = applications.addStage("Lead", deals);
        review = applications.addStage("Review", deals);
        applications.share(deals, QStringLiteral("team"));
        // The approval service is given the stages and the item separately from the store. Both
        // have to know the same ids, or a move could not be checked against its approvers.
        approvals.addStage(*lead.customID());
        approvals.addStage(*review.customID());
        applications.importItems({{"Initech", "Deal", std::nullopt, std::nullopt}}, deals, "Item");
        item = applications.applications(deals, false).at(0).id;
        approvals.addItem(item, lead);
        // The callback reads the fixture's context each time it is called, so a test can change
        // the acting user without setting it again. Another team gets no context.
        model->approvalContext = [this](const QString& team) -> std::optional<ApprovalContext> {
            if (team != QLatin1String("team")) return std::nullopt;
            return context;
        };
        model->setTrackerID(deals);
    }

    // Builds a summary that is not in the store, for checks that only read its approval state. The
    // state has to be created before its pending stage is set, because the optional starts out
    // empty.
    ApplicationSummary pendingAt(const StageRef& stage) const {
        ApplicationSummary summary = summaryWith("Deal");
        summary.approval = ApprovalState{};
        summary.approval->pendingStage = stage;
        return summary;
    }

    // Bob's role is spelled with a capital on purpose: roles are compared exactly, so he is a
    // plain member and only owner-1 is an owner.
    ApprovalContext context{"owner-1",
                            {{"owner-1", "olive@example.com", "owner"},
                             {"ann", "ann@example.com", "member"},
                             {"bob", "bob@example.com", "Owner"}}};
    QUuid deals, item;
    // These values only hold the place until the constructor stores the two custom stages. The
    // second copies the first, so their order of declaration matters.
    StageRef lead = StageRef::builtin(ApplicationStage::saved), review = lead;
};

TEST_F(SharedTrackerTest, ApproversLoadPerCustomStageAndNameMembersOrFormerOnes) {
    approvals.setApprovers(*review.customID(), QStringList{"gone", "ann", "bob"});
    run(model->refresh());
    // An empty list alone would not prove much, since value() also returns one for a missing key.
    // The contains check shows that the stage was loaded and has no approvers.
    EXPECT_EQ(model->stageApprovers().value(lead), QStringList());
    EXPECT_TRUE(model->stageApprovers().contains(lead));
    EXPECT_EQ(model->stageApprovers().value(review), (QStringList{"ann", "bob"}));  // "gone" left the team
    EXPECT_EQ(model->approverNames(review), (QStringList{"ann@example.com", "bob@example.com"}));
    // Setting the lists directly skips the filter that refresh applies, which is how an id outside
    // the team can still reach the naming code.
    model->setStageApprovers({{review, {"ann", "gone"}}});
    EXPECT_EQ(model->approverNames(review), (QStringList{"ann@example.com", "a former member"}));
    EXPECT_EQ(model->name(std::nullopt), std::nullopt);
    EXPECT_EQ(model->name(QStringLiteral("gone")), "a former member");
    EXPECT_EQ(model->name(QStringLiteral("ann")), "ann@example.com");
    EXPECT_EQ(model->approvalMembers().size(), 3u);
}

TEST_F(SharedTrackerTest, AMoveByAMemberWhoIsNoApproverIsSentForApproval) {
    // The approvers are given as bob, ann and appear as ann, bob in the notice, so their order
    // does not depend on how they were entered.
    approvals.setApprovers(*review.customID(), QStringList{"bob", "ann"});
    run(model->refresh());
    // The acting user owns the team but is not an approver of the stage, and ownership alone does
    // not let the move through. The item stays at its old stage while the request is pending.
    run(model->setStage(item, review));
    EXPECT_EQ(model->approvalNotice(), "Sent to ann@example.com or bob@example.com for approval");
    EXPECT_EQ(approvals.item(item)->stage, lead);
    EXPECT_EQ(approvals.item(item)->approval.pendingStage, review);
    EXPECT_EQ(approvals.item(item)->approval.requestedBy, "owner-1");
    EXPECT_FALSE(model->actionFailed());

    // An approver's own move goes through at once and ends the request.
    context.me = QStringLiteral("ann");
    run(model->setStage(item, review));
    EXPECT_FALSE(model->approvalNotice());
    EXPECT_EQ(approvals.item(item)->stage, review);
    EXPECT_FALSE(approvals.item(item)->approval.pendingStage);
}

TEST_F(SharedTrackerTest, WithoutAContextOrApprovalServiceMovesArePlain) {
    approvals.setApprovers(*review.customID(), QStringList{"ann"});
    // The service still has ann as approver, so a model that asked it regardless of the context
    // would turn the move into a request.
    model->approvalContext = {};
    run(model->refresh());
    EXPECT_TRUE(model->stageApprovers().isEmpty());
    EXPECT_FALSE(model->canSetApprovers());
    run(model->setStage(item, review));
    EXPECT_EQ(stored(item)->stage, review);
    EXPECT_FALSE(approvals.item(item)->approval.pendingStage);

    make(true, false);  // a store without the approval service
    // The callback and the tracker are set again after make, and this time a context is present,
    // so only the missing service can explain the plain move.
    model->approvalContext = [this](const QString&) { return std::optional<ApprovalContext>(context); };
    model->setTrackerID(deals);
    run(model->refresh());
    EXPECT_TRUE(model->stageApprovers().isEmpty());
    run(model->setStage(item, lead));
    EXPECT_EQ(stored(item)->stage, lead);
}

TEST_F(SharedTrackerTest, SettingApproversNeedsAnOwnerAndACustomStage) {
    run(model->refresh());
    EXPECT_TRUE(model->canSetApprovers());
    // The repeated bob is dropped and the rest sorted. The model's own list is up to date
    // afterwards without the test calling refresh.
    run(model->setApprovers(review, {"bob", "ann", "bob"}));
    EXPECT_EQ(approvals.approvers(*review.customID(), std::nullopt), (QStringList{"ann", "bob"}));
    EXPECT_EQ(model->stageApprovers().value(review), (QStringList{"ann", "bob"}));

    // Counting store calls shows that a refused change returns early. Comparing the approver lists
    // alone would miss a needless reload.
    const int calls = applications.calls();
    run(model->setApprovers(StageRef::builtin(ApplicationStage::offer), {"ann"}));
    EXPECT_EQ(applications.calls(), calls);  // no refresh
    context.me = QStringLiteral("bob");      // "Owner" is no owner
    EXPECT_FALSE(model->canSetApprovers());
    // An empty list would clear the approvers if it were accepted, so finding both still there
    // proves that the request was refused.
    run(model->setApprovers(review, {}));
    EXPECT_EQ(applications.calls(), calls);
    EXPECT_EQ(approvals.approvers(*review.customID(), std::nullopt), (QStringList{"ann", "bob"}));
}

TEST_F(SharedTrackerTest, DecisionsGoThroughTheStoreOnce) {
    approvals.setApprovers(*review.customID(), QStringList{"ann"});
    run(model->refresh());
    run(model->setStage(item, review));  // owner-1 asks
    // The user changes after the request is made, so ann decides on something owner-1 asked for.
    context.me = QStringLiteral("ann");
    run(model->refresh());
    // Deciding needs a pending request and a user who approves that very stage: ann approves
    // review but not lead, and a summary without approval state has nothing to decide.
    EXPECT_TRUE(model->canDecide(pendingAt(review)));
    EXPECT_FALSE(model->canDecide(pendingAt(lead)));
    EXPECT_FALSE(model->canDecide(summaryWith("Deal")));

    // A note of spaces alone is stored as no note. Sending back leaves the item at lead and
    // records the decision.
    run(model->decide(item, false, QStringLiteral("   ")));
    EXPECT_EQ(approvals.item(item)->stage, lead);
    EXPECT_EQ(approvals.item(item)->approval.decision, ApprovalDecision::sentBack);
    EXPECT_FALSE(approvals.item(item)->approval.note);
    EXPECT_FALSE(model->actionFailed());

    // The first decision closed the request, so a second one has nothing left to act on and is
    // reported as a failed action.
    run(model->decide(item, true, std::nullopt));  // already decided
    EXPECT_TRUE(model->actionFailed());
}

TEST_F(SharedTrackerTest, WaitingTexts) {
    run(model->refresh());
    // An item without a request has no text at all, which differs from a request whose stage has
    // no approvers: that one gets the general wording.
    EXPECT_EQ(model->waitingText(summaryWith("Deal")), std::nullopt);
    model->setStageApprovers({{review, {}}});
    EXPECT_EQ(model->waitingText(pendingAt(review)), "Waiting for approval");
    model->setStageApprovers({{review, {"ann"}}});
    EXPECT_EQ(model->waitingText(pendingAt(review)), "Waiting for approval from ann@example.com");
    EXPECT_EQ(ApprovalWording::waiting({"A", "B"}), "Waiting for approval from A or B");
    // Names are joined with commas and only the last with "or", so two names have no comma.
    EXPECT_EQ(ApprovalWording::waiting({"A", "B", "C"}), "Waiting for approval from A, B or C");
    EXPECT_EQ(ApprovalWording::waiting({}), "Waiting for approval");
}

TEST_F(SharedTrackerTest, AFailedApproverLoadKeepsLaterPropertiesAndTheNextRefreshMends) {
    run(model->refresh());
    // Keeps the field list from before the new field is added, to show that a refresh which fails
    // at the approvers leaves the older fields in place and does not empty them.
    const auto fields = model->fields();
    applications.addField("Value", ItemFieldKind::amount, deals);
    approvals.failNext(OrganizerError(OrganizerError::Case::notFound));
    run(model->refresh());
    EXPECT_TRUE(model->failed());
    EXPECT_EQ(model->fields(), fields);
    // The failure was set for one call only, so this refresh completes, clears the failed state
    // and picks up the added field.
    run(model->refresh());
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(model->fields().size(), 1u);
}

// A listed twice collapses to one entry in both sets. Owners count as members as well, while b
// with the role "Owner" is a member only.
TEST(ApprovalContextTest, RolesAreExactAndEachIdOnce) {
    const ApprovalContext context{"a",
                                  {{"a", "a@x", "owner"}, {"a", "a2@x", "owner"}, {"b", "b@x", "Owner"}}};
    const TeamRoles roles = context.roles();
    EXPECT_EQ(roles.owners, (QSet<QString>{"a"}));
    EXPECT_EQ(roles.members, (QSet<QString>{"a", "b"}));
    // Being the acting user gives no role by itself; without an exact "owner" entry the owner set
    // stays empty.
    const ApprovalContext noOwner{"x", {{"x", "x@x", "member"}}};
    EXPECT_TRUE(noOwner.roles().owners.isEmpty());
}

}  // namespace
}  // namespace vantel::test
