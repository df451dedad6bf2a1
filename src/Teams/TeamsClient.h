// The team server client: one JSON request and reply per operation, through `send`, which
// checks the offline preference, the path and the base URL, adds the bearer token of the
// session in the keychain and the version header, caps time (an idle time-out) and reply
// size (declared and streamed), and turns every failure into one TeamsError. Requests run
// through libcurl on a worker thread, never the GUI thread.
#pragma once

#include "Teams/TeamsError.h"
#include "Teams/TeamsRecords.h"
#include "Updates/SemanticVersion.h"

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

class TeamsClient {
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
        QByteArray method;  // GET, POST, PUT or DELETE
        QString path;       // "/segment/segment…"
        std::optional<QByteArray> body;  // JSON; never sent with GET
        std::optional<QByteArray> query;  // already percent-encoded
        bool authorized = true;
        bool codeErrors = false;  // the sign-in requests: 401 is a wrong code
        TeamsError conflict = TeamsError::server;
    };

    explicit TeamsClient(Configuration configuration);

    // The stored session; a failed read or undecodable content counts as none.
    std::optional<TeamsSession> session() const;

    // The reply body of a successful request; throws TeamsFailure.
    QCoro::Task<QByteArray> send(Request request) const;
    // The same on the calling thread, which must not be the GUI thread.
    QByteArray sendNow(const Request& request) const;

    static bool isValidPath(const QString& path);

private:
    Configuration configuration_;
};

}  // namespace vantel
