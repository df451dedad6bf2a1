/*
 * Feeds batches of received changes to a store's applyRemote and reads the tables afterwards to
 * see which changes stood. The fixture builds one team tracker; op and gone describe single
 * changes, and apply numbers them and hands them over as coming from team-1. Local rows made by a
 * test queue themselves in sync_outbox, so a test makes them, calls sent, and only then applies,
 * unless it wants them to count as unsent. The number returned counts refused changes; ignored
 * ones do not add to it, and the stored sequence number moves past both kinds.
 */
#include "SharingFixture.h"

using namespace vantel;
using namespace vantel::test;

namespace {

// A Mac holding a tracker of team-1 with one stage, one field and one item.
class SharingApplyTest : public ::testing::Test {
protected:
    SharingApplyTest() {
        tracker = mac.addTracker("Hiring", "team-1");
        stage = mac.addStage(tracker, "Applied", 0);
        field = mac.addField(tracker, "Salary");
        item = mac.addItem(tracker, "Acme", "Engineer", custom(stage));
        // The rows just made are in the outbox. Left there, they would count as unsent local
        // changes and win over what the tests receive.
        sent();
    }

    // Local changes made so far have gone to the team.
    void sent() { mac.db().run("DELETE FROM sync_outbox"); }

    // A change that sets just the given columns; a column left out is not touched, and
    // std::nullopt as a value means NULL. The default author "mate" is neither an owner nor an
    // approver when a test's rules first come into play. Pass std::nullopt for a change whose
    // author is unknown.
    SyncOp op(const QString& kind, const QString& id, const std::optional<QString>& parent,
              SyncOp::Values values, const std::optional<QString>& author = QStringLiteral("mate")) {
        return SyncOp{tracker, kind, id, parent, std::move(values), false, author};
    }
    // A deletion carries no values, only the flag.
    SyncOp gone(const QString& kind, const QString& id, const std::optional<QString>& parent) {
        return SyncOp{tracker, kind, id, parent, {}, true, QStringLiteral("mate")};
    }
    // Each change takes the next number, so a later batch never repeats or goes below an earlier
    // one. Without roles the store is told nothing of who owns the team. Returns how many changes
    // were refused.
    int apply(std::vector<SyncOp> ops, const std::optional<TeamRoles>& roles = std::nullopt) {
        std::vector<AppliedChange> changes;
        for (SyncOp& op : ops) changes.push_back({++seq, std::move(op)});
        return store.applyRemote(changes, "team-1", roles);
    }
    // The columns a new item is sent with. It starts in the fixture's unguarded stage; a test that
    // wants another one overwrites "stage".
    SyncOp::Values newItem(const QString& company, const QString& role) {
        return {{"company_name", company}, {"role", role}, {"stage", custom(stage)}};
    }

    // Must stay above store: members are initialized in the order they are declared, and the
    // reference is bound through mac.
    SharingMac mac;
    OrganizerStore& store = *mac.store;
    QString tracker, stage, field, item;
    // The last number given out, so a test's first change through apply is number 1.
    std::int64_t seq = 0;
};

}  // namespace

TEST_F(SharingApplyTest, SequenceAdvancesOverIgnoredChangesAndNothingIsQueuedBack) {
    // An empty batch leaves no trace, not even a row for the team's sequence number.
    EXPECT_EQ(store.applyRemote({}, "team-1", std::nullopt), 0);
    EXPECT_EQ(mac.count("sync_state"), 0);

    // A tracker listed in sync_left is not taken up again by a change that names it.
    const QString left = mac.addTracker("Left");
    mac.db().run("INSERT INTO sync_left (tracker_id) VALUES (?)", {left});
    // An unknown kind, a tracker that was left, a checklist entry whose item does not exist here,
    // and one ordinary edit. The first three are ignored rather than refused, so the result is 0.
    // The numbers start at 7 to show that the stored one is the last number seen, 10, and not a
    // count of changes.
    std::vector<AppliedChange> changes{
        {7, op("nope", item, tracker, {})},
        {8, SyncOp{left, "tracker", left, std::nullopt, {{"name", "Taken"}}, false, {}}},
        {9, op("check", newUUIDString(), newUUIDString(), {{"text", "x"}, {"done", "0"}, {"sort_key", "0"}})},
        {10, op("item", item, tracker, {{"role", "Lead"}})},
    };
    EXPECT_EQ(store.applyRemote(changes, "team-1", std::nullopt), 0);
    EXPECT_EQ(store.lastSeq("team-1"), 10);
    EXPECT_EQ(mac.count("item_checklist"), 0);
    EXPECT_EQ(mac.itemColumn(item, "role"), "Lead");
    // The key column has to follow the role, since received changes do not carry it.
    EXPECT_EQ(mac.itemColumn(item, "role_key"), "lead");
    EXPECT_EQ(mac.text("SELECT name FROM trackers WHERE id = ?", {left}), "Left");
    // Received changes write to the same tables as local edits; had they been queued, they would
    // go back to the team they came from.
    EXPECT_EQ(mac.count("sync_outbox"), 0);
    EXPECT_EQ(mac.count("sync_applying"), 0);
}

