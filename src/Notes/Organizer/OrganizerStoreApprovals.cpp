// Stage approvals: the approvers of custom stages, requests and decisions on items, the
// waiting list, and the guard that keeps teammates' changes within the same rules. A
// request that moves at once and an approval move the item in the same write that
// records them, so a failure never leaves an item moved with its request still open.
#include "Notes/Organizer/OrganizerStore.h"

#include "Notes/Organizer/ApprovalDecision.h"
#include "Notes/Organizer/ApprovalNote.h"
#include "Support/StrictJson.h"
#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

// The prefix is seven characters long, and waitingForMe spells that out in its SQL as
// substr(pending_stage, 8), since SQLite counts from 1. Changing the prefix means changing that
// query too.
const QString customStagePrefix = QStringLiteral("custom:");
// These five columns describe one decision and are cleared or withheld together in checkApprovals.
// requestStage and decide name the same five in their own SQL, so a column added here has to be
// added there as well.
const QStringList decisionColumns{"decision", "decided_by", "decided_at", "decision_note", "decision_stage"};

// A JSON array of strings; anything else throws JsonError.
QStringList decodeApprovers(const QString& text) {
    const nlohmann::json array = parseJson(text.toUtf8());
    if (!array.is_array()) throw JsonError("approvers: expected a JSON array");
    QStringList ids;
    for (const nlohmann::json& id : array) ids.append(requireString(id));
    return ids;
}

// True when the change carries the column with a value; an absent column and an explicit null both
// give false.
bool approvalHoldsText(const SyncOp::Values& values, const QString& column) {
    const auto found = values.find(column);
    return found != values.end() && found->second.has_value();
}

// Folds an absent column and an explicit null into nullopt, so callers that must tell the two
// apart check contains first.
std::optional<QString> valueOf(const SyncOp::Values& values, const QString& column) {
    const auto found = values.find(column);
    return found == values.end() ? std::nullopt : found->second;
}

}  // namespace

// An empty result means the stage is unguarded, which is how callers read it. Stages without the
// custom prefix, and stages with no stored list, come back empty. Given roles, approvers who are
// no longer members are dropped: stored ["a","b"] with only b still a member gives [b], and with
// neither left the stage counts as unguarded. Stored text that is not an array of strings throws
// JsonError.
QStringList OrganizerStore::approversLocked(const std::optional<QString>& stage,
                                            const std::optional<TeamRoles>& roles) {
    if (!stage || !stage->startsWith(customStagePrefix)) return {};
    const auto stored = firstText(QStringLiteral("SELECT approvers FROM custom_stages WHERE id = ?"),
                                  {stage->mid(customStagePrefix.size())});
    if (!stored) return {};
    QStringList ids = decodeApprovers(*stored);
    if (roles) ids.removeIf([&](const QString& id) { return !roles->members.contains(id); });
    return ids;
}

QStringList OrganizerStore::approvers(const QUuid& stage, const std::optional<TeamRoles>& roles) {
    return wrap([&] { return approversLocked(customStagePrefix + uuidString(stage), roles); });
}

void OrganizerStore::setApprovers(const QUuid& stage, const std::optional<QStringList>& approvers) {
    QStringList ids = approvers.value_or(QStringList());
    // std::unique removes only neighbouring repeats, so the sort must come first: b, a, b becomes
    // a, b, b and then a, b.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    SQLValue stored;
    // An empty or absent list leaves the default SQLValue in place instead of writing the text
    // "[]".
    if (!ids.isEmpty()) {
        nlohmann::json array = nlohmann::json::array();
        for (const QString& id : ids) array.push_back(jsonText(id));
        stored = QString::fromUtf8(compactJson(array));
    }
    const QString id = uuidString(stage);
    write([&] {
        // A count other than 1 means the stage is missing or built in, and the throw comes before
        // any request is touched.
        if (db_->run(
                QStringLiteral("UPDATE custom_stages SET approvers = ? WHERE id = ? AND builtin IS NULL"),
                {stored, id}) != 1)
            throw OrganizerError(OrganizerError::Case::notFound);
        // Without approvers nobody could pass the check in decide, so requests open on this stage
        // would wait forever. They are withdrawn, and the items stay in the stage they are in.
        if (ids.isEmpty())
            db_->run(QStringLiteral("UPDATE applications SET pending_stage = NULL, pending_by = NULL WHERE "
                                    "pending_stage = ?"),
                     {customStagePrefix + id});
    });
}

