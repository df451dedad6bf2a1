// The team server client: one JSON request and reply per operation, through `send`, which
// checks the offline preference, the path and the base URL, adds the bearer token of the
// session in the keychain and the version header, caps time (an idle time-out) and reply
// size (declared and streamed), and turns every failure into one TeamsError. Requests run
// through libcurl on a worker thread, never the GUI thread.
#pragma once

#include "Support/SemanticVersion.h"
#include "Teams/TeamsError.h"
#include "Teams/TeamsRecords.h"
#include "Teams/TeamsServing.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class KeychainStoring;

class TeamsClient final : public TeamsServing {
public:
    static constexpr std::int64_t defaultReplyLimit = 50'331'648;

    struct Configuration {
        QUrl base;
        std::shared_ptr<KeychainStoring> keychain;
        std::optional<SemanticVersion> appVersion;
        std::int64_t replyLimit = defaultReplyLimit;
        std::function<bool()> isOffline;  // callable from any thread
        std::chrono::seconds idleTimeout{15};
        std::optional<QString> caFile;  // tests: trust this certificate instead of the system's
    };

    struct Request {
        QByteArray method;                // GET, POST, PUT or DELETE
        QString path;                     // "/segment/segment…"
        std::optional<QByteArray> body;   // JSON; never sent with GET
        std::optional<QByteArray> query;  // already percent-encoded
        bool authorized = true;
        bool codeErrors = false;  // the sign-in requests: 401 is a wrong code
        TeamsError conflict = TeamsError::server;
    };

    explicit TeamsClient(Configuration configuration);

    // The stored session; a failed read or undecodable content counts as none.
    std::optional<TeamsSession> session() const override;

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

    // The reply body of a successful request; throws TeamsFailure.
    QCoro::Task<QByteArray> send(Request request) const;
    // The same on the calling thread, which must not be the GUI thread.
    QByteArray sendNow(const Request& request) const;

    static bool isValidPath(const QString& path);
    // The bearer token must not travel in the clear: https anywhere, http only to this
    // computer (127.0.0.1, ::1, localhost); no user, query or fragment in the base.
    static bool isAllowedBase(const QUrl& base);
    // The server this client sends to.
    const QUrl& base() const { return configuration_.base; }

private:
    Configuration configuration_;
};

}  // namespace vantel