TEST_F(SharingApplyTest, DeletionsLeaveTombstonesExceptForValues) {
    const QString doomed = mac.addItem(tracker, "Beta", "Engineer", custom(stage));
    mac.setValue(item, field, "100");
    sent();
    // For a value, the record id is the field's and the parent is the item.
    apply({gone("item", doomed, tracker), gone("value", field, item)});
    EXPECT_EQ(mac.count("applications WHERE id = ?", {doomed}), 0);
    EXPECT_EQ(mac.count("sync_tombstones WHERE record_id = ?", {doomed}), 1);
    EXPECT_EQ(mac.count("item_field_values"), 0);
    // Only the item's deletion left a tombstone, so the total is 1.
    EXPECT_EQ(mac.count("sync_tombstones"), 1);

    // Both records are sent again: the tombstone keeps the item away, while the value, having
    // none, comes back as 200.
    apply({op("item", doomed, tracker, newItem("Beta", "Engineer")),
           op("value", field, item, {{"value", "200"}})});
    EXPECT_EQ(mac.count("applications WHERE id = ?", {doomed}), 0);
    EXPECT_EQ(mac.text("SELECT value FROM item_field_values WHERE field_id = ?", {field}), "200");

    // Within one batch too: a change after the deletion finds its tombstone.
    const QString twice = mac.addItem(tracker, "Gamma", "Engineer", custom(stage));
    sent();
    apply({gone("item", twice, tracker), op("item", twice, tracker, newItem("Gamma", "Lead"))});
    EXPECT_EQ(mac.count("applications WHERE id = ?", {twice}), 0);
    EXPECT_EQ(mac.count("sync_tombstones WHERE record_id = ?", {twice}), 1);
}

TEST_F(SharingApplyTest, ChangesOutsideTheTeamsTrackersAreIgnored) {
    const QString mine = mac.addTracker("Private");
    const QString privateItem = mac.addItem(mine, "Acme", "Engineer", "applied");
    const QString otherTeam = mac.addTracker("Theirs", "team-2");
    // All of these arrive from team-1. The first two name a tracker of no team, the third a
    // tracker of team-2, and the last is a tracker change whose record id is not its tracker id.
    apply({
        SyncOp{mine, "tracker", mine, std::nullopt, {{"name", "Claimed"}}, false, {}},
        SyncOp{mine, "item", privateItem, mine, {{"role", "Spy"}}, false, {}},
        SyncOp{otherTeam, "tracker", otherTeam, std::nullopt, {{"name", "Claimed"}}, false, {}},
        op("item", privateItem, tracker, {{"role", "Spy"}}),  // names our tracker, lives in another
        SyncOp{tracker, "tracker", newUUIDString(), std::nullopt, {{"name", "Odd"}}, false, {}},
    });
    // The tracker must neither be renamed nor pass to the team whose change named it.
    EXPECT_EQ(mac.count("trackers WHERE id = ? AND team_id IS NULL AND name = 'Private'", {mine}), 1);
    EXPECT_EQ(mac.count("trackers WHERE name IN ('Claimed', 'Odd')"), 0);
    // Two changes tried to set this role, one through the item's own tracker and one through ours.
    EXPECT_EQ(mac.itemColumn(privateItem, "role"), "Engineer");
}

