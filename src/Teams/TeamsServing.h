// The team server's operations, as the teams model and the shared-tracker sync see them.
// TeamsClient is the implementation; a demo or test stands in through this interface.
// Every operation throws TeamsFailure except signOut, which never fails.
#pragma once

#include "Teams/TeamsRecords.h"

#include <QCoroTask>

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vantel {

class TeamsServing {
public:
    virtual ~TeamsServing() = default;

    virtual std::optional<TeamsSession> session() const = 0;

    virtual QCoro::Task<void> requestCode(QString email) const = 0;
    // Stores the session in the keychain; a failure to store it passes through unchanged.
    virtual QCoro::Task<TeamsSession> signIn(QString email, QString code, QString publicKey) const = 0;
    virtual QCoro::Task<void> signOut() const = 0;
    virtual QCoro::Task<void> signOutEverywhere() const = 0;
    virtual QCoro::Task<void> deleteAccount() const = 0;

    virtual QCoro::Task<std::vector<RemoteTeam>> teams() const = 0;
    virtual QCoro::Task<QString> createTeam(QString nameSealed, QString wrapped) const = 0;
    virtual QCoro::Task<void> deleteTeam(QString teamID) const = 0;
    virtual QCoro::Task<void> invite(QString email, QString teamID, std::optional<QString> sealed) const = 0;
    virtual QCoro::Task<std::vector<RemoteInvite>> invites() const = 0;
    virtual QCoro::Task<void> accept(QString inviteID) const = 0;
    virtual QCoro::Task<void> putProof(QString teamID, QString proof) const = 0;
    virtual QCoro::Task<void> putOwnRecord(QString teamID, QString sealed) const = 0;
    virtual QCoro::Task<void> setDomain(QString teamID, std::optional<QString> domain) const = 0;
    virtual QCoro::Task<std::vector<RemoteMember>> members(QString teamID) const = 0;
    virtual QCoro::Task<std::vector<RemoteEvent>> activity(QString teamID) const = 0;
    virtual QCoro::Task<void> remove(QString accountID, QString teamID) const = 0;
    virtual QCoro::Task<void> setRole(QString accountID, QString teamID, QString role) const = 0;

    virtual QCoro::Task<std::vector<RemoteDevice>> keylessDevices(
        QString teamID, std::optional<std::int64_t> generation) const = 0;
    virtual QCoro::Task<std::vector<std::int64_t>> push(QString teamID, std::vector<SealedChange> changes,
                                                        QString batchKey) const = 0;
    virtual QCoro::Task<ChangePage> pull(QString teamID, std::int64_t after) const = 0;
    // `wraps`: device id to the new key wrapped for it.
    virtual QCoro::Task<void> rotate(QString teamID, std::int64_t generation, QString nameSealed,
                                     QString previous, std::map<QString, QString> wraps) const = 0;
    virtual QCoro::Task<void> putKey(QString teamID, QString deviceID, std::int64_t generation,
                                     QString wrapped) const = 0;
    virtual QCoro::Task<void> approve(QString teamID, QString deviceID, std::int64_t generation,
                                      QString sealed) const = 0;
};

}  // namespace vantel
