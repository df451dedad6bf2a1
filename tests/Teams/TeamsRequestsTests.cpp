// Each team server request: what it sends (method, path, query, body bytes) and how its
// reply is read, against the scripted loopback peer.
#include "AwaitTask.h"
#include "Doubles/InMemoryKeychain.h"
#include "Peers/TestCertificate.h"
#include "Peers/TestHttpsServer.h"
#include "Teams/DeviceKey.h"
#include "Teams/TeamsClient.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <functional>

namespace vantel {
namespace {

using test::await;
using test::TestHttpsServer;

// Runs a request to its end and turns the outcome into a value: nullopt for success, otherwise the
// error it failed with. The result itself is dropped. Only TeamsFailure is caught, so a different
// exception type escapes and fails the test.
template <typename T>
std::optional<TeamsError> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
        return std::nullopt;
    } catch (const TeamsFailure& failure) {
        return failure.error();
    }
}

// A client talking to a real HTTPS server on this machine, signed in before each test. The members
// are built in the order declared and use one another: the folder holds the certificate, the
// server needs the certificate, and the client needs the server's address, the keychain and the
// certificate file. Reordering them would use members before they exist.
class TeamsRequests : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    test::TestCertificate certificate = test::TestCertificate::make(folder.path());
    TestHttpsServer server{certificate};
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    // The client asks for this through a closure over the fixture, so a test can change it between
    // two calls.
    bool offline = false;
    TeamsClient client{{QUrl(server.url("")), keychain, SemanticVersion{2, 0, 1},
                        TeamsClient::defaultReplyLimit, [this] { return offline; }, std::chrono::seconds(15),
                        certificate.certificateFile}};

    void SetUp() override { signIn(); }
    // Writes the session straight into the keychain, in the same encoded form the client reads, so
    // no sign-in request shows up at the server.
    void signIn() {
        keychain->write(encodeSession({"tok", "acc", "dev", "ann@example.com"}),
                        TeamsKeychainItems::session());
    }
    bool signedIn() const { return keychain->read(TeamsKeychainItems::session()).has_value(); }
    // Scripts the reply for a path with its query. Serving the same target again replaces the
    // earlier reply, which the tests below use to try several replies on one path.
    void serve(const std::string& target, int status, const QByteArray& body = "{}") {
        server.serve(target, {status, body, true, {}});
    }
    // Method and body the server saw for a target ("/path?query").
    std::pair<std::string, std::string> seen(const std::string& target) const {
        const auto request = server.lastRequest(target);
        // A readable placeholder, so a request that was never sent shows up as such in the failed
        // comparison.
        if (!request) return {"(nothing)", ""};
        return {request->method, request->body};
    }
};

TEST_F(TeamsRequests, BodiesAndPaths) {
    // Each call is wrapped in a closure because a QCoro task starts running as soon as it is made;
    // made in the table, it would send before its reply is scripted. Each row has a target of its
    // own, hence T2 and T3, so a row can't pass on the request of an earlier one. The expected
    // bodies have their keys in alphabetical order. The address for requestCode goes out as typed,
    // with its space and capital.
    const struct {
        const char* name;
        std::function<QCoro::Task<void>()> call;
        std::string target;
        std::string method;
        std::string body;
    } cases[] = {
        {"requestCode", [&] { return client.requestCode(" Ann@Example.com"); }, "/teams/sign-in", "POST",
         R"({"email":" Ann@Example.com"})"},
        {"signOutEverywhere", [&] { return client.signOutEverywhere(); }, "/teams/sign-out-all", "POST",
         "{}"},
        {"deleteTeam", [&] { return client.deleteTeam("T1"); }, "/teams/T1", "DELETE", ""},
        {"invite without record", [&] { return client.invite("bo@example.com", "T1", std::nullopt); },
         "/teams/T1/invites", "POST", R"({"email":"bo@example.com"})"},
        {"invite with record", [&] { return client.invite("bo@example.com", "T2", QString("s")); },
         "/teams/T2/invites", "POST", R"({"email":"bo@example.com","sealed":"s"})"},
        {"accept", [&] { return client.accept("I1"); }, "/invites/I1/accept", "POST", "{}"},
        {"putProof", [&] { return client.putProof("T1", "p"); }, "/teams/T1/invite-proof", "PUT",
         R"({"proof":"p"})"},
        {"putOwnRecord", [&] { return client.putOwnRecord("T1", "r"); }, "/teams/T1/own-record", "PUT",
         R"({"sealed":"r"})"},
        {"setDomain none", [&] { return client.setDomain("T1", std::nullopt); }, "/teams/T1/domain", "PUT",
         R"({"domain":null})"},
        {"setDomain", [&] { return client.setDomain("T3", QString("example.com")); }, "/teams/T3/domain",
         "PUT", R"({"domain":"example.com"})"},
        {"remove: team first, account second", [&] { return client.remove("A1", "T1"); },
         "/teams/T1/members/A1", "DELETE", ""},
        {"setRole", [&] { return client.setRole("A1", "T1", "owner"); }, "/teams/T1/members/A1/role", "PUT",
         R"({"role":"owner"})"},
        {"rotate: wraps in device order",
         [&] { return client.rotate("T1", 3, "n", "p", {{"b", "wb"}, {"a", "wa"}, {"c", "wc"}}); },
         "/teams/T1/rotate", "POST",
         R"({"generation":3,"nameSealed":"n","previous":"p","wraps":[{"deviceId":"a","wrapped":"wa"},)"
         R"({"deviceId":"b","wrapped":"wb"},{"deviceId":"c","wrapped":"wc"}]})"},
        {"rotate without wraps", [&] { return client.rotate("T2", 2, "n", "p", {}); }, "/teams/T2/rotate",
         "POST", R"({"generation":2,"nameSealed":"n","previous":"p","wraps":[]})"},
        {"putKey", [&] { return client.putKey("T1", "D1", 2, "w"); }, "/teams/T1/keys", "POST",
         R"({"deviceId":"D1","generation":2,"wrapped":"w"})"},
        {"approve", [&] { return client.approve("T1", "D1", 2, "s"); }, "/teams/T1/approvals", "POST",
         R"({"deviceId":"D1","generation":2,"sealed":"s"})"},
    };
    for (const auto& c : cases) {
        // The body isn't even JSON: for these requests a 200 alone means success, and the reply
        // text must not be parsed.
        serve(c.target, 200, "anything at all");
        EXPECT_EQ(failureOf(c.call()), std::nullopt) << c.name;
        EXPECT_EQ(seen(c.target), std::make_pair(c.method, c.body)) << c.name;
        // Some calls, such as signing out everywhere, may clear the stored session, and the next
        // row needs one.
        signIn();
    }
}