TEST_F(SharingApplyTest, UnsentLocalChangesWin) {
    mac.db().run("UPDATE applications SET stage = 'custom:' || ?, role = 'Mine' WHERE id = ?", {stage, item});
    mac.db().run("UPDATE applications SET role = 'Mine' WHERE id = ?", {item});
    // An outbox row that names a column protects that column alone: "role" stays, while the
    // company name and stage from the same received change are taken.
    mac.db().run(
        "INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col) VALUES "
        "('team-1', ?, 'item', ?, ?, 'role')",
        {tracker, item, tracker});
    const QString later = mac.addStage(tracker, "Later", 1);
    apply({op("item", item, tracker,
              {{"role", "Theirs"}, {"company_name", "Acme Inc"}, {"stage", custom(later)}})});
    EXPECT_EQ(mac.itemColumn(item, "role"), "Mine");
    EXPECT_EQ(mac.itemColumn(item, "company_name"), "Acme Inc");
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(later));

    const QString fresh = mac.addCheck(item, "Mine");  // queued whole by the insert trigger
    // The new entry is unsent as a whole, so no single column has to be named for its text to
    // stand.
    apply({op("check", fresh, item, {{"text", "Theirs"}})});
    EXPECT_EQ(mac.text("SELECT text FROM item_checklist WHERE id = ?", {fresh}), "Mine");
}

TEST_F(SharingApplyTest, ReceivedTextsAreCleanedAndIntegersReadStrictly) {
    const QString check = newUUIDString();
    // Tabs and line breaks count as spaces, so "Call\n  back" becomes "Call back". Integers may
    // carry a sign: "+1" is stored as 1 and "-3" as it is.
    apply({op("item", item, tracker,
              {{"role", "  Senior \t Engineer "},
               {"deadline", "12"},
               {"stage", QStringLiteral("custom:") + stage.toLower()}}),
           op("check", check, item, {{"text", "Call\n  back"}, {"done", "+1"}, {"sort_key", "-3"}})});
    EXPECT_EQ(mac.itemColumn(item, "role"), "Senior Engineer");
    EXPECT_EQ(mac.itemColumn(item, "role_key"), "senior engineer");
    EXPECT_EQ(mac.itemColumn(item, "deadline"), "12");
    // The stage id arrived in lower case and is stored in the upper-case form, which a plain text
    // comparison with custom(stage) needs.
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(stage));
    EXPECT_EQ(
        mac.text("SELECT text || '/' || done || '/' || sort_key FROM item_checklist WHERE id = ?", {check}),
        "Call back/1/-3");
    // A value is stored in its field's normal form, as a backup reads it.
    apply({op("value", field, item, {{"value", " a \t b "}})});
    EXPECT_EQ(mac.text("SELECT value FROM item_field_values WHERE field_id = ?", {field}), "a b");
    // A teammate's controls and direction overrides are not stored: a role holding BEL and
    // NUL, a value holding an escape.
    apply(
        {op("item", item, tracker, {{"role", QStringLiteral("Lead\a") + QChar(0) + u" \u202Eremmargorp"_qs}}),
         op("value", field, item, {{"value", "a\x1B[2J b"}})});
    EXPECT_EQ(mac.itemColumn(item, "role"), "Lead remmargorp");
    // Only the escape character goes; the printable "[2J" after it is ordinary text and stays.
    EXPECT_EQ(mac.text("SELECT value FROM item_field_values WHERE field_id = ?", {field}), "a[2J b");
    // Trailing letters, no digits at all, and a number beyond 64 bits. None is read in part: the
    // deadline, 12 until now, becomes NULL instead of keeping its old value or taking the 12 of
    // "12a".
    for (const char* bad : {"12a", "", "99999999999999999999"}) {
        apply({op("item", item, tracker, {{"deadline", QString::fromLatin1(bad)}})});
        EXPECT_EQ(mac.itemColumn(item, "deadline"), "<null>") << bad;
    }
}

TEST_F(SharingApplyTest, AnItemMayMoveToAStageThatArrivesLaterInTheBatch) {
    // The item's coalesced change can come before the new stage's.
    const QString later = newUUIDString();
    // The stage is unknown when the item's change is reached, yet nothing is refused, because the
    // stage arrives in the same batch. A stage that never arrives does get the change refused, as
    // ARefusedChangeIsSkippedAloneAndTheLogMovesOn shows.
    EXPECT_EQ(apply({op("item", item, tracker, {{"stage", custom(later)}, {"role", "Lead"}}),
                     op("stage", later, tracker, {{"name", "Later"}, {"sort_key", "1"}, {"ends", "0"}})}),
              0);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(later));
    EXPECT_EQ(mac.count("custom_stages WHERE id = ? AND tracker_id = ?", {later, tracker}), 1);
}

