/*
 * Runs the approval rules for guarded stages against a real migrated SQLite database. An item asks
 * for a stage through requestStage, which either writes the stage at once or fills the pending
 * columns; decide later turns that request into a move or a recorded refusal. The tests read the
 * result back with plain SQL, so the stored columns and the item events are checked as well as the
 * return values. The last tests cover listing the requests that wait for an approver, and items
 * that are new or imported into a guarded stage.
 */
#include "SharingFixture.h"

using namespace vantel;
using namespace vantel::test;

namespace {

// Shared starting point: one tracker with three stages, of which Offer needs an approver, and one
// item in Applied. Applied has the lowest sort key, so it is the stage where withheld new items
// land.
class SharingApprovalTest : public ::testing::Test {
protected:
    SharingApprovalTest() {
        tracker = mac.addTracker("Hiring", "team-1");
        first = mac.addStage(tracker, "Applied", 0);
        guarded = mac.addStage(tracker, "Offer", 1);
        open = mac.addStage(tracker, "Interview", 2);
        // Written straight to the column, so the tests of requests and decisions do not depend on
        // setApprovers working.
        mac.setApproversText(guarded, R"(["boss","lead"])");
        item = mac.addItem(tracker, "Acme", "Engineer", custom(first));
    }

    // Counts logged moves of the fixture's item. A request that is merely recorded must leave this
    // number alone.
    std::int64_t stageEvents() {
        return mac.count("item_events WHERE kind = 'stage' AND application_id = ?", {item});
    }

    SharingMac mac;
    // Must stay below mac: members are initialised in declaration order, and this binds to the
    // store that mac's constructor creates.
    OrganizerStore& store = *mac.store;
    QString tracker, first, guarded, open, item;
};

}  // namespace

TEST_F(SharingApprovalTest, SetApproversStoresSortedUniqueOrClearsWithRequests) {
    // The list is sorted and stripped of duplicates before it is stored: b, a, b becomes
    // ["a","b"].
    store.setApprovers(uuid(open), QStringList{"b", "a", "b"});
    EXPECT_EQ(mac.text("SELECT approvers FROM custom_stages WHERE id = ?", {open}), R"(["a","b"])");
    // With roles given, approvers who are not in the team are filtered out: of a and b, b alone is
    // in the second list. Without roles (the next check) the stored list comes back whole.
    EXPECT_EQ(store.approvers(uuid(open), TeamRoles{{}, {"b", "c"}}), QStringList{"b"});
    EXPECT_EQ(store.approvers(uuid(open), std::nullopt), QStringList({"a", "b"}));

    EXPECT_EQ(store.requestStage(uuid(item), StageRef::custom(uuid(guarded)), "dev", std::nullopt),
              StageMove::requested);
    store.setApprovers(uuid(guarded), QStringList{"boss"});  // still guarded: the request stays
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), custom(guarded));
    // Clearing the approvers leaves nobody to decide, so the request pending for this stage is
    // dropped in the same call. The column becomes NULL, not an empty JSON list.
    store.setApprovers(uuid(guarded), std::nullopt);
    EXPECT_EQ(mac.count("custom_stages WHERE id = ? AND approvers IS NULL", {guarded}), 1);
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), "<null>");

    // A row with builtin set and no tracker_id. Such a row exists in the same table, yet it cannot
    // take approvers and is answered like an unknown id.
    mac.db().run(
        "INSERT INTO custom_stages (id, name, builtin, sort_key, created_at) VALUES (?, 'OA', "
        "'assessment', 0, 0)",
        {newUUIDString()});
    const QString override = *mac.text("SELECT id FROM custom_stages WHERE builtin = 'assessment'");
    EXPECT_ORGANIZER_ERROR(store.setApprovers(uuid(override), QStringList{"a"}), notFound);
    EXPECT_ORGANIZER_ERROR(store.setApprovers(QUuid::createUuid(), QStringList{"a"}), notFound);
}

