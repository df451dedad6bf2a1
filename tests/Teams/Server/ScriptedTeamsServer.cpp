/*
 * Plays the team server from public containers that a test fills and reads back. An operation logs
 * itself, may throw the failure set for its name, and then answers from those containers or
 * changes them. The interface is const, so changes go through mutable fields or through self(),
 * which casts const away; an instance must therefore not be declared const. Several operations,
 * such as deleteTeam, accept and setRole, do no more than log, so a test that wants their effect
 * edits the containers itself.
 */
#include "ScriptedTeamsServer.h"

#include "Teams/TeamsError.h"

namespace vantel::test {

// Logs before it looks for a failure, so a failed operation still counts. Failures go by name
// alone, whatever the detail, and stay until the test removes them. State changes placed after
// this call are skipped when it throws. The name "accept" with the detail "i-1" gives the entry
// "accept i-1".
void ScriptedTeamsServer::call(const QString& name, const QString& detail) const {
    calls.append(detail.isEmpty() ? name : name + QLatin1Char(' ') + detail);
    const auto failing = failures.find(name);
    if (failing != failures.end()) throw TeamsFailure(failing->second);
}

int ScriptedTeamsServer::count(const QString& name) const {
    int n = 0;
    // The space after the name keeps longer names out: "signOut" does not match
    // "signOutEverywhere", nor "invite" the entry "invites".
    for (const QString& entry : calls)
        if (entry == name || entry.startsWith(name + QLatin1Char(' '))) ++n;
    return n;
}

// The pointer leads into teamList, so adding or removing teams can leave it dangling; use it at
// once. An unknown id gives null, and of two teams with the same id the first is found.
RemoteTeam* ScriptedTeamsServer::team(const QString& id) {
    for (RemoteTeam& t : teamList)
        if (t.id == id) return &t;
    return nullptr;
}

QCoro::Task<void> ScriptedTeamsServer::requestCode(QString email) const {
    call(QStringLiteral("requestCode"), email);
    co_return;
}

QCoro::Task<TeamsSession> ScriptedTeamsServer::signIn(QString email, QString code, QString) const {
    // Kept before call() can throw, so a refused sign-in still shows which code was sent.
    sentCodes.append(code);
    call(QStringLiteral("signIn"), email);
    self().signedIn =
        TeamsSession{QStringLiteral("token"), QStringLiteral("acc-me"), QStringLiteral("dev-me"), email};
    co_return *signedIn;
}

QCoro::Task<void> ScriptedTeamsServer::signOut() const {
    // Bypasses call(), so an entry for "signOut" in failures has no effect and the session is
    // cleared regardless.
    calls.append(QStringLiteral("signOut"));
    self().signedIn.reset();
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::signOutEverywhere() const {
    // Here a set failure throws first and leaves signedIn in place.
    call(QStringLiteral("signOutEverywhere"));
    self().signedIn.reset();
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::deleteAccount() const {
    call(QStringLiteral("deleteAccount"));
    self().signedIn.reset();
    co_return;
}

QCoro::Task<std::vector<RemoteTeam>> ScriptedTeamsServer::teams() const {
    call(QStringLiteral("teams"));
    co_return teamList;
}

QCoro::Task<QString> ScriptedTeamsServer::createTeam(QString nameSealed, QString wrapped) const {
    call(QStringLiteral("createTeam"));
    // The id is fixed, so tests can name the new team in advance.
    const QString id = QStringLiteral("t-new");
    RemoteTeam made;
    made.id = id;
    made.nameSealed = nameSealed;
    made.role = QStringLiteral("owner");
    made.generation = 1;
    // The creator's wrap is filed under generation 1, matching the generation set above.
    made.wraps = {{1, wrapped}};
    self().teamList.push_back(made);
    co_return id;
}

QCoro::Task<void> ScriptedTeamsServer::deleteTeam(QString teamID) const {
    call(QStringLiteral("deleteTeam"), teamID);
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::invite(QString email, QString teamID, std::optional<QString>) const {
    call(QStringLiteral("invite"), email + QLatin1Char(' ') + teamID);
    co_return;
}

QCoro::Task<std::vector<RemoteInvite>> ScriptedTeamsServer::invites() const {
    call(QStringLiteral("invites"));
    co_return inviteList;
}

QCoro::Task<void> ScriptedTeamsServer::accept(QString inviteID) const {
    call(QStringLiteral("accept"), inviteID);
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::putProof(QString teamID, QString proof) const {
    call(QStringLiteral("putProof"), teamID);
    proofs[teamID] = proof;
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::putOwnRecord(QString teamID, QString sealed) const {
    call(QStringLiteral("putOwnRecord"), teamID);
    // An unknown team changes nothing, yet the call is logged and succeeds.
    if (RemoteTeam* t = self().team(teamID)) t->invite = sealed;
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::setDomain(QString teamID, std::optional<QString> domain) const {
    // A cleared domain is logged as "(none)", which tells it apart from an empty one.
    call(QStringLiteral("setDomain"), teamID + QLatin1Char(' ') + domain.value_or(QStringLiteral("(none)")));
    if (RemoteTeam* t = self().team(teamID)) t->emailDomain = domain;
    co_return;
}

QCoro::Task<std::vector<RemoteMember>> ScriptedTeamsServer::members(QString teamID) const {
    call(QStringLiteral("members"), teamID);
    const auto found = memberLists.find(teamID);
    co_return found == memberLists.end() ? std::vector<RemoteMember>{} : found->second;
}

QCoro::Task<std::vector<RemoteEvent>> ScriptedTeamsServer::activity(QString teamID) const {
    call(QStringLiteral("activity"), teamID);
    const auto found = events.find(teamID);
    co_return found == events.end() ? std::vector<RemoteEvent>{} : found->second;
}

QCoro::Task<void> ScriptedTeamsServer::remove(QString accountID, QString teamID) const {
    call(QStringLiteral("remove"), accountID + QLatin1Char(' ') + teamID);
    // Indexing creates an empty list for an unknown team, so the erase below has something to work
    // on.
    auto& list = self().memberLists[teamID];
    std::erase_if(list, [&](const RemoteMember& m) { return m.accountId == accountID; });
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::setRole(QString accountID, QString teamID, QString role) const {
    call(QStringLiteral("setRole"), accountID + QLatin1Char(' ') + teamID + QLatin1Char(' ') + role);
    co_return;
}

QCoro::Task<std::vector<RemoteDevice>> ScriptedTeamsServer::keylessDevices(
    QString teamID, std::optional<std::int64_t> generation) const {
    // The generation is logged when given: "keylessDevices t-1 3", otherwise "keylessDevices t-1".
    call(QStringLiteral("keylessDevices"),
         teamID + (generation ? QLatin1Char(' ') + QString::number(*generation) : QString()));
    const auto found = keyless.find(teamID);
    co_return found == keyless.end() ? std::vector<RemoteDevice>{} : found->second;
}

QCoro::Task<std::vector<std::int64_t>> ScriptedTeamsServer::push(QString, std::vector<SealedChange>,
                                                                 QString) const {
    call(QStringLiteral("push"));
    co_return {};
}

QCoro::Task<ChangePage> ScriptedTeamsServer::pull(QString, std::int64_t) const {
    call(QStringLiteral("pull"));
    // Runs before the page is chosen, so the hook can still change what this pull returns.
    if (whilePulling) whilePulling();
    if (pages.empty()) co_return ChangePage{};
    // Copied before the erase, which destroys the front element.
    ChangePage page = pages.front();
    self().pages.erase(self().pages.begin());
    co_return page;
}

QCoro::Task<void> ScriptedTeamsServer::rotate(QString teamID, std::int64_t generation, QString nameSealed,
                                              QString previous, std::map<QString, QString> wraps) const {
    call(QStringLiteral("rotate"), teamID);
    // Recorded before the team lookup, so a rotation for an unknown team is still visible to the
    // test.
    rotations.push_back({teamID, generation, nameSealed, previous, wraps});
    if (RemoteTeam* t = self().team(teamID)) {
        t->generation = generation;
        t->nameSealed = nameSealed;
        t->links.push_back({generation, previous});
        // The signed-in device gets a wrap for the new generation if the caller supplied one;
        // otherwise the team moves on without it. Checking count first keeps the index below from
        // inserting an empty wrap.
        if (signedIn && wraps.count(signedIn->deviceID))
            t->wraps.push_back({generation, wraps[signedIn->deviceID]});
    }
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::putKey(QString teamID, QString deviceID, std::int64_t generation,
                                              QString wrapped) const {
    call(QStringLiteral("putKey"), teamID + QLatin1Char(' ') + deviceID);
    // The keyless list is not touched, so the device stays listed there until the test removes it.
    postedKeys.push_back({teamID, deviceID, generation, wrapped});
    co_return;
}

QCoro::Task<void> ScriptedTeamsServer::approve(QString teamID, QString deviceID, std::int64_t generation,
                                               QString sealed) const {
    call(QStringLiteral("approve"), teamID + QLatin1Char(' ') + deviceID);
    // Approvals reuse PostedKey, so the sealed approval sits in its wrapped field.
    approvals.push_back({teamID, deviceID, generation, sealed});
    co_return;
}

}  // namespace vantel::test
