// The team server client against a scripted HTTPS peer on loopback, trusted through the
// CA seam.
#include "AwaitTask.h"
#include "Doubles/InMemoryKeychain.h"
#include "Peers/TestCertificate.h"
#include "Peers/TestHttpsServer.h"
#include "Teams/DeviceKey.h"
#include "Teams/TeamsClient.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QEventLoop>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using test::await;
using test::TestHttpsServer;

// With announceLength false the peer does not state the body's size up front, which the reply
// limit test needs. The last field stays empty here; StatusMapping fills it with an address.
TestHttpsServer::Reply reply(int status, const QByteArray& body, bool announceLength = true) {
    return {status, body, announceLength, {}};
}

// Members are built in the order they are declared: the certificate is written into the folder and
// the server starts with the certificate, so that order must stay. Tests get a fresh fixture, with
// an empty keychain and no served paths.
class TeamsClientTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    test::TestCertificate certificate = test::TestCertificate::make(folder.path());
    TestHttpsServer server{certificate};
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    // Read through the lambda in configuration() whenever the client asks, so a test can flip it
    // at any time.
    bool offline = false;
    const TeamsSession signedIn{"tok-1", "acc-1", "dev-1", "ann@example.com"};

    // The reply limit of 1000 bytes is small so that ReplyLimit can test both sides of it cheaply.
    // The lambda captures this, so a client must not outlive the fixture. Tests that need other
    // settings change the returned copy before they build a client.
    TeamsClient::Configuration configuration() {
        return {QUrl(server.url("")),       keychain,
                SemanticVersion{1, 2, 3},   1000,
                [this] { return offline; }, std::chrono::seconds(15),
                certificate.certificateFile};
    }
    // A new client each time; what carries over from one request to the next is the shared
    // keychain, not the client.
    TeamsClient client() { return TeamsClient(configuration()); }
    // Puts the session straight into the keychain, so no sign-in request reaches the server.
    void signIn() { keychain->write(encodeSession(signedIn), TeamsKeychainItems::session()); }

    // The error a request fails with, or nothing when it succeeds.
    std::optional<TeamsError> failure(const TeamsClient& teams, const TeamsClient::Request& request) {
        // TeamsFailure alone is caught; another exception escapes and fails the test rather than
        // passing as an expected error.
        try {
            teams.sendNow(request);
            return std::nullopt;
        } catch (const TeamsFailure& failure) {
            return failure.error();
        }
    }
    std::optional<TeamsError> failure(const TeamsClient::Request& request) {
        return failure(client(), request);
    }

    // The fields are method, path, body, query, whether the session token is sent, whether this is
    // a sign-in request, and the error that a 409 stands for.
    static TeamsClient::Request get(const QString& path) {
        return {"GET", path, {}, {}, true, false, TeamsError::server};
    }
};

TEST_F(TeamsClientTest, OfflineTouchesNothing) {
    offline = true;
    // A keychain read would now fail, so getting offline shows that the offline check comes before
    // the session is read. The calls below show that it also comes before the path check and
    // before any connection.
    keychain->failWith(-1);
    server.serve("/teams", reply(200, "[]"));
    EXPECT_EQ(failure(get("/teams")), TeamsError::offline);
    EXPECT_EQ(failure(get("//bad")), TeamsError::offline);
    EXPECT_EQ(failure({"POST", "/auth/verify", QByteArray("{}"), {}, false, true, TeamsError::server}),
              TeamsError::offline);
    EXPECT_EQ(server.requests("/teams"), 0);
}

TEST_F(TeamsClientTest, PathRule) {
    // Signed in first, so that a refused path cannot be mistaken for a missing session.
    signIn();
    // The longest accepted path is a slash and 128 letters; the list below tries 129. It also
    // covers an empty segment, characters outside the allowed set, a missing leading slash and a
    // trailing one.
    const QString longest(128, 'a');
    server.serve(("/" + longest).toStdString(), reply(200, "{}"));
    EXPECT_EQ(failure(get("/" + longest)), std::nullopt);
    for (const QString& path : {QString("//teams"), "/" + QString(129, 'a'), QString("/teams/a.b"),
                                QString("/teams/a+b"), QString("/teams/a b"), QString::fromUtf8("/teams/é"),
                                QString(""), QString("teams"), QString("/teams/")})
        EXPECT_EQ(failure(get(path)), TeamsError::server) << path.toStdString();
}

TEST_F(TeamsClientTest, AuthorisedRequestsNeedASession) {
    server.serve("/teams", reply(200, "[]"));
    EXPECT_EQ(failure(get("/teams")), TeamsError::signedOut);
    // A stored session that cannot be decoded counts as none. In both cases the request stops
    // before it reaches the server, as the count of 0 shows.
    keychain->write("not a session", TeamsKeychainItems::session());
    EXPECT_EQ(failure(get("/teams")), TeamsError::signedOut);
    EXPECT_EQ(server.requests("/teams"), 0);
}