TEST_F(TeamsRequests, QueriesAndReplies) {
    // The two targets differ only in the query. With nullopt no query may be sent, and with 3 the
    // generation is added; the one-element and the empty list tell which reply was used.
    serve("/teams/T1/keyless-devices", 200, R"([{"deviceId":"d","publicKey":"k","generation":1}])");
    serve("/teams/T1/keyless-devices?generation=3", 200, "[]");
    EXPECT_EQ(await(client.keylessDevices("T1", std::nullopt)).size(), 1u);
    EXPECT_TRUE(await(client.keylessDevices("T1", 3)).empty());

    serve("/teams/T1/changes?after=0", 200, R"({"changes":[],"more":false})");
    EXPECT_EQ(await(client.pull("T1", 0)), ChangePage{});
    EXPECT_EQ(seen("/teams/T1/changes?after=0").first, "GET");

    serve("/teams", 200, "[]");
    EXPECT_TRUE(await(client.teams()).empty());
    serve("/invites", 200, R"([{"id":"i","teamId":"t","invitedAt":1}])");
    EXPECT_EQ(await(client.invites()).size(), 1u);
    serve("/teams/T1/members", 200, R"([{"accountId":"a","email":"e","role":"owner"}])");
    EXPECT_EQ(await(client.members("T1")).size(), 1u);
    serve("/teams/T1/activity", 200, R"([{"at":1,"kind":"created"}])");
    EXPECT_EQ(await(client.activity("T1")).size(), 1u);

    // The reply gives one sequence number per change, here 4 and 5 for the two sent.
    serve("/teams/T1/changes", 200, R"({"seqs":[4,5]})");
    EXPECT_EQ(await(client.push("T1", {{1, "s1"}, {2, "s2"}}, "bk")), (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(
        seen("/teams/T1/changes").second,
        R"({"batchKey":"bk","changes":[{"generation":1,"sealed":"s1"},{"generation":2,"sealed":"s2"}]})");
    // An empty body isn't a valid push reply, even when no changes were sent.
    serve("/teams/T2/changes", 200, "");
    EXPECT_EQ(failureOf(client.push("T2", {}, "bk")), TeamsError::server);

    // The same path now answers the POST that creates a team, and the result is the bare id. The
    // two replies after it, one without an id and one with a number for it, must fail.
    serve("/teams", 200, R"({"id":"new-team"})");
    EXPECT_EQ(await(client.createTeam("n", "w")), "new-team");
    EXPECT_EQ(seen("/teams").second, R"({"nameSealed":"n","wrapped":"w"})");
    serve("/teams", 200, R"({"team":"x"})");
    EXPECT_EQ(failureOf(client.createTeam("n", "w")), TeamsError::server);
    serve("/teams", 200, R"({"id":7})");
    EXPECT_EQ(failureOf(client.createTeam("n", "w")), TeamsError::server);
    // The decoder's own exception must not reach the caller: a team without its required fields
    // comes out as the server error.
    serve("/teams", 200, R"([{"id":"t"}])");
    EXPECT_EQ(failureOf(client.teams()), TeamsError::server);
}

// The same 409 status means different things by operation, so the mapping belongs to each call and
// not to the shared reply handling.
TEST_F(TeamsRequests, ConflictsPerOperation) {
    for (const char* target : {"/teams/T/members/A", "/teams/T/members/A/role", "/teams/account",
                               "/teams/T/invites", "/invites/I/accept", "/teams/T/domain", "/teams/T/changes",
                               "/teams/T/rotate", "/teams/T/keys", "/teams/T/approvals", "/teams/T"})
        serve(target, 409);
    // Removing a member, changing a role and deleting the account can each leave a team without an
    // owner, so a conflict there is reported as lastOwner.
    EXPECT_EQ(failureOf(client.remove("A", "T")), TeamsError::lastOwner);
    EXPECT_EQ(failureOf(client.setRole("A", "T", "member")), TeamsError::lastOwner);
    EXPECT_EQ(failureOf(client.deleteAccount()), TeamsError::lastOwner);
    // A refused account deletion must leave the user signed in.
    EXPECT_TRUE(signedIn());
    // Inviting, accepting and setting the domain all run into the team's company domain.
    EXPECT_EQ(failureOf(client.invite("e", "T", std::nullopt)), TeamsError::outsideDomain);
    EXPECT_EQ(failureOf(client.accept("I")), TeamsError::outsideDomain);
    EXPECT_EQ(failureOf(client.setDomain("T", std::nullopt)), TeamsError::outsideDomain);
    // A conflict has no special meaning for the remaining calls and falls back to the general
    // server error.
    EXPECT_EQ(failureOf(client.push("T", {}, "k")), TeamsError::server);
    EXPECT_EQ(failureOf(client.rotate("T", 2, "n", "p", {})), TeamsError::server);
    EXPECT_EQ(failureOf(client.putKey("T", "D", 1, "w")), TeamsError::server);
    EXPECT_EQ(failureOf(client.approve("T", "D", 1, "s")), TeamsError::server);
    EXPECT_EQ(failureOf(client.deleteTeam("T")), TeamsError::server);
}

TEST_F(TeamsRequests, BadIdentifiersSendNothing) {
    // Identifiers become part of the path, so a dot, a space or an empty text must be refused. For
    // remove, the bad one is the second argument, the team.
    for (const QString& team : {QString("a.b"), QString(""), QString("a b")}) {
        EXPECT_EQ(failureOf(client.members(team)), TeamsError::server);
        EXPECT_EQ(failureOf(client.pull(team, 0)), TeamsError::server);
        EXPECT_EQ(failureOf(client.remove("A", team)), TeamsError::server);
    }
    // Put into the path unchecked, this would step out of the invites folder.
    EXPECT_EQ(failureOf(client.accept("../x")), TeamsError::server);
}

TEST_F(TeamsRequests, SignInStoresANormalisedSession) {
    // Drops the session stored by SetUp, so the one read back below can only come from signing in.
    keychain->remove(TeamsKeychainItems::session());
    serve("/teams/session", 200, R"({"sessionToken":"t9","accountId":"a9","deviceId":"d9","extra":1})");
    // The address is cleaned only for the stored session: the request body checked below still has
    // the space, the capitals and the tab as typed.
    const TeamsSession session = await(client.signIn(" Ann@Example.COM\t", "123456", "pk"));
    EXPECT_EQ(session, (TeamsSession{"t9", "a9", "d9", "ann@example.com"}));
    EXPECT_EQ(client.session(), session);
    const auto request = server.lastRequest("/teams/session");
    EXPECT_EQ(request->body, "{\"code\":\"123456\",\"email\":\" Ann@Example.COM\\t\",\"publicKey\":\"pk\"}");
    // Signing in can't depend on a session, so no authorization header may go along.
    EXPECT_EQ(request->headers.count("authorization"), 0u);

    // This reply lacks deviceId. An incomplete session must be refused as a whole and not be
    // stored.
    serve("/teams/session", 200, R"({"sessionToken":"t10","accountId":"a10"})");
    EXPECT_EQ(failureOf(client.signIn("x@example.com", "1", "pk")), TeamsError::server);
    // While signing in, a 401 is about the code that was typed, not about a session that ran out.
    serve("/teams/session", 401);
    EXPECT_EQ(failureOf(client.signIn("x@example.com", "1", "pk")), TeamsError::wrongCode);
    EXPECT_EQ(client.session(), session);  // the earlier session is kept
}

TEST_F(TeamsRequests, SigningOut) {
    // Signing out on this computer succeeds even if the server fails, because the stored session
    // goes either way.
    serve("/teams/sign-out", 500);
    EXPECT_EQ(failureOf(client.signOut()), std::nullopt);
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(failureOf(client.signOut()), std::nullopt);  // nothing stored: nothing sent, still fine
    EXPECT_EQ(server.requests("/teams/sign-out"), 1);

    signIn();
    // Without a connection the local sign-out still works.
    offline = true;
    EXPECT_EQ(failureOf(client.signOut()), std::nullopt);
    EXPECT_FALSE(signedIn());
    signIn();
    // Signing out everywhere means nothing unless the server hears of it, so a failure is reported
    // and the session stays for another try.
    EXPECT_EQ(failureOf(client.signOutEverywhere()), TeamsError::offline);
    EXPECT_TRUE(signedIn());
    offline = false;

    // Only after the server has confirmed the deletion does the local session go.
    serve("/teams/account", 200);
    EXPECT_EQ(failureOf(client.deleteAccount()), std::nullopt);
    EXPECT_FALSE(signedIn());
}

}  // namespace
}  // namespace vantel