// Moves the item at once when the stage is unguarded or the caller is one of its approvers, and
// otherwise records a request. With approvers [ann], ann gets moved and bob gets requested.
StageMove OrganizerStore::requestStage(const QUuid& item, const StageRef& stage, const QString& me,
                                       const std::optional<TeamRoles>& roles) {
    const QString id = uuidString(item);
    return write([&] {
        const QStringList list = approversLocked(stage.raw(), roles);
        if (!list.isEmpty() && !list.contains(me)) {
            // The item keeps its current stage while it waits. There is one pending slot per item,
            // so a new request replaces an older one, and the previous decision is wiped so that
            // it isn't taken for an answer to this request.
            if (db_->run(
                    QStringLiteral("UPDATE applications SET pending_stage = ?, pending_by = ?, decision = "
                                   "NULL, decided_by = NULL, decided_at = NULL, decision_note = NULL, "
                                   "decision_stage = NULL WHERE id = ?"),
                    {stage.raw(), me, id}) != 1)
                throw OrganizerError(OrganizerError::Case::notFound);
            return StageMove::requested;
        }
        // Throws notFound for a missing item or a stage that doesn't belong to its tracker, so the
        // update after it needs no row count check.
        moveItemToStageLocked(id, stage, nowMilliseconds());
        // A direct move also withdraws a request still open for another stage; otherwise a later
        // approval would move the item again.
        db_->run(
            QStringLiteral("UPDATE applications SET pending_stage = NULL, pending_by = NULL WHERE id = ?"),
            {id});
        return StageMove::moved;
    });
}

void OrganizerStore::decide(const QUuid& item, bool approve, const std::optional<QString>& note,
                            const QString& me, const std::optional<TeamRoles>& roles) {
    const QString id = uuidString(item);
    // A note is kept only when the item is sent back; one passed with an approval is discarded.
    const std::optional<QString> cleaned = approve ? std::nullopt : cleanedDecisionNote(note);
    write([&] {
        const auto pending =
            firstText(QStringLiteral("SELECT pending_stage FROM applications WHERE id = ?"), {id});
        const std::optional<StageRef> stage = pending ? StageRef::fromRaw(*pending) : std::nullopt;
        // The same notFound covers no open request, a stage that can't be parsed and a caller who
        // is not an approver. The list is read afresh here, so someone removed since the request
        // was made can no longer decide it.
        if (!stage || !approversLocked(pending, roles).contains(me))
            throw OrganizerError(OrganizerError::Case::notFound);
        // One timestamp serves both the move and decided_at, so the two records agree.
        const std::int64_t now = nowMilliseconds();
        if (approve) moveItemToStageLocked(id, *stage, now);
        // Clearing pending_stage would lose which stage was decided on, so it is copied to
        // decision_stage, where checkApprovals looks up whose approval counts.
        db_->run(QStringLiteral(
                     "UPDATE applications SET pending_stage = NULL, pending_by = NULL, decision = ?, "
                     "decided_by = ?, decided_at = ?, decision_note = ?, decision_stage = ? WHERE id = ?"),
                 {rawValue(approve ? ApprovalDecision::approved : ApprovalDecision::sentBack), me, now,
                  SQLValue(cleaned), *pending, id});
    });
}