TEST_F(TeamsClientTest, HeadersAndBodies) {
    signIn();
    server.serve("/teams", reply(200, "[]"));
    EXPECT_EQ(
        client().sendNow(
            {"POST", "/teams", QByteArray(R"({"nameSealed":"x"})"), {}, true, false, TeamsError::server}),
        "[]");
    // Header names are looked up in lower case. Absence is tested with count(), because indexing a
    // missing name would just give an empty value.
    auto seen = server.lastRequest("/teams");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->body, R"({"nameSealed":"x"})");
    EXPECT_EQ(seen->headers["content-type"], "application/json");
    EXPECT_EQ(seen->headers["authorization"], "Bearer tok-1");
    EXPECT_EQ(seen->headers["vantel-version"], "1.2.3");

    // A GET never carries a body; a request without a body has no Content-Type.
    server.serve("/changes?after=5", reply(200, "{}"));
    // The body given here must be dropped because the method is GET. The query is joined to the
    // path with a question mark, and the peer knows the request by the joined form,
    // "/changes?after=5".
    client().sendNow(
        {"GET", "/changes", QByteArray("{}"), QByteArray("after=5"), true, false, TeamsError::server});
    seen = server.lastRequest("/changes?after=5");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->body, "");
    EXPECT_EQ(seen->headers.count("content-type"), 0u);

    server.serve("/auth/start", reply(200, "{}"));
    // A session exists, but this request does not ask for authorisation, so neither the token nor
    // the app version may be sent.
    client().sendNow({"DELETE", "/auth/start", {}, {}, false, true, TeamsError::server});
    seen = server.lastRequest("/auth/start");
    EXPECT_EQ(seen->method, "DELETE");
    EXPECT_EQ(seen->headers.count("authorization"), 0u);
    EXPECT_EQ(seen->headers.count("vantel-version"), 0u);
    EXPECT_EQ(seen->headers.count("content-type"), 0u);

    // Without a known app version the version header is left out, while the token still goes.
    auto unversioned = configuration();
    unversioned.appVersion.reset();
    TeamsClient(unversioned).sendNow(get("/teams"));
    seen = server.lastRequest("/teams");
    EXPECT_EQ(seen->headers["authorization"], "Bearer tok-1");
    EXPECT_EQ(seen->headers.count("vantel-version"), 0u);
}

TEST_F(TeamsClientTest, ReplyLimit) {
    signIn();
    server.serve("/exact", reply(200, QByteArray(1000, 'a')));
    server.serve("/over", reply(200, QByteArray(1001, 'a')));
    // Without an announced length the client cannot refuse early from a header; it has to count
    // the bytes it receives. Exactly 1000 bytes pass and 1001 fail, in both forms.
    server.serve("/over-chunked", reply(200, QByteArray(1001, 'a'), false));
    server.serve("/exact-chunked", reply(200, QByteArray(1000, 'a'), false));
    EXPECT_EQ(client().sendNow(get("/exact")).size(), 1000);
    EXPECT_EQ(client().sendNow(get("/exact-chunked")).size(), 1000);
    EXPECT_EQ(failure(get("/over")), TeamsError::server);
    EXPECT_EQ(failure(get("/over-chunked")), TeamsError::server);
    // 48 MiB: 48 * 1024 * 1024 = 50,331,648.
    EXPECT_EQ(TeamsClient::defaultReplyLimit, 50'331'648);
}

// The conflict column matters for 409 alone: the same status gives server, lastOwner or
// outsideDomain, depending on what the request says a conflict means.
TEST_F(TeamsClientTest, StatusMapping) {
    signIn();
    const struct {
        int status;
        TeamsError conflict;
        TeamsError expected;
    } cases[] = {
        {403, TeamsError::server, TeamsError::notAllowed},
        {404, TeamsError::server, TeamsError::notAllowed},
        {409, TeamsError::server, TeamsError::server},
        {409, TeamsError::lastOwner, TeamsError::lastOwner},
        {409, TeamsError::outsideDomain, TeamsError::outsideDomain},
        {413, TeamsError::server, TeamsError::teamFull},
        {429, TeamsError::server, TeamsError::tooManyCodes},
        {500, TeamsError::server, TeamsError::server},
        {503, TeamsError::server, TeamsError::server},
        {302, TeamsError::server, TeamsError::server},
        {400, TeamsError::server, TeamsError::server},
    };
    for (const auto& c : cases) {
        const std::string path = "/status-" + std::to_string(c.status);
        // The address is for the 302 row. A redirect must not be followed: nothing is expected to
        // listen on port 1, so following it would end as offline instead of server.
        server.serve(path, {c.status, "{\"error\":\"x\"}", true, "https://127.0.0.1:1/elsewhere"});
        EXPECT_EQ(failure({"POST", QString::fromStdString(path), {}, {}, true, false, c.conflict}),
                  c.expected)
            << c.status;
    }
    // None of these statuses ends the session; that is left to 401.
    EXPECT_TRUE(keychain->read(TeamsKeychainItems::session()));
}