TEST_F(SharingApprovalTest, RequestMovesAtOnceOrRecordsARequest) {
    const StageRef offer = StageRef::custom(uuid(guarded));
    // A recorded decision is cleared by a new request only.
    mac.db().run(
        "UPDATE applications SET decision = 'sent_back', decided_by = 'boss', decision_stage = ? WHERE id = "
        "?",
        {custom(guarded), item});
    // boss is still in the team, so the guard holds although lead is missing. dev is a member but
    // no approver, which gives a request instead of a move.
    EXPECT_EQ(store.requestStage(uuid(item), offer, "dev", TeamRoles{{}, {"dev", "boss"}}),
              StageMove::requested);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(first));
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), custom(guarded));
    EXPECT_EQ(mac.itemColumn(item, "pending_by"), "dev");
    EXPECT_EQ(mac.itemColumn(item, "decision"), "<null>");
    // Recording a request writes no stage event, because the item has not moved.
    EXPECT_EQ(stageEvents(), 0);

    // A stage without approvers moves and drops the request.
    EXPECT_EQ(store.requestStage(uuid(item), StageRef::custom(uuid(open)), "dev", std::nullopt),
              StageMove::moved);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(open));
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), "<null>");
    EXPECT_EQ(stageEvents(), 1);

    // An approver moves at once; so does anyone when every approver has left the team.
    EXPECT_EQ(store.requestStage(uuid(item), offer, "lead", std::nullopt), StageMove::moved);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(guarded));
    // Puts the item back by hand; otherwise it would already be in the guarded stage and the check
    // after the next request would prove nothing.
    mac.db().run("UPDATE applications SET stage = ? WHERE id = ?", {custom(first), item});
    // Neither boss nor lead is in this team list, so the filtered approver list is empty and the
    // stage counts as unguarded.
    EXPECT_EQ(store.requestStage(uuid(item), offer, "dev", TeamRoles{{}, {"dev"}}), StageMove::moved);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(guarded));

    // A move the item's tracker cannot hold, and an unknown item, change nothing.
    EXPECT_ORGANIZER_ERROR(
        store.requestStage(uuid(item), StageRef::builtin(ApplicationStage::offer), "dev", std::nullopt),
        notFound);
    EXPECT_ORGANIZER_ERROR(store.requestStage(QUuid::createUuid(), offer, "dev", std::nullopt), notFound);
    // Still the stage from the last successful move, so both refused calls left the row as it was.
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(guarded));
}

TEST_F(SharingApprovalTest, DecideApprovesWithTheMoveOrSendsBack) {
    const StageRef offer = StageRef::custom(uuid(guarded));
    // Deciding needs a pending request; without one even a real approver gets notFound.
    EXPECT_ORGANIZER_ERROR(store.decide(uuid(item), true, std::nullopt, "boss", std::nullopt),
                           notFound);  // no request

    store.requestStage(uuid(item), offer, "dev", std::nullopt);
    // Two callers who may not decide: dev made the request but is no approver, and boss is an
    // approver who is missing from the given team list. Both get the same error as a missing
    // request.
    EXPECT_ORGANIZER_ERROR(store.decide(uuid(item), true, std::nullopt, "dev", std::nullopt), notFound);
    EXPECT_ORGANIZER_ERROR(store.decide(uuid(item), true, std::nullopt, "boss", TeamRoles{{}, {"dev"}}),
                           notFound);
    // The refused decisions must not use up the request: no decision is written and the requester
    // is still there.
    EXPECT_EQ(mac.itemColumn(item, "decision"), "<null>");
    EXPECT_EQ(mac.itemColumn(item, "pending_by"), "dev");

    // Moves the clock on, so that decided_at is checked against the time of the decision and not
    // that of the request.
    mac.clock.advance(std::chrono::seconds(5));
    // A note of nothing but white space is stored as NULL.
    store.decide(uuid(item), false, QStringLiteral(" \n "), "boss", std::nullopt);
    EXPECT_EQ(mac.itemColumn(item, "decision"), "sent_back");
    EXPECT_EQ(mac.itemColumn(item, "decision_note"), "<null>");
    EXPECT_EQ(mac.itemColumn(item, "decided_at"), QString::number(store.nowMilliseconds()));
    // Sending back clears pending_stage, so the stage that was asked for is kept in
    // decision_stage. The item itself stays where it was.
    EXPECT_EQ(mac.itemColumn(item, "decision_stage"), custom(guarded));
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), "<null>");
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(first));

    store.requestStage(uuid(item), offer, "dev", std::nullopt);
    // A note longer than the limit is shortened, not rejected: 250 letters become 200.
    store.decide(uuid(item), false, QString(250, u'n'), "boss", std::nullopt);
    EXPECT_EQ(mac.itemColumn(item, "decision_note"), QString(200, u'n'));

    // The schema counts scalars: long notes of emoji, decomposed accents or flags are cut
    // at a character boundary within 200 scalars, never refused.
    struct Long {
        const char* name;
        QString character;  // repeated 250 times
        QString kept;       // what stays of them
    };
    // Three emoji held together by two zero-width joiners: five scalars and eight UTF-16 units,
    // but one character to the reader.
    const QString family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The kept lengths follow from 200 scalars: 200 emoji of one scalar, 100 accented letters or
    // flags of two, 40 families of five. QString counts UTF-16 units, so 200 of these emoji have a
    // size of 400, and a cut by QString length would keep too little.
    for (const Long& c : std::vector<Long>{
             {"emoji outside the basic plane", QStringLiteral(u"\U0001F600"),
              QStringLiteral(u"\U0001F600").repeated(200)},
             {"decomposed accents", QStringLiteral(u"e\u0301"), QStringLiteral(u"e\u0301").repeated(100)},
             {"flags", QStringLiteral(u"\U0001F1E9\U0001F1EA"),
              QStringLiteral(u"\U0001F1E9\U0001F1EA").repeated(100)},
             {"families of five scalars", family, family.repeated(40)},
         }) {
        // A decision consumes the request, so every round has to ask again before it can decide.
        store.requestStage(uuid(item), offer, "dev", std::nullopt);
        store.decide(uuid(item), false, c.character.repeated(250), "boss", std::nullopt);
        EXPECT_EQ(mac.itemColumn(item, "decision_note"), c.kept) << c.name;
    }

    store.requestStage(uuid(item), offer, "dev", std::nullopt);
    // One approver is enough; boss does not have to agree as well. The note is dropped, since an
    // approval stores none.
    store.decide(uuid(item), true, QStringLiteral("fine"), "lead", std::nullopt);
    EXPECT_EQ(mac.itemColumn(item, "decision"), "approved");
    EXPECT_EQ(mac.itemColumn(item, "decided_by"), "lead");
    EXPECT_EQ(mac.itemColumn(item, "decision_note"), "<null>");
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(guarded));
    // The one event comes from the approval. The earlier requests and refusals in this test logged
    // nothing.
    EXPECT_EQ(stageEvents(), 1);
}

