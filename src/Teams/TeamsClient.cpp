/*
 * Builds one HTTP request per team operation, runs it and decodes the reply where one is needed.
 * An operation fills a Request through authorised or signInRequest, send hands it to sendNow on a
 * worker thread, and the body comes back for decodedReply to read. The keychain is the shared
 * state: signIn stores the session there, sendNow reads its token for each authorised request, and
 * a sign-out or a 401 to such a request removes it. Status codes become TeamsError values, some of
 * them chosen by the request itself.
 */
#include "Teams/TeamsClient.h"

#include "Platform/Keychain/KeychainStoring.h"
#include "Support/StrictJson.h"
#include "Teams/DeviceKey.h"
#include "Transport/CurlTransfer.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <curl/curl.h>

#include <memory>
#include <variant>

namespace vantel {

namespace {

// What the write callback gathers during one transfer. It lives on the stack of sendNow and
// libcurl reaches it through a plain pointer, so it must stay in place until curl_easy_perform
// returns.
struct Reception {
    CURL* handle = nullptr;
    std::int64_t limit = 0;
    bool headChecked = false;
    bool overLimit = false;
    QByteArray body;

    // The declared length is checked before any body byte is kept.
    bool checkHead() {
        // Only the first call compares. Later calls return true even when overLimit is set, so
        // sendNow looks at overLimit before it calls this again.
        if (headChecked) return true;
        headChecked = true;
        // Stays -1 when the server declares no length, which passes here; receive then counts the
        // bytes as they come.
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
    // A total equal to the limit still passes. With a limit of 100 and 90 bytes kept, a chunk of
    // 10 is added, while one of 11 is dropped whole and stops the transfer.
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

// Reached only for statuses outside 200 to 299. 401 and 409 depend on the request: a 409 gives
// lastOwner for deleteAccount, outsideDomain for invite, and server where the operation named no
// conflict.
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

using nlohmann::json;

// The server's answer that the code's mail could not go out; any other 503 stays the
// server's problem.
bool mailNotSent(const QByteArray& reply) {
    // With exceptions switched off, text that is not JSON parses to a discarded value, which is
    // not an object and so counts as no match.
    const json value = json::parse(reply.constData(), reply.constData() + reply.size(), nullptr, false);
    if (!value.is_object()) return false;
    const auto error = value.find("error");
    return error != value.end() && error->is_string() && error->get<std::string>() == "mail not sent";
}

QByteArray body(const json& value) {
    return compactJson(value);
}

// Leaves authorized and codeErrors at their defaults, so the token is added and a 401 means signed
// out. conflict is the error that a 409 stands for.
TeamsClient::Request authorised(const char* method, const QString& path,
                                std::optional<QByteArray> content = std::nullopt,
                                TeamsError conflict = TeamsError::server) {
    TeamsClient::Request request;
    request.method = method;
    request.path = path;
    request.body = std::move(content);
    request.conflict = conflict;
    return request;
}

// The two sign-in requests: no session yet, and a 401 means a wrong code.
TeamsClient::Request signInRequest(const char* path, QByteArray content) {
    TeamsClient::Request request;
    request.method = "POST";
    request.path = QString::fromLatin1(path);
    request.body = std::move(content);
    request.authorized = false;
    request.codeErrors = true;
    return request;
}

// A reply that does not decode fails the operation as the server's problem.
template <typename Decode>
auto decodedReply(const QByteArray& reply, Decode decode) {
    // The three exception types end as one TeamsFailure, so callers of an operation need not know
    // the decoder's own errors. The return type is that of decode, be it a list, an id or a
    // session.
    try {
        return decode(reply);
    } catch (const TeamsDecodingError&) {
        throw TeamsFailure(TeamsError::server);
    } catch (const JsonError&) {
        throw TeamsFailure(TeamsError::server);
    } catch (const nlohmann::json::exception&) {
        throw TeamsFailure(TeamsError::server);
    }
}

void forgetSession(KeychainStoring& keychain) {
    try {
        keychain.remove(TeamsKeychainItems::session());
    } catch (...) {
        // Signing out never fails; a keychain that cannot delete is left as it is.
    }
}

// Joins the id in unescaped; isValidPath refuses the path later, in sendNow, when the id is empty
// or holds, say, a dot or a space.
QString teamPath(const QString& team, const char* rest = "") {
    return QStringLiteral("/teams/") + team + QString::fromLatin1(rest);
}

}  // namespace

TeamsClient::TeamsClient(Configuration configuration) : configuration_(std::move(configuration)) {}

bool TeamsClient::isValidPath(const QString& path) {
    // Each segment needs 1 to 128 characters, so "/teams/ab-1/keys" passes while "/teams//keys"
    // and "/teams/a.b" do not. Percent signs and question marks are refused too, so an id cannot
    // bring in escapes or a query.
    static const QRegularExpression pattern(QStringLiteral("^(/[A-Za-z0-9_-]{1,128})+$"));
    return pattern.match(path).hasMatch();
}

bool TeamsClient::isAllowedBase(const QUrl& base) {
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery() ||
        base.hasFragment())
        return false;
    const QString scheme = base.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    // QUrl returns an IPv6 host without its brackets, so ::1 is compared bare.
    const QString host = base.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host == QLatin1String("localhost");
}

// Reads the keychain at every call and keeps nothing in memory, so copies of the client that share
// a keychain see the same sign-in.
std::optional<TeamsSession> TeamsClient::session() const {
    try {
        const auto bytes = configuration_.keychain->read(TeamsKeychainItems::session());
        if (!bytes) return std::nullopt;
        return decodeSession(*bytes);
    } catch (...) {
        return std::nullopt;
    }
}

// Runs the request on the calling thread and blocks until it ends. The checks that need no network
// come first, so an offline preference, a bad path, a refused base or a missing session throws
// before anything is sent.
QByteArray TeamsClient::sendNow(const Request& request) const {
    if (configuration_.isOffline && configuration_.isOffline()) throw TeamsFailure(TeamsError::offline);
    if (!isValidPath(request.path)) throw TeamsFailure(TeamsError::server);
    if (!isAllowedBase(configuration_.base)) throw TeamsFailure(TeamsError::server);

    QUrl url = configuration_.base;
    // A base path of "/api/" loses its slash and, joined with "/teams", gives "/api/teams";
    // without the trimming the path would hold a double slash.
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    url.setPath(basePath + request.path);
    if (request.query)
        url.setQuery(QString::fromLatin1(*request.query), QUrl::StrictMode);
    else
        url.setQuery(QString());
    // A malformed query makes the strict parsing above mark the whole URL invalid, so it is caught
    // here.
    if (!url.isValid()) throw TeamsFailure(TeamsError::server);

    CurlTransfer::Headers headers;
    // A name without a value removes the header: libcurl would otherwise add Expect: 100-continue
    // to larger bodies and wait for the server's go-ahead.
    headers.add("Expect:");
    const bool withBody = request.body && request.method != "GET";
    // The bare name keeps libcurl from adding its form content type when the post fields are
    // empty.
    headers.add(withBody ? QByteArray("Content-Type: application/json") : QByteArray("Content-Type:"));
    if (request.authorized) {
        const auto current = session();
        if (!current) throw TeamsFailure(TeamsError::signedOut);
        headers.add("Authorization: Bearer " + current->token.toUtf8());
        if (configuration_.appVersion)
            headers.add("Vantel-Version: " + configuration_.appVersion->description().toUtf8());
    }

    // headers is declared before handle and therefore destroyed after it, which matters because
    // libcurl keeps only a pointer to the list.
    CurlTransfer::Handle handle = CurlTransfer::newHandle();
    if (!handle) throw TeamsFailure(TeamsError::server);
    CURL* curl = handle.get();
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    const long idle = static_cast<long>(configuration_.idleTimeout.count());
    const QByteArray caFile = configuration_.caFile ? configuration_.caFile->toUtf8() : QByteArray();
    Reception reception;
    reception.handle = curl;
    reception.limit = configuration_.replyLimit;

    CurlTransfer::configure(curl, address, configuration_.caFile ? &caFile : nullptr, idle, &receive,
                            &reception);
    // Sets only the method word. Whether a body goes out is decided by CURLOPT_POSTFIELDS, so a
    // GET leaves that option alone.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    if (withBody) {
        // libcurl does not copy these bytes, so request must stay alive until the transfer ends.
        // The explicit size keeps libcurl from measuring the text itself, up to the first zero
        // byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method != "GET") {
        // A POST, PUT or DELETE without content still goes out with an empty body and a length of
        // 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // A 302 is not followed; it ends as TeamsError::server below, so the request goes only to the
    // address that passed the checks above.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Plain http is allowed only to this computer; no proxy may see that traffic.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");

    const CURLcode result = curl_easy_perform(curl);
    // Looked at before result, because stopping in the callback also makes libcurl report a write
    // error.
    if (reception.overLimit) throw TeamsFailure(TeamsError::server);
    // A reply with no body calls no write callback; its declared length is checked here.
    if (result == CURLE_OK && !reception.checkHead()) throw TeamsFailure(TeamsError::server);
    if (result != CURLE_OK) throw TeamsFailure(transportError(result));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) return reception.body;
    // The server no longer accepts the token, so the stored session goes and the next authorised
    // request fails with signedOut before it reaches the network. For the sign-in requests a 401
    // is about the code, so the keychain is left alone.
    if (status == 401 && !request.codeErrors) forgetSession(*configuration_.keychain);
    // Only the sign-in requests look into the body of a 503; elsewhere it falls through to
    // statusError and gives server.
    if (status == 503 && request.codeErrors && mailNotSent(reception.body))
        throw TeamsFailure(TeamsError::mailNotSent);
    throw TeamsFailure(statusError(status, request));
}

QCoro::Task<QByteArray> TeamsClient::send(Request request) const {
    // The worker gets its own copy of the client and owns the request, so it does not depend on
    // this object lasting until the reply. The copies share one keychain through the shared_ptr.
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
    // The error value becomes an exception again here, so a TeamsFailure in sendNow reaches the
    // caller of send with the same error.
    if (const auto* error = std::get_if<TeamsError>(&outcome)) throw TeamsFailure(*error);
    co_return std::get<QByteArray>(outcome);
}

// The reply body is ignored; a status from 200 to 299 is enough. No session is needed, since
// signInRequest turns authorized off.
QCoro::Task<void> TeamsClient::requestCode(QString email) const {
    Request request = signInRequest("/teams/sign-in", body({{"email", jsonText(email)}}));
    co_await send(std::move(request));
}

QCoro::Task<TeamsSession> TeamsClient::signIn(QString email, QString code, QString publicKey) const {
    // Taken before the first co_await, so the steps after it do not reach through this object,
    // which may be gone by then. The sign-out operations and deleteAccount do the same.
    const auto keychain = configuration_.keychain;
    // The address goes out as typed; only the stored copy is normalised.
    Request request = signInRequest(
        "/teams/session",
        body({{"email", jsonText(email)}, {"code", jsonText(code)}, {"publicKey", jsonText(publicKey)}}));
    const QByteArray reply = co_await send(std::move(request));
    // The reply is decoded in full before anything is stored, so an answer with a missing field
    // leaves the keychain as it was.
    const TeamsSession session = decodedReply(reply, [&](const QByteArray& bytes) {
        const json value = parseJson(bytes);
        if (!value.is_object()) throw JsonError("expected an object");
        return TeamsSession{requireString(requireMember(value, "sessionToken")),
                            requireString(requireMember(value, "accountId")),
                            requireString(requireMember(value, "deviceId")), sessionEmail(email)};
    });
    keychain->write(encodeSession(session), TeamsKeychainItems::session());
    co_return session;
}

// The request goes first because it needs the stored token. Without a session sendNow throws
// signedOut, which is swallowed here like any server error.
QCoro::Task<void> TeamsClient::signOut() const {
    const auto keychain = configuration_.keychain;
    try {
        Request request = authorised("POST", "/teams/sign-out", body(json::object()));
        co_await send(std::move(request));
    } catch (...) {
        // Whatever the server says, this computer forgets the session.
    }
    forgetSession(*keychain);
}

// Unlike in signOut, a failure reaches the caller and skips forgetSession, so the session stays
// and the call can be repeated. The exception is a 401, for which sendNow has already removed it.
QCoro::Task<void> TeamsClient::signOutEverywhere() const {
    const auto keychain = configuration_.keychain;
    Request request = authorised("POST", "/teams/sign-out-all", body(json::object()));
    co_await send(std::move(request));
    forgetSession(*keychain);
}

// A 409 reaches the caller as lastOwner and leaves the session stored; only a successful delete
// goes on to forgetSession.
QCoro::Task<void> TeamsClient::deleteAccount() const {
    const auto keychain = configuration_.keychain;
    Request request = authorised("DELETE", "/teams/account", std::nullopt, TeamsError::lastOwner);
    co_await send(std::move(request));
    forgetSession(*keychain);
}

QCoro::Task<std::vector<RemoteTeam>> TeamsClient::teams() const {
    Request request = authorised("GET", "/teams");
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, decodeTeams);
}