// What a batch learnt of a tracker or stage before a change removed it holds no longer.
TEST_F(SharingApplyTest, ADeletedStageOrTrackerCountsForTheRestOfTheBatch) {
    const QString other = mac.addStage(tracker, "Other", 1);
    sent();
    // The first move is valid, then its stage is deleted. The third change moves the item back to
    // a stage that exists, and the fourth asks for the deleted one again. That last change is the
    // one refusal, so the item ends where the third put it.
    EXPECT_EQ(apply({op("item", item, tracker, {{"stage", custom(other)}}), gone("stage", other, tracker),
                     op("item", item, tracker, {{"stage", custom(stage)}}),
                     op("item", item, tracker, {{"stage", custom(other)}})}),
              1);
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(stage));

    // The first item is created and goes with its tracker. The second finds no tracker any more
    // and is ignored, not refused, hence 0.
    EXPECT_EQ(apply({op("item", newUUIDString(), tracker, newItem("Beta", "Engineer")),
                     gone("tracker", tracker, {}),
                     op("item", newUUIDString(), tracker, newItem("Gamma", "Engineer"))}),
              0);
    EXPECT_EQ(mac.count("trackers WHERE id = ?", {tracker}), 0);
    EXPECT_EQ(mac.count("applications WHERE tracker_id = ?", {tracker}), 0);
}

TEST_F(SharingApplyTest, ARefusedChangeIsSkippedAloneAndTheLogMovesOn) {
    // The other tracker belongs to the same team, so a move to this stage can fail only because
    // the stage is not in the item's own tracker.
    const QString elsewhere = mac.addStage(mac.addTracker("Else", "team-1"), "Else", 0);
    sent();
    // Sent right behind each bad change to show that a refusal does not take its neighbours along.
    const QString good = newUUIDString();
    struct Bad {
        const char* name;
        SyncOp op;
    };
    // Each entry should break one rule only, since the loop expects exactly one refusal. Lengths
    // are not counted in visible characters alone: "e" with a combining accent, 200 times, looks
    // like 200 characters but holds 400 scalars and is refused. A record id must be in upper case,
    // although a stage id inside a value may come in lower case, as the test of cleaned texts
    // shows.
    const std::vector<Bad> bad{
        {"a new item without a company name", op("item", newUUIDString(), tracker, newItem("", "Engineer"))},
        {"a role holding an at sign", op("item", item, tracker, {{"role", "me@acme"}})},
        {"a role of 81 characters", op("item", item, tracker, {{"role", QString(81, u'x')}})},
        {"a role of 100,001 characters", op("item", item, tracker, {{"role", QString(100001, u'x')}})},
        {"a new item with a role of 81 characters",
         op("item", newUUIDString(), tracker, newItem("Beta", QString(81, u'x')))},
        {"a stage of another tracker", op("item", item, tracker, {{"stage", custom(elsewhere)}})},
        {"an unreadable stage", op("item", item, tracker, {{"stage", "custom:nope"}})},
        {"a built-in stage", op("item", item, tracker, {{"stage", "offer"}})},
        {"a control character in a name", op("field", field, tracker, {{"name", "Sal\aary"}})},
        {"a checklist text of 201 characters",
         op("check", newUUIDString(), item,
            {{"text", QString(201, u'x')}, {"done", "0"}, {"sort_key", "0"}})},
        {"a checklist text of 200 characters in 400 scalars",
         op("check", newUUIDString(), item,
            {{"text", QStringLiteral(u"e\u0301").repeated(200)}, {"done", "0"}, {"sort_key", "0"}})},
        {"a NULL stage", op("item", item, tracker, {{"stage", std::nullopt}})},
        {"a done flag of 2",
         op("check", newUUIDString(), item, {{"text", "x"}, {"done", "2"}, {"sort_key", "0"}})},
        {"an id not in upper-case form", op("item", item.toLower(), tracker, {{"role", "Lower"}})},
        {"a stage no one sent", op("item", item, tracker, {{"stage", custom(newUUIDString())}})},
        {"a new item at a stage no one sent",
         op("item", newUUIDString(), tracker,
            {{"company_name", "Beta"}, {"role", "Dev"}, {"stage", custom(newUUIDString())}})},
        {"a sort key past what a backup carries",
         op("check", newUUIDString(), item, {{"text", "x"}, {"done", "0"}, {"sort_key", "1000000001"}})},
        {"a deadline before 1970", op("item", item, tracker, {{"deadline", "-1"}})},
        {"a company name holding an at sign", op("item", item, tracker, {{"company_name", "jobs@acme"}})},
        {"a company name whose key is too long",
         op("item", newUUIDString(), tracker,
            newItem(QStringLiteral(u"\U0001F600").repeated(80), "Engineer"))},
    };
    for (const Bad& b : bad) {
        std::vector<AppliedChange> changes{{++seq, b.op},
                                           {++seq, op("item", good, tracker, newItem("Good", "Dev"))}};
        // One refusal for two changes: the bad one. The sequence number below still reaches the
        // good one's, so a refused change does not hold up the log.
        EXPECT_EQ(store.applyRemote(changes, "team-1", std::nullopt), 1) << b.name;
        EXPECT_EQ(store.lastSeq("team-1"), seq) << b.name;
        EXPECT_EQ(mac.count("applications WHERE id = ?", {good}), 1) << b.name;
        // Makes room for the same id in the next round. The sent() after it clears whatever the
        // deletion queued, so the next round and the outbox count after the loop start from
        // nothing.
        mac.db().run("DELETE FROM applications WHERE id = ?", {good});
        sent();
    }
    // Many of the bad changes aimed at this one item, and none may have left part of itself
    // behind.
    EXPECT_EQ(mac.itemColumn(item, "role"), "Engineer");
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(stage));
    EXPECT_EQ(mac.itemColumn(item, "company_name"), "Acme");
    EXPECT_EQ(mac.count("sync_outbox"), 0);
    // At the limit, and within it once its spaces are collapsed, a role is taken whole.
    EXPECT_EQ(apply({op("item", item, tracker, {{"role", QString(80, u'y')}})}), 0);
    EXPECT_EQ(mac.itemColumn(item, "role"), QString(80, u'y'));
    // 78 letters, three spaces and one letter are 82 characters as received but 80 once the spaces
    // are collapsed, so the length is judged after cleaning.
    EXPECT_EQ(apply({op("item", item, tracker, {{"role", QString(78, u'z') + "   z"}})}), 0);
    EXPECT_EQ(mac.itemColumn(item, "role"), QString(78, u'z') + " z");
}

