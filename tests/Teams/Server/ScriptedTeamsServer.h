// A team server held in memory for the teams model's tests: it answers from what the test
// put into it, records every call in order, and fails an operation on request. Its
// coroutines finish without suspending, so a model operation completes within its call.
#pragma once

#include "Teams/TeamsError.h"
#include "Teams/TeamsServing.h"

#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace vantel::test {

class ScriptedTeamsServer final : public TeamsServing {
public:
    struct Rotation {
        QString team;
        std::int64_t generation = 0;
        QString nameSealed;
        QString previous;
        std::map<QString, QString> wraps;
    };
    struct PostedKey {
        QString team;
        QString device;
        std::int64_t generation = 0;
        QString wrapped;
    };

    std::optional<TeamsSession> signedIn;
    std::vector<RemoteTeam> teamList;
    std::vector<RemoteInvite> inviteList;
    std::map<QString, std::vector<RemoteMember>> memberLists;
    std::map<QString, std::vector<RemoteEvent>> events;
    std::map<QString, std::vector<RemoteDevice>> keyless;  // by team, whatever generation is asked
    std::map<QString, TeamsError> failures;                // operation name -> error
    std::vector<ChangePage> pages;                         // pulled in order; then empty pages
    std::function<void()> whilePulling;                    // runs inside each pull

    mutable QStringList calls;  // "name team…" in order
    mutable std::vector<Rotation> rotations;
    mutable std::vector<PostedKey> postedKeys;
    mutable std::vector<PostedKey> approvals;
    mutable std::map<QString, QString> proofs;  // team -> proof
    mutable QStringList sentCodes;              // digits given to signIn

    RemoteTeam* team(const QString& id);

    std::optional<TeamsSession> session() const override { return signedIn; }
    QCoro::Task<void> requestCode(QString email) const override;
    QCoro::Task<TeamsSession> signIn(QString email, QString code, QString publicKey) const override;
    QCoro::Task<void> signOut() const override;
    QCoro::Task<void> signOutEverywhere() const override;
    QCoro::Task<void> deleteAccount() const override;
    QCoro::Task<std::vector<RemoteTeam>> teams() const override;
    QCoro::Task<QString> createTeam(QString nameSealed, QString wrapped) const override;
    QCoro::Task<void> deleteTeam(QString teamID) const override;
    QCoro::Task<void> invite(QString email, QString teamID, std::optional<QString> sealed) const override;
    QCoro::Task<std::vector<RemoteInvite>> invites() const override;
    QCoro::Task<void> accept(QString inviteID) const override;
    QCoro::Task<void> putProof(QString teamID, QString proof) const override;
    QCoro::Task<void> putOwnRecord(QString teamID, QString sealed) const override;
    QCoro::Task<void> setDomain(QString teamID, std::optional<QString> domain) const override;
    QCoro::Task<std::vector<RemoteMember>> members(QString teamID) const override;
    QCoro::Task<std::vector<RemoteEvent>> activity(QString teamID) const override;
    QCoro::Task<void> remove(QString accountID, QString teamID) const override;
    QCoro::Task<void> setRole(QString accountID, QString teamID, QString role) const override;
    QCoro::Task<std::vector<RemoteDevice>> keylessDevices(
        QString teamID, std::optional<std::int64_t> generation) const override;
    QCoro::Task<std::vector<std::int64_t>> push(QString teamID, std::vector<SealedChange> changes,
                                                QString batchKey) const override;
    QCoro::Task<ChangePage> pull(QString teamID, std::int64_t after) const override;
    QCoro::Task<void> rotate(QString teamID, std::int64_t generation, QString nameSealed, QString previous,
                             std::map<QString, QString> wraps) const override;
    QCoro::Task<void> putKey(QString teamID, QString deviceID, std::int64_t generation,
                             QString wrapped) const override;
    QCoro::Task<void> approve(QString teamID, QString deviceID, std::int64_t generation,
                              QString sealed) const override;

    // Calls whose name is `name`.
    int count(const QString& name) const;

private:
    void call(const QString& name, const QString& detail = {}) const;
    ScriptedTeamsServer& self() const { return const_cast<ScriptedTeamsServer&>(*this); }
};

}  // namespace vantel::test