std::vector<ApprovalRequest> OrganizerStore::waitingForMe(const QString& me,
                                                          const std::optional<TeamRoles>& roles) {
    // The substr lookup turns 'custom:42' into '42' for the key match, and the second join
    // condition rejects text with the same tail but another prefix. The inner join leaves out
    // requests whose stage row is gone. Archived items are skipped, and the oldest items come
    // first.
    return wrap([&] {
        struct Row {
            std::optional<QString> item, tracker, company, role, stage, requester, stageName;
        };
        // Each waiting item finds its stage by the stage's key, instead of SQLite indexing
        // every item's pending stage afresh on each call.
        const std::vector<Row> rows = db_->query(
            QStringLiteral(
                "SELECT a.id, a.tracker_id, a.company_name, a.role, a.pending_stage, a.pending_by, "
                "s.name FROM applications a JOIN custom_stages s ON s.id = substr(a.pending_stage, 8) "
                "AND 'custom:' || s.id = a.pending_stage WHERE a.archived_at IS NULL AND a.pending_stage "
                "IS NOT NULL ORDER BY a.created_at, a.id"),
            {}, [](const SQLiteDatabase::Row& row) {
                return Row{row.text(0), row.text(1), row.text(2), row.text(3),
                           row.text(4), row.text(5), row.text(6)};
            });
        std::vector<ApprovalRequest> requests;
        for (const Row& row : rows) {
            const auto item = parseUUID(row.item.value_or(QString()));
            const auto tracker = parseUUID(row.tracker.value_or(QString()));
            const auto stage = StageRef::fromRaw(row.stage.value_or(QString()));
            // A row with a malformed id or stage is left out, so it can't hide the other requests.
            if (!item || !tracker || !stage) continue;
            // Approvers are stored as JSON and the current members arrive in roles, so this filter
            // runs here and not in the query.
            if (!approversLocked(row.stage, roles).contains(me)) continue;
            requests.push_back({*item, *tracker, row.company.value_or(QString()),
                                row.role.value_or(QString()), *stage, row.stageName.value_or(QString()),
                                row.requester});
        }
        return requests;
    });
}

// Edits values in place: a column the author may not change is removed and the rest of the change
// stays. Kinds other than stage and item pass through untouched.
void OrganizerStore::checkApprovals(const SyncSchema::Table& table, const SyncOp& op, SyncOp::Values& values,
                                    const std::optional<TeamRoles>& roles, bool exists) {
    const std::optional<QString>& author = op.author;
    if (table.kind == QLatin1String("stage")) {
        const auto found = values.find(QStringLiteral("approvers"));
        if (found == values.end()) return;
        // Approver lists are accepted from owners alone; with no known author or no roles,
        // ownership can't be shown and the column is dropped.
        if (!author || !roles || !roles->owners.contains(*author)) {
            values.erase(found);
            return;
        }
        QStringList list;
        try {
            // A null value leaves the list empty, which means the approvers were cleared.
            if (found->second) list = decodeApprovers(*found->second);
        } catch (const JsonError&) {
            // Dropping unreadable text here keeps it out of the table, where approversLocked would
            // later throw on it.
            values.erase(found);
            return;
        }
        // Mirrors setApprovers: requests on a stage that loses its approvers are withdrawn.
        if (list.isEmpty())
            db_->run(QStringLiteral("UPDATE applications SET pending_stage = NULL, pending_by = NULL WHERE "
                                    "pending_stage = ?"),
                     {customStagePrefix + op.id});
        return;
    }
    if (table.kind != QLatin1String("item")) return;

    // Stage guard. A new item put straight into a guarded stage starts at the tracker's
    // first stage with a request instead, as a move there would.
    if (const auto stage = valueOf(values, QStringLiteral("stage"))) {
        if (exists) {
            const QStringList list = approversLocked(stage, roles);
            // A change without an author counts as coming from a non-approver. Only the stage is
            // withheld, so other edits in the same change still apply.
            if (!list.isEmpty() && (!author || !list.contains(*author)))
                values.erase(QStringLiteral("stage"));
        } else {
            const NewItemPlacement placement =
                placeNewItemLocked(op.parent.value_or(QString()), *stage, author, roles);
            // Say bob adds an item to custom:9, approved by ann, and the first stage is custom:1.
            // The item starts in custom:1 with pending_stage custom:9 and pending_by bob. Without
            // a pending stage the values stay as sent.
            if (placement.pendingStage) {
                values[QStringLiteral("stage")] = placement.stage;
                values[QStringLiteral("pending_stage")] = placement.pendingStage;
                values[QStringLiteral("pending_by")] = placement.pendingBy;
                // The nulls written here reach the decision guard below, which lets them through
                // because a null decision counts as clearing.
                for (const QString& column : decisionColumns) values[column] = std::nullopt;
            }
        }
    }

    // Decision guard.
    if (std::none_of(decisionColumns.begin(), decisionColumns.end(),
                     [&](const QString& column) { return values.contains(column); }))
        return;
    std::optional<QString> decisionStage =
        firstText(QStringLiteral("SELECT decision_stage FROM applications WHERE id = ?"), {op.id});
    // The stage named in the change wins over the stored one. Testing contains lets an explicit
    // null override too, which then yields no approvers.
    if (values.contains(QStringLiteral("decision_stage")))
        decisionStage = valueOf(values, QStringLiteral("decision_stage"));
    const auto decider = valueOf(values, QStringLiteral("decided_by"));
    const QStringList list = approversLocked(decisionStage, roles);
    // Clearing is open to non-approvers because requestStage wipes the old decision for whoever
    // makes the request.
    const bool clearsDecision =
        values.contains(QStringLiteral("decision")) && !approvalHoldsText(values, QStringLiteral("decision"));
    // A decision must be signed by its own author, who must be an approver of the decided stage. A
    // change carrying just decision_note has no decided_by, so it fails this test.
    if (clearsDecision || (author && decider == author && list.contains(*author))) return;
    // All five go together, so half a decision is never stored.
    for (const QString& column : decisionColumns) values.erase(column);
}