TEST_F(SharingApplyTest, ApprovalRulesGuardReceivedChanges) {
    const QString guarded = mac.addStage(tracker, "Offer", 1);
    mac.setApproversText(guarded, R"(["boss"])");
    sent();
    // Owners first, then all members. Being an owner and being an approver are separate: "boss"
    // approves only because the stage lists that name.
    const TeamRoles roles{{"owner"}, {"owner", "boss", "mate"}};

    // Approvers: only an owner may change them; the rest of the change stands.
    apply({op("stage", guarded, tracker, {{"approvers", R"(["mate"])"}, {"name", "Final"}})}, roles);
    // Name and approvers are read as one text: the new name "Final" was taken while the list
    // stayed as it was.
    EXPECT_EQ(mac.text("SELECT name || approvers FROM custom_stages WHERE id = ?", {guarded}),
              R"(Final["boss"])");

    // A move into the guarded stage stands only from an approver; a request from anyone.
    apply({op("item", item, tracker, {{"stage", custom(guarded)}, {"role", "Lead"}})}, roles);
    // Only the stage is dropped from mate's change; the role sent along with it stands.
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(stage));
    EXPECT_EQ(mac.itemColumn(item, "role"), "Lead");
    apply({op("item", item, tracker, {{"pending_stage", custom(guarded)}, {"pending_by", "mate"}})}, roles);
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), custom(guarded));

    // A decision stands only when its author is the decider and an approver.
    const SyncOp::Values decision{{"decision", "approved"},
                                  {"decided_by", "boss"},
                                  {"decided_at", "5"},
                                  {"decision_stage", custom(guarded)},
                                  {"pending_stage", std::nullopt},
                                  {"pending_by", std::nullopt}};
    // The values name "boss" as the decider but "mate" sent them, so the decision is dropped. The
    // cleared request in the same change is still applied, which is why pending_stage is NULL
    // below.
    apply({op("item", item, tracker, decision, QStringLiteral("mate"))}, roles);
    EXPECT_EQ(mac.itemColumn(item, "decision"), "<null>");
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), "<null>");
    // Adds the move itself to the decision; coming from the approver, both are taken together.
    SyncOp::Values approved = decision;
    approved["stage"] = custom(guarded);
    apply({op("item", item, tracker, approved, QStringLiteral("boss"))}, roles);
    EXPECT_EQ(mac.itemColumn(item, "decision"), "approved");
    EXPECT_EQ(mac.itemColumn(item, "stage"), custom(guarded));
    // Clearing a decision approves nothing, so it stands even without a known author.
    apply(
        {op("item", item, tracker, {{"decision", std::nullopt}, {"decided_by", std::nullopt}}, std::nullopt)},
        roles);
    EXPECT_EQ(mac.itemColumn(item, "decision"), "<null>");

    // An owner who empties the approvers drops the requests waiting for the stage.
    mac.db().run("UPDATE applications SET pending_stage = ?, pending_by = 'mate' WHERE id = ?",
                 {custom(guarded), item});
    // The request set by hand must not pass for an unsent local change, which would win over what
    // is received next.
    sent();
    apply({op("stage", guarded, tracker, {{"approvers", std::nullopt}}, QStringLiteral("owner"))}, roles);
    EXPECT_EQ(mac.count("custom_stages WHERE id = ? AND approvers IS NULL", {guarded}), 1);
    EXPECT_EQ(mac.itemColumn(item, "pending_stage"), "<null>");
}