// Both texts are sent as given, so sealing and wrapping are up to the caller. The id in the reply
// must be a string, or the operation fails with server even though the request itself went
// through.
QCoro::Task<QString> TeamsClient::createTeam(QString nameSealed, QString wrapped) const {
    Request request = authorised(
        "POST", "/teams", body({{"nameSealed", jsonText(nameSealed)}, {"wrapped", jsonText(wrapped)}}));
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, [](const QByteArray& bytes) {
        const json value = parseJson(bytes);
        if (!value.is_object()) throw JsonError("expected an object");
        return requireString(requireMember(value, "id"));
    });
}

QCoro::Task<void> TeamsClient::deleteTeam(QString teamID) const {
    Request request = authorised("DELETE", teamPath(teamID));
    co_await send(std::move(request));
}

QCoro::Task<void> TeamsClient::invite(QString email, QString teamID, std::optional<QString> sealed) const {
    json content{{"email", jsonText(email)}};
    // The field is left out when there is no sealed text; setDomain instead sends an explicit null
    // for a missing domain.
    if (sealed) content["sealed"] = jsonText(*sealed);
    Request request =
        authorised("POST", teamPath(teamID, "/invites"), body(content), TeamsError::outsideDomain);
    co_await send(std::move(request));
}

QCoro::Task<std::vector<RemoteInvite>> TeamsClient::invites() const {
    Request request = authorised("GET", "/invites");
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, decodeInvites);
}