TEST_F(SharingApprovalTest, ApprovalWhoseMoveFailsLeavesTheRequest) {
    // A request for a guarded stage of another tracker: approving cannot move the item.
    const QString elsewhere = mac.addTracker("Elsewhere", "team-1");
    const QString foreign = mac.addStage(elsewhere, "Final", 0);
    mac.setApproversText(foreign, R"(["boss"])");
    // The request is accepted although the stage belongs to another tracker: for a guarded stage
    // and a non-approver, that mismatch does not surface until the move is tried.
    EXPECT_EQ(store.requestStage(uuid(item), StageRef::custom(uuid(foreign)), "dev", std::nullopt),
              StageMove::requested);
    // Approving records the decision and moves the item as one unit. When the move fails, the
    // decision must go with it, or the item would read as approved while standing in its old
    // stage.
    EXPECT_ORGANIZER_ERROR(store.decide(uuid(item), true, std::nullopt, "boss", std::nullopt), notFound);
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), custom(foreign));
    EXPECT_EQ(mac.itemColumn(item, "decision"), "<null>");
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(first));
}

TEST_F(SharingApprovalTest, UnreadableApproversFailTheOperations) {
    // Valid JSON of the wrong shape: an object where a list of names is expected.
    mac.setApproversText(guarded, R"({"boss":1})");
    // The error has to reach the caller. Reading the broken text as an empty list would make the
    // stage unguarded and let dev move the item.
    EXPECT_THROW(store.approvers(uuid(guarded), std::nullopt), JsonError);
    EXPECT_THROW(store.requestStage(uuid(item), StageRef::custom(uuid(guarded)), "dev", std::nullopt),
                 JsonError);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(first));
}

TEST_F(SharingApprovalTest, WaitingForMeListsUnarchivedRequestsOfMyStagesOldestFirst) {
    // The fixture's item was added first, so its creation time is 1 and this one's is 2. The
    // requests below are made in another order, to show that the list does not follow the order of
    // asking.
    const QString later = mac.addItem(tracker, "Beta", "Engineer", custom(first));
    const QString archived = mac.addItem(tracker, "Gamma", "Engineer", custom(first));
    const QString gone = mac.addItem(tracker, "Delta", "Engineer", custom(first));
    const QString mine = mac.addStage(tracker, "Mine", 3);
    mac.setApproversText(mine, R"(["dev"])");
    for (const QString& id : {later, item, archived})
        store.requestStage(uuid(id), StageRef::custom(uuid(guarded)), "dev", std::nullopt);
    store.requestStage(uuid(gone), StageRef::custom(uuid(mine)), "boss", std::nullopt);
    mac.db().run("UPDATE applications SET archived_at = 1 WHERE id = ?", {archived});
    // Points the request at a stage id that has no row. Such a request must be left out of the
    // list instead of failing it.
    mac.db().run("UPDATE applications SET pending_stage = 'custom:' || ? , pending_by = 'dev' WHERE id = ?",
                 {newUUIDString(), gone});

    const std::vector<ApprovalRequest> waiting = store.waitingForMe("boss", std::nullopt);
    // Of four pending items two remain: the archived one and the one whose stage does not exist
    // are skipped.
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0], (ApprovalRequest{uuid(item), uuid(tracker), "Acme", "Engineer",
                                           StageRef::custom(uuid(guarded)), "Offer", QStringLiteral("dev")}));
    EXPECT_EQ(waiting[1].item, uuid(later));
    // dev approves the stage Mine, but the one request for it was redirected above. The requests
    // dev made for Offer wait for others, so nothing is listed.
    EXPECT_TRUE(store.waitingForMe("dev", std::nullopt).empty());
    // An approver who is not in the given team has nothing to decide, even though the stored list
    // still names them.
    EXPECT_TRUE(store.waitingForMe("boss", TeamRoles{{}, {"dev"}}).empty());
}