TEST_F(SharingApplyTest, NewItemsInAGuardedStageArriveAsRequests) {
    const QString guarded = mac.addStage(tracker, "Offer", 1);
    mac.setApproversText(guarded, R"(["boss"])");
    sent();
    const QString byMate = newUUIDString();
    const QString byBoss = newUUIDString();
    SyncOp::Values values = newItem("Beta", "Engineer");
    // Mate asks for the guarded stage outright and brings along an approval signed with mate's own
    // name.
    values["stage"] = custom(guarded);
    values["decision"] = "approved";
    values["decided_by"] = "mate";
    // No roles are passed here, so the stage's own list of approvers is enough to hold back mate's
    // item.
    apply({op("item", byMate, tracker, values, QStringLiteral("mate")),
           op("item", byBoss, tracker, newItem("Gamma", "Engineer"), QStringLiteral("boss"))});
    // The item is not refused: it lands in the unguarded stage, the stage it asked for becomes a
    // request in its author's name, and the decision it brought is dropped.
    EXPECT_EQ(mac.itemColumn(byMate, "stage"), custom(stage));
    EXPECT_EQ(mac.itemColumn(byMate, "pending_stage"), custom(guarded));
    EXPECT_EQ(mac.itemColumn(byMate, "pending_by"), "mate");
    EXPECT_EQ(mac.itemColumn(byMate, "decision"), "<null>");

    // The same move from an approver needs no request.
    apply({op("item", byBoss, tracker, {{"stage", custom(guarded)}}, QStringLiteral("boss"))});
    EXPECT_EQ(mac.itemColumn(byBoss, "stage"), custom(guarded));
}

TEST_F(SharingApplyTest, ReceivedTrackerNamesTakeFreeVariantsLocally) {
    // Together with the fixture's "Hiring" this takes both the plain name and its first variant,
    // whatever the case.
    mac.addTracker("hiring (2)");
    const QString theirs = newUUIDString();
    apply({SyncOp{theirs, "tracker", theirs, std::nullopt, {{"name", "HIRING"}}, false, {}}});
    // "HIRING" and "HIRING (2)" are taken when case is ignored, so the first free number is 3. The
    // received spelling is kept.
    EXPECT_EQ(mac.text("SELECT name FROM trackers WHERE id = ?", {theirs}), "HIRING (3)");
    EXPECT_EQ(mac.count("trackers WHERE id = ? AND team_id = 'team-1' AND kind = 'custom'", {theirs}), 1);
    // Renaming it to its own name again keeps the name it holds.
    apply({SyncOp{theirs, "tracker", theirs, std::nullopt, {{"name", "Hiring (3)"}}, false, {}}});
    EXPECT_EQ(mac.text("SELECT name FROM trackers WHERE id = ?", {theirs}), "Hiring (3)");
    // The variant stays on this Mac: unlike the field and role clashes in the next test, it is not
    // sent to the team.
    EXPECT_EQ(mac.count("sync_outbox"), 0);
}