QCoro::Task<void> TeamsClient::accept(QString inviteID) const {
    Request request = authorised("POST", "/invites/" + inviteID + "/accept", body(json::object()),
                                 TeamsError::outsideDomain);
    co_await send(std::move(request));
}

QCoro::Task<void> TeamsClient::putProof(QString teamID, QString proof) const {
    Request request =
        authorised("PUT", teamPath(teamID, "/invite-proof"), body({{"proof", jsonText(proof)}}));
    co_await send(std::move(request));
}

QCoro::Task<void> TeamsClient::putOwnRecord(QString teamID, QString sealed) const {
    Request request =
        authorised("PUT", teamPath(teamID, "/own-record"), body({{"sealed", jsonText(sealed)}}));
    co_await send(std::move(request));
}

QCoro::Task<void> TeamsClient::setDomain(QString teamID, std::optional<QString> domain) const {
    // Starts as null and is replaced when a domain is given, so the body names the field either
    // way.
    json content{{"domain", nullptr}};
    if (domain) content["domain"] = jsonText(*domain);
    Request request =
        authorised("PUT", teamPath(teamID, "/domain"), body(content), TeamsError::outsideDomain);
    co_await send(std::move(request));
}

QCoro::Task<std::vector<RemoteMember>> TeamsClient::members(QString teamID) const {
    Request request = authorised("GET", teamPath(teamID, "/members"));
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, decodeMembers);
}