TEST_F(SharingApprovalTest, NewItemsInAGuardedStageStartWithARequest) {
    using Placement = OrganizerStore::NewItemPlacement;
    // The expected placement holds the stage the item gets, the stage it waits for and who asked;
    // the last two are empty when the item is placed directly.
    struct Case {
        const char* name;
        QString stage;
        std::optional<QString> me;
        Placement expected;
    };
    const std::vector<Case> cases{
        {"a non-approver gets the first stage and a request",
         custom(guarded),
         QStringLiteral("dev"),
         {custom(first), custom(guarded), QStringLiteral("dev")}},
        {"an unknown author too",
         custom(guarded),
         std::nullopt,
         {custom(first), custom(guarded), std::nullopt}},
        {"an approver places it there", custom(guarded), QStringLiteral("boss"), {custom(guarded), {}, {}}},
        {"a stage without approvers", custom(open), QStringLiteral("dev"), {custom(open), {}, {}}},
    };
    for (const Case& c : cases) {
        // Placement is worked out inside a write block, here and below; the function does not open
        // one for this test.
        const Placement placed =
            mac.store->write([&] { return store.placeNewItemLocked(tracker, c.stage, c.me, std::nullopt); });
        EXPECT_EQ(placed, c.expected) << c.name;
    }
    // The first stage itself is never withheld.
    mac.setApproversText(first, R"(["boss"])");
    // Items that are held back wait in the first stage, so an item bound for that stage has
    // nowhere earlier to wait and is placed there although dev is no approver.
    EXPECT_EQ(
        store.write([&] { return store.placeNewItemLocked(tracker, custom(first), "dev", std::nullopt); }),
        (Placement{custom(first), {}, {}}));
}

TEST_F(SharingApprovalTest, LocalImportsIntoAGuardedStageAreHeldLikeReceivedItems) {
    const QUuid id = *parseUUID(tracker);
    const StageRef offer = StageRef::custom(*parseUUID(guarded));
    const std::vector<TrackerImport::Row> rows{{"Globex", "Analyst", offer, std::nullopt},
                                               {"Initech", "Designer", offer, std::nullopt}};
    // A held row still counts as imported: the result is 1 here, just as for the approver's row
    // below.
    EXPECT_EQ(store.importItems({rows[0]}, id, "Item", QStringLiteral("dev"), std::nullopt), 1);
    EXPECT_EQ(store.importItems({rows[1]}, id, "Item", QStringLiteral("boss"), std::nullopt), 1);
    // Leaving out the author skips the approval check, unlike placeNewItemLocked, where an author
    // of nullopt is held back.
    EXPECT_EQ(store.importItems({{"Umbrella", "Chemist", offer, std::nullopt}}, id, "Item"), 1);
    // Joins the three columns into one text to compare. COALESCE is needed because in SQL a single
    // NULL would turn the whole joined text into NULL. A missing row gives an empty text, which
    // matches none of the expected ones.
    const auto held = [&](const QString& company) {
        return mac
            .text(QStringLiteral("SELECT stage || '|' || COALESCE(pending_stage, '-') || '|' || "
                                 "COALESCE(pending_by, '-') FROM applications WHERE company_name = ?"),
                  {company})
            .value_or(QString());
    };
    EXPECT_EQ(held("Globex"), custom(first) + "|" + custom(guarded) + "|dev");  // waits for an approver
    EXPECT_EQ(held("Initech"), custom(guarded) + "|-|-");                       // an approver's own row
    EXPECT_EQ(held("Umbrella"), custom(guarded) + "|-|-");                      // no author: as before
    // The creation event must name the stage the item really entered, not the one it is waiting
    // for.
    EXPECT_EQ(
        mac.text(QStringLiteral("SELECT new FROM item_events e JOIN applications a ON a.id = "
                                "e.application_id WHERE a.company_name = 'Globex' AND e.kind = 'created'")),
        custom(first));
}
