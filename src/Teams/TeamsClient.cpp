#include "Teams/TeamsClient.h"

#include "Platform/Keychain/KeychainStoring.h"
#include "Teams/DeviceKey.h"
#include "Teams/TeamsHost.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <variant>

namespace vantel {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Reception {
    CURL* handle = nullptr;
    std::int64_t limit = 0;
    bool headChecked = false;
    bool overLimit = false;
    QByteArray body;

    // The declared length is checked before any body byte is kept.
    bool checkHead() {
        if (headChecked) return true;
        headChecked = true;
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > limit) overLimit = true;
        return !overLimit;
    }
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto* reception = static_cast<Reception*>(context);
    const std::size_t bytes = size * count;
    if (!reception->checkHead()) return CURL_WRITEFUNC_ERROR;
    if (reception->body.size() + static_cast<std::int64_t>(bytes) > reception->limit) {
        reception->overLimit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reception->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// Resolving, connecting, timing out and a dropped connection are this computer being
// offline; TLS and everything else is the server's problem.
TeamsError transportError(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return TeamsError::offline;
    default:
        return TeamsError::server;
    }
}

TeamsError statusError(long status, const TeamsClient::Request& request) {
    switch (status) {
    case 401:
        return request.codeErrors ? TeamsError::wrongCode : TeamsError::signedOut;
    case 403:
    case 404:
        return TeamsError::notAllowed;
    case 409:
        return request.conflict;
    case 413:
        return TeamsError::teamFull;
    case 429:
        return TeamsError::tooManyCodes;
    default:
        return TeamsError::server;
    }
}

struct CurlHeaders {
    curl_slist* list = nullptr;
    void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
    ~CurlHeaders() { curl_slist_free_all(list); }
};

}  // namespace

TeamsClient::TeamsClient(Configuration configuration) : configuration_(std::move(configuration)) {}

bool TeamsClient::isValidPath(const QString& path) {
    static const QRegularExpression pattern(QStringLiteral("^(/[A-Za-z0-9_-]{1,128})+$"));
    return pattern.match(path).hasMatch();
}

std::optional<TeamsSession> TeamsClient::session() const {
    try {
        const auto bytes = configuration_.keychain->read(TeamsKeychainItems::session());
        if (!bytes) return std::nullopt;
        return decodeSession(*bytes);
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray TeamsClient::sendNow(const Request& request) const {
    if (configuration_.isOffline && configuration_.isOffline()) throw TeamsFailure(TeamsError::offline);
    if (!isValidPath(request.path)) throw TeamsFailure(TeamsError::server);
    if (!TeamsHost::isAllowedBase(configuration_.base)) throw TeamsFailure(TeamsError::server);

    QUrl url = configuration_.base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    url.setPath(basePath + request.path);
    if (request.query)
        url.setQuery(QString::fromLatin1(*request.query), QUrl::StrictMode);
    else
        url.setQuery(QString());
    if (!url.isValid()) throw TeamsFailure(TeamsError::server);

    CurlHeaders headers;
    headers.add("Expect:");
    const bool withBody = request.body && request.method != "GET";
    headers.add(withBody ? QByteArray("Content-Type: application/json") : QByteArray("Content-Type:"));
    if (request.authorized) {
        const auto current = session();
        if (!current) throw TeamsFailure(TeamsError::signedOut);
        headers.add("Authorization: Bearer " + current->token.toUtf8());
        if (configuration_.appVersion)
            headers.add("Vantel-Version: " + configuration_.appVersion->description().toUtf8());
    }

    initialiseCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) throw TeamsFailure(TeamsError::server);
    CURL* curl = handle.get();
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    const long idle = static_cast<long>(configuration_.idleTimeout.count());
    const QByteArray caFile = configuration_.caFile ? configuration_.caFile->toUtf8() : QByteArray();
    Reception reception;
    reception.handle = curl;
    reception.limit = configuration_.replyLimit;

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    if (withBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (configuration_.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, idle);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);

    const CURLcode result = curl_easy_perform(curl);
    if (reception.overLimit) throw TeamsFailure(TeamsError::server);
    // A reply with no body calls no write callback; its declared length is checked here.
    if (result == CURLE_OK && !reception.checkHead()) throw TeamsFailure(TeamsError::server);
    if (result != CURLE_OK) throw TeamsFailure(transportError(result));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) return reception.body;
    if (status == 401 && !request.codeErrors) {
        try {
            configuration_.keychain->remove(TeamsKeychainItems::session());
        } catch (...) {
            // The request fails as signed out either way.
        }
    }
    throw TeamsFailure(statusError(status, request));
}

QCoro::Task<QByteArray> TeamsClient::send(Request request) const {
    const TeamsClient copy = *this;
    // The worker hands back the body or the error; exceptions do not cross QFuture.
    using Outcome = std::variant<QByteArray, TeamsError>;
    QFuture<Outcome> running = QtConcurrent::run([copy, request = std::move(request)]() -> Outcome {
        try {
            return copy.sendNow(request);
        } catch (const TeamsFailure& failure) {
            return failure.error();
        } catch (...) {
            return TeamsError::server;
        }
    });
    const Outcome outcome = co_await running;
    if (const auto* error = std::get_if<TeamsError>(&outcome)) throw TeamsFailure(*error);
    co_return std::get<QByteArray>(outcome);
}

}  // namespace vantel