TEST_F(SharingApplyTest, ClashesAreSettledByIdTheSameWayEverywhere) {
    // These two sort before and after practically any random id, so each case can decide whether
    // the local or the received record has the smaller one.
    const QString low = QStringLiteral("00000000-0000-4000-8000-000000000001");
    const QString high = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000001");
    // The records are made by functions because the loop clears the tables before every case; made
    // any earlier, they would be deleted again.
    struct Case {
        const char* name;
        std::function<QString()> local;  // makes the local record, answers its id
        std::function<SyncOp()> received;
        std::vector<std::pair<QString, QString>> names;  // record id, name (or role) after the batch
        QStringList queued;                              // outbox record ids in order
    };
    const auto fieldName = [&](const QString& id) {
        return mac.text("SELECT name FROM tracker_fields WHERE id = ?", {id}).value_or("<none>");
    };
    const auto role = [&](const QString& id) { return mac.itemColumn(id, "role"); };
    const SyncOp::Values salary{{"name", "Salary"}, {"kind", "text"}, {"sort_key", "1"}};
    // The smaller id keeps the plain name and the larger gets " (2)", whichever of them was here
    // first; that way each Mac reaches the same result. Both take the received spelling: local
    // "salary" with the smaller id becomes "Salary", next to "Salary (2)". Roles clash only within
    // one company.
    const std::vector<Case> cases{
        {"received field with the larger id yields",
         [&] { return mac.addField(tracker, "salary", 1, low); },
         [&] { return op("field", high, tracker, salary); },
         {{low, "Salary"}, {high, "Salary (2)"}},
         {low, high}},
        {"received field with the smaller id keeps",
         [&] { return mac.addField(tracker, "salary", 1, high); },
         [&] { return op("field", low, tracker, salary); },
         {{low, "Salary"}, {high, "Salary (2)"}},
         {low, high}},
        {"received rename of a field onto another",
         [&] { return mac.addField(tracker, "Bonus", 1, high); },
         [&] { return op("field", field, tracker, {{"name", "bonus"}}); },
         {{field, "bonus"}, {high, "bonus (2)"}},
         {field, high}},
        {"same role at the same company",
         [&] { return mac.addItem(tracker, "Acme", "Data Analyst", "x", high); },
         [&] { return op("item", low, tracker, newItem("Acme", "data  analyst")); },
         {{low, "data analyst"}, {high, "data analyst (2)"}},
         {low, high}},
        {"same role at another company",
         [&] { return mac.addItem(tracker, "Beta", "Data Analyst", "x", high); },
         [&] { return op("item", low, tracker, newItem("Acme", "Data Analyst")); },
         {{low, "Data Analyst"}, {high, "Data Analyst"}},
         {}},
        {"a NULL name settles nothing",
         [&] { return mac.addField(tracker, "Salary", 1, high); },
         [&] { return op("field", field, tracker, {{"name", std::nullopt}}); },
         {{high, "Salary"}},
         {}},
    };
    for (const Case& c : cases) {
        mac.db().run("DELETE FROM tracker_fields WHERE id <> ?", {field});
        mac.db().run("DELETE FROM applications WHERE id <> ?", {item});
        // The fixture's field is called "Salary" at first and would otherwise join the clashes
        // over that name.
        mac.db().run("UPDATE tracker_fields SET name = 'Base' WHERE id = ?", {field});
        c.local();
        // Empties the outbox after the local record is made, so what is found there later comes
        // from settling the clash alone.
        sent();
        const SyncOp received = c.received();
        const int refused = apply({received});
        // The name is compared as a std::string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(refused, c.name == std::string("a NULL name settles nothing") ? 1 : 0) << c.name;
        for (const auto& [id, name] : c.names)
            EXPECT_EQ(received.kind == "item" ? role(id) : fieldName(id), name) << c.name;
        QStringList queued;
        // Reading by outbox id gives the order of queueing: the record that keeps the name comes
        // before the one that yields. Both are queued so that the team learns the settled names,
        // and only the name or role column is, so that no other column is sent along.
        mac.db().query(QStringLiteral("SELECT record_id, col FROM sync_outbox ORDER BY id"), {},
                       [&](const SQLiteDatabase::Row& row) {
                           queued.append(*row.text(0));
                           EXPECT_EQ(row.text(1), received.kind == "item" ? "role" : "name");
                           return 0;
                       });
        EXPECT_EQ(queued, c.queued) << c.name;
    }
}