// A sign-in whose code mail the server could not send says so; a 503 for anything else,
// or that answer to a route that is not a sign-in, stays the server's problem.
TEST_F(TeamsClientTest, TheCodeMailNotSentIsItsOwnFailure) {
    signIn();
    server.serve("/teams/sign-in", reply(503, "{\"error\":\"mail not sent\"}"));
    server.serve("/busy", reply(503, "{\"error\":\"busy\"}"));
    // The same words, but not as the error field of a JSON object, so they do not count.
    server.serve("/garbled", reply(503, "mail not sent"));
    server.serve("/invites", reply(503, "{\"error\":\"mail not sent\"}"));
    EXPECT_EQ(failure({"POST", "/teams/sign-in", QByteArray("{}"), {}, false, true, TeamsError::server}),
              TeamsError::mailNotSent);
    EXPECT_EQ(failure({"POST", "/busy", QByteArray("{}"), {}, false, true, TeamsError::server}),
              TeamsError::server);
    EXPECT_EQ(failure({"POST", "/garbled", QByteArray("{}"), {}, false, true, TeamsError::server}),
              TeamsError::server);
    EXPECT_EQ(failure({"POST", "/invites", QByteArray("{}"), {}, true, false, TeamsError::server}),
              TeamsError::server);
}

// A 401 to a sign-in request means a wrong code and leaves a stored session alone. A 401 to an
// authorised request means the token is no longer accepted, so the client deletes the session.
TEST_F(TeamsClientTest, UnauthorisedEndsTheSessionExceptAtSignIn) {
    signIn();
    server.serve("/auth/verify", reply(401, "{}"));
    EXPECT_EQ(failure({"POST", "/auth/verify", QByteArray("{}"), {}, false, true, TeamsError::server}),
              TeamsError::wrongCode);
    EXPECT_TRUE(keychain->read(TeamsKeychainItems::session()));

    server.serve("/teams", reply(401, "{}"));
    EXPECT_EQ(failure(get("/teams")), TeamsError::signedOut);
    EXPECT_EQ(keychain->read(TeamsKeychainItems::session()), std::nullopt);
    EXPECT_EQ(failure(get("/teams")), TeamsError::signedOut);
    // The second attempt found no session and stopped before the network, so the server saw one
    // request.
    EXPECT_EQ(server.requests("/teams"), 1);
}

TEST_F(TeamsClientTest, TransportFailures) {
    signIn();
    server.serve("/teams", reply(200, "[]"));
    auto untrusted = configuration();
    untrusted.caFile.reset();  // the self-signed certificate is not trusted
    // A certificate that fails the check is reported as server, not offline: the peer was reached
    // but not accepted.
    EXPECT_EQ(failure(TeamsClient(untrusted), get("/teams")), TeamsError::server);

    // A port that was free a moment ago: nothing listens.
    boost::asio::io_context io;
    unsigned short freePort = 0;
    {
        // Port 0 lets the system choose a free port. The acceptor closes at the end of this block,
        // so a later connection to that port is refused.
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        freePort = probe.local_endpoint().port();
    }
    auto refused = configuration();
    refused.base = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(freePort));
    EXPECT_EQ(failure(TeamsClient(refused), get("/teams")), TeamsError::offline);

    // A peer that takes the connection and never answers runs into the idle time-out.
    boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    auto idle = configuration();
    idle.base = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.local_endpoint().port()));
    // One second instead of 15 keeps the test short.
    idle.idleTimeout = std::chrono::seconds(1);
    EXPECT_EQ(failure(TeamsClient(idle), get("/teams")), TeamsError::offline);
}

TEST_F(TeamsClientTest, TheTokenNeverTravelsInTheClear) {
    signIn();
    // Refused bases: plain HTTP to a host that is not loopback, another scheme even on loopback, a
    // user name and password in the URL, and text that is no URL. Each fails as server although a
    // session is stored.
    for (const char* base : {"http://example.com", "http://10.0.0.1:8080", "ftp://127.0.0.1",
                             "https://u:p@example.com", "not a url"}) {
        auto settings = configuration();
        settings.base = QUrl(QString::fromLatin1(base));
        EXPECT_EQ(failure(TeamsClient(settings), get("/teams")), TeamsError::server) << base;
    }
    // HTTPS may go to any host, plain HTTP to loopback alone, by address or by name. The rule is
    // asked directly, so nothing has to listen at these addresses.
    for (const char* base :
         {"http://127.0.0.1:1", "http://localhost:1", "http://[::1]:1", "https://example.com"})
        EXPECT_TRUE(TeamsClient::isAllowedBase(QUrl(QString::fromLatin1(base)))) << base;
}

// The failure() helper uses sendNow, so this test awaits send itself. It checks both ways out of
// the task: the reply body as its value, and a TeamsFailure thrown on the other thread that must
// reach the awaiting caller.
TEST_F(TeamsClientTest, SendRunsOffTheCallingThread) {
    signIn();
    server.serve("/teams", reply(200, "[]"));
    server.serve("/gone", reply(404, ""));
    const TeamsClient teams = client();
    EXPECT_EQ(await(teams.send(get("/teams"))), "[]");
    try {
        await(teams.send(get("/gone")));
        // Reached only when the 404 did not throw.
        ADD_FAILURE();
    } catch (const TeamsFailure& failure) {
        EXPECT_EQ(failure.error(), TeamsError::notAllowed);
    }
}

}  // namespace
}  // namespace vantel