QCoro::Task<std::vector<RemoteEvent>> TeamsClient::activity(QString teamID) const {
    Request request = authorised("GET", teamPath(teamID, "/activity"));
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, decodeEvents);
}

QCoro::Task<void> TeamsClient::remove(QString accountID, QString teamID) const {
    // For team "t1" and account "a1" this gives "/teams/t1/members/a1"; setRole adds "/role" to
    // the same path.
    Request request =
        authorised("DELETE", teamPath(teamID, "/members/") + accountID, std::nullopt, TeamsError::lastOwner);
    co_await send(std::move(request));
}

QCoro::Task<void> TeamsClient::setRole(QString accountID, QString teamID, QString role) const {
    Request request = authorised("PUT", teamPath(teamID, "/members/") + accountID + "/role",
                                 body({{"role", jsonText(role)}}), TeamsError::lastOwner);
    co_await send(std::move(request));
}

QCoro::Task<std::vector<RemoteDevice>> TeamsClient::keylessDevices(
    QString teamID, std::optional<std::int64_t> generation) const {
    Request request = authorised("GET", teamPath(teamID, "/keyless-devices"));
    // Request wants its query percent-encoded already, and a decimal number needs no encoding.
    // Without a generation no query is sent.
    if (generation) request.query = "generation=" + QByteArray::number(*generation);
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, decodeDevices);
}