// Works out the placement without writing it; the caller stores the result. An unset pendingStage
// means the item may start in the stage asked for.
OrganizerStore::NewItemPlacement OrganizerStore::placeNewItemLocked(const QString& tracker,
                                                                    const QString& stage,
                                                                    const std::optional<QString>& me,
                                                                    const std::optional<TeamRoles>& roles) {
    const QStringList list = approversLocked(stage, roles);
    if (list.isEmpty() || (me && list.contains(*me))) return {stage, std::nullopt, std::nullopt};
    // The first stage is the custom one with the lowest sort_key, with ties going to the earlier
    // created_at. A tracker with none keeps the requested stage, as there is nowhere else to
    // start.
    const auto first =
        firstText(QStringLiteral("SELECT id FROM custom_stages WHERE tracker_id = ? AND builtin IS "
                                 "NULL ORDER BY sort_key, created_at LIMIT 1"),
                  {tracker});
    // Every item starts somewhere: the first stage itself is never withheld.
    if (!first || customStagePrefix + *first == stage) return {stage, std::nullopt, std::nullopt};
    return {customStagePrefix + *first, stage, me};
}

// The stage move of a tracker item by hand.
void OrganizerStore::moveItemToStageLocked(const QString& item, const StageRef& stage, std::int64_t now) {
    const auto tracker =
        firstText(QStringLiteral("SELECT tracker_id FROM applications WHERE id = ?"), {item});
    // Checked before the update, so an item can't land in another tracker's stage.
    if (!tracker || !stageBelongsLocked(stage, *tracker))
        throw OrganizerError(OrganizerError::Case::notFound);
    // Read before the update overwrites it, for the event below.
    const auto old = firstText(QStringLiteral("SELECT stage FROM applications WHERE id = ?"), {item});
    const QString text = stage.raw();
    if (db_->run(QStringLiteral(
                     "UPDATE applications SET stage = ?, stage_is_manual = 1, updated_at = ? WHERE id = ?"),
                 {text, now, item}) != 1)
        throw OrganizerError(OrganizerError::Case::notFound);
    // Choosing the current stage again still marks it as manual and refreshes updated_at, but adds
    // no event.
    if (old == text) return;
    db_->run(QStringLiteral(
                 "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, 'stage', "
                 "?, ?, ?)"),
             {newUUIDString(), item, SQLValue(old), text, now});
}

// A custom stage must be a row of this same tracker that isn't built in. Other stages have no row
// to match here and are accepted only for trackers of kind 'internships'.
bool OrganizerStore::stageBelongsLocked(const StageRef& stage, const QString& tracker) {
    if (const QUuid* custom = stage.customID())
        return db_->scalarInt(
                      QStringLiteral("SELECT COUNT(*) FROM custom_stages WHERE id = ? AND builtin IS NULL "
                                     "AND tracker_id = ?"),
                      {uuidString(*custom), tracker})
                   .value_or(0) == 1;
    return db_->scalarInt(
                  QStringLiteral("SELECT COUNT(*) FROM trackers WHERE id = ? AND kind = 'internships'"),
                  {tracker})
               .value_or(0) == 1;
}

}  // namespace vantel