// Each change carries its own generation, so one batch can mix them.
QCoro::Task<std::vector<std::int64_t>> TeamsClient::push(QString teamID, std::vector<SealedChange> changes,
                                                         QString batchKey) const {
    // An explicit array, so an empty list goes out as [] where a default json value would be null.
    json sealed = json::array();
    for (const SealedChange& change : changes)
        sealed.push_back({{"generation", change.generation}, {"sealed", jsonText(change.sealed)}});
    Request request = authorised("POST", teamPath(teamID, "/changes"),
                                 body({{"changes", sealed}, {"batchKey", jsonText(batchKey)}}));
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, [](const QByteArray& bytes) {
        const json value = parseJson(bytes);
        if (!value.is_object()) throw JsonError("expected an object");
        const json& seqs = requireMember(value, "seqs");
        if (!seqs.is_array()) throw JsonError("expected an array");
        std::vector<std::int64_t> numbers;
        // One element that is not an integer fails the whole reply, so the caller does not get a
        // shortened list.
        for (const json& seq : seqs) numbers.push_back(requireInteger(seq));
        return numbers;
    });
}

// after is sent even when it is 0, unlike the optional generation in keylessDevices.
QCoro::Task<ChangePage> TeamsClient::pull(QString teamID, std::int64_t after) const {
    Request request = authorised("GET", teamPath(teamID, "/changes"));
    request.query = "after=" + QByteArray::number(after);
    const QByteArray reply = co_await send(std::move(request));
    co_return decodedReply(reply, decodeChangePage);
}

// The whole rotation travels in one request, so the name, previous and the wraps arrive together.
// The map key makes each device id appear once.
QCoro::Task<void> TeamsClient::rotate(QString teamID, std::int64_t generation, QString nameSealed,
                                      QString previous, std::map<QString, QString> wraps) const {
    // In ascending order of device id, as the map holds them.
    json list = json::array();
    for (const auto& [device, wrapped] : wraps)
        list.push_back({{"deviceId", jsonText(device)}, {"wrapped", jsonText(wrapped)}});
    Request request = authorised("POST", teamPath(teamID, "/rotate"),
                                 body({{"generation", generation},
                                       {"nameSealed", jsonText(nameSealed)},
                                       {"previous", jsonText(previous)},
                                       {"wraps", list}}));
    co_await send(std::move(request));
}

// Sends one wrapped key for one device, where rotate sends a list of such pairs.
QCoro::Task<void> TeamsClient::putKey(QString teamID, QString deviceID, std::int64_t generation,
                                      QString wrapped) const {
    Request request = authorised(
        "POST", teamPath(teamID, "/keys"),
        body({{"deviceId", jsonText(deviceID)}, {"generation", generation}, {"wrapped", jsonText(wrapped)}}));
    co_await send(std::move(request));
}

// Differs from putKey in the path and in the field "sealed", which takes the place of "wrapped".
QCoro::Task<void> TeamsClient::approve(QString teamID, QString deviceID, std::int64_t generation,
                                       QString sealed) const {
    Request request = authorised(
        "POST", teamPath(teamID, "/approvals"),
        body({{"deviceId", jsonText(deviceID)}, {"generation", generation}, {"sealed", jsonText(sealed)}}));
    co_await send(std::move(request));
}

}  // namespace vantel
