// The team server stand-in: its routes driven directly, then the real client against it
// over loopback HTTP.
#include "AwaitTask.h"
#include "Doubles/InMemoryKeychain.h"
#include "Support/SemanticVersion.h"
#include "TeamSimServer.h"
#include "TeamSimService.h"
#include "Teams/TeamsClient.h"
#include "Teams/TeamsError.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantel {
namespace {

using nlohmann::json;
using Request = TeamSimService::Request;
using test::await;

// Returns nullopt when the call succeeds, so comparing the result with an expected error also
// fails if nothing was thrown. Exceptions of other types pass through and fail the test.
template <typename Call>
std::optional<TeamsError> failureOf(Call call) {
    try {
        call();
        return std::nullopt;
    } catch (const TeamsFailure& failure) {
        return failure.error();
    }
}

// Calls the service's handle directly, with no socket in between, so a failure here points at the
// routes and not at the HTTP layer. The clock and folder come before the service because it
// depends on both.
class TeamSimRoutes : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    std::int64_t clock = 1'800'000'000;
    // Small limits keep the tests short: two changes to a page and two members to a team.
    TeamSimService service{folder.path() + "/teams.sqlite", {2, 2, [this] { return clock; }, {}}};

    // A null body, the default, is sent as empty text, while another JSON value is sent as its
    // text, so a bare string can be used to test bodies that are not objects. The reply body comes
    // back as text for the caller to parse.
    TeamSimService::Reply send(const std::string& method, const std::string& target,
                               const json& body = nullptr, const std::string& token = {}) {
        return service.handle({method,
                               target,
                               token.empty() ? "" : "Bearer " + token,
                               body.is_null() ? std::string() : body.dump(),
                               {}});
    }
    // Signs an address in as a device with its own key; returns the session token.
    std::string signIn(const std::string& email, const std::string& key) {
        // Uses EXPECT because ASSERT needs a function that returns void, and this one returns the
        // token.
        EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", email}}).status, 200);
        const auto code = service.lastCode(email);
        EXPECT_TRUE(code);
        const auto reply =
            send("POST", "/teams/session", {{"email", email}, {"code", *code}, {"publicKey", key}});
        EXPECT_EQ(reply.status, 200);
        // Signing in with a new key for the same address adds a device to the same account; with
        // the same key it still opens a further session.
        return json::parse(reply.body).at("sessionToken").get<std::string>();
    }
    // The creator becomes the owner, and the wrapped value is stored for the device behind this
    // token alone. A second device of the same account starts without a key.
    std::string createTeam(const std::string& token) {
        const auto reply = send("POST", "/teams", {{"nameSealed", "bmFtZQ=="}, {"wrapped", "a2V5"}}, token);
        EXPECT_EQ(reply.status, 200);
        return json::parse(reply.body).at("id").get<std::string>();
    }
    // Builds the same content for the same count, so calling it twice with one batchKey is a true
    // resend. Returns the seqs the service gave to the changes.
    json push(const std::string& team, const std::string& token, const std::string& batchKey, int count) {
        json changes = json::array();
        for (int i = 0; i < count; ++i)
            changes.push_back(
                {{"generation", 1},
                 {"sealed", QByteArray::fromStdString("c" + std::to_string(i)).toBase64().toStdString()}});
        const auto reply = send("POST", "/teams/" + team + "/changes",
                                {{"changes", changes}, {"batchKey", batchKey}}, token);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body).at("seqs");
    }
};

TEST_F(TeamSimRoutes, SignInCodes) {
    // The address is sent with a leading space and a capital, then looked up in its plain form:
    // the service trims and lowercases it before storing the code.
    EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", " Ann@Example.com"}}).status, 200);
    const auto code = service.lastCode("ann@example.com");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 6u);
    // Picks a code that is sure to differ from the real one: "000000", or "111111" in case the
    // real one happens to be "000000".
    const json wrong{
        {"email", "ann@example.com"}, {"code", *code == "000000" ? "111111" : "000000"}, {"publicKey", "k"}};
    EXPECT_EQ(send("POST", "/teams/session", wrong).status, 401);

    // Exactly 600 seconds on, the right code is already refused, so the ten minutes do not include
    // their last moment.
    clock += 10 * 60;  // the code has lapsed
    EXPECT_EQ(
        send("POST", "/teams/session", {{"email", "ann@example.com"}, {"code", *code}, {"publicKey", "k"}})
            .status,
        401);
    // A lapsed code is no longer handed out here either.
    EXPECT_FALSE(service.lastCode("ann@example.com"));

    // Five codes an hour per address; the sixth is refused, another address is not.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", "ann@example.com"}}).status, 200);
    // The loop above starts at 1 because the request at the top of the test counts too: 1 + 4
    // makes five. The ten minutes added in between leave that first one inside the hour.
    EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", "ann@example.com"}}).status, 429);
    EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", "bo@example.com"}}).status, 200);
    // The first request is now 600 + 3600 = 4200 seconds old and has dropped out of the hour, so
    // there is room for a new one.
    clock += 3600;
    EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", "ann@example.com"}}).status, 200);

    // Valid JSON of the wrong shape gives 400, as does a field of the wrong type in the next line.
    EXPECT_EQ(send("POST", "/teams/sign-in", "not an object").status, 400);
    EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", 3}}).status, 400);
}

TEST_F(TeamSimRoutes, SessionsAndTeamAccess) {
    const std::string ann = signIn("ann@example.com", "key-a");
    const std::string bo = signIn("bo@example.com", "key-b");
    // A missing header and an unknown token get the same answer.
    EXPECT_EQ(send("GET", "/teams").status, 401);
    EXPECT_EQ(send("GET", "/teams", nullptr, "not-a-token").status, 401);

    const std::string team = createTeam(ann);
    const json teams = json::parse(send("GET", "/teams", nullptr, ann).body);
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].at("role"), "owner");
    EXPECT_EQ(teams[0].at("generation"), 1);
    // Compares the whole list, so an extra wrap or an extra field would fail as well.
    EXPECT_EQ(teams[0].at("wraps"), json::parse(R"([{"generation":1,"wrapped":"a2V5"}])"));

    // Someone outside the team sees no such team.
    EXPECT_EQ(json::parse(send("GET", "/teams", nullptr, bo).body), json::array());
    // The answer is 404 and not 403, the same as for a team that does not exist. The empty route
    // with DELETE is the team itself, and the checks after this loop need the team to have
    // survived it.
    for (const auto& [method, route] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/changes?after=0"}, {"GET", "/members"}, {"GET", "/keyless-devices"}, {"DELETE", ""}})
        EXPECT_EQ(send(method, "/teams/" + team + route, nullptr, bo).status, 404) << method << route;
    // A member asking for an unknown route also gets 404, so this status alone does not tell an
    // outsider from a wrong path.
    EXPECT_EQ(send("GET", "/teams/" + team + "/nothing-here", nullptr, ann).status, 404);

    // Signing out ends only that session; everywhere ends all of the account's.
    const std::string annAgain = signIn("ann@example.com", "key-a");
    // Both tokens belong to one account and one key, yet ending the first leaves the second
    // working: sessions are told apart by token, not by device.
    EXPECT_EQ(send("POST", "/teams/sign-out", json::object(), ann).status, 200);
    EXPECT_EQ(send("GET", "/teams", nullptr, ann).status, 401);
    EXPECT_EQ(send("GET", "/teams", nullptr, annAgain).status, 200);
    EXPECT_EQ(send("POST", "/teams/sign-out-all", json::object(), annAgain).status, 200);
    EXPECT_EQ(send("GET", "/teams", nullptr, annAgain).status, 401);
}

TEST_F(TeamSimRoutes, InvitesAdmitMembers) {
    const std::string ann = signIn("ann@example.com", "key-a");
    const std::string bo = signIn("bo@example.com", "key-b");
    const std::string team = createTeam(ann);
    // Written with capitals here, the invitation still reaches bo, who signed in with a lower-case
    // address.
    EXPECT_EQ(send("POST", "/teams/" + team + "/invites", {{"email", "Bo@Example.com"}}, ann).status, 200);
    const json invites = json::parse(send("GET", "/invites", nullptr, bo).body);
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].at("teamId"), team);
    const std::string invite = invites[0].at("id");
    // Only the invited account accepts; a member may not invite.
    EXPECT_EQ(send("POST", "/invites/" + invite + "/accept", json::object(), ann).status, 404);
    // Ann's refused attempt just before did not use the invitation up.
    EXPECT_EQ(send("POST", "/invites/" + invite + "/accept", json::object(), bo).status, 200);
    EXPECT_EQ(json::parse(send("GET", "/teams/" + team + "/members", nullptr, bo).body).size(), 2u);
    EXPECT_EQ(json::parse(send("GET", "/teams", nullptr, bo).body)[0].at("role"), "member");
    // Bo is inside the team now, so the refusal is 403 and no longer 404.
    EXPECT_EQ(send("POST", "/teams/" + team + "/invites", {{"email", "cy@example.com"}}, bo).status, 403);
    EXPECT_EQ(send("POST", "/invites/" + invite + "/accept", json::object(), bo).status, 404);  // used up

    // Past the team limit (two here) an invitation cannot be accepted.
    const std::string cy = signIn("cy@example.com", "key-c");
    // Inviting into a full team is allowed; the limit is checked when someone accepts.
    EXPECT_EQ(send("POST", "/teams/" + team + "/invites", {{"email", "cy@example.com"}}, ann).status, 200);
    const std::string third = json::parse(send("GET", "/invites", nullptr, cy).body)[0].at("id");
    EXPECT_EQ(send("POST", "/invites/" + third + "/accept", json::object(), cy).status, 413);

    // Thirty invitations a day per team.
    for (int i = 2; i < 30; ++i)
        EXPECT_EQ(send("POST", "/teams/" + team + "/invites",
                       {{"email", "p" + std::to_string(i) + "@example.com"}}, ann)
                      .status,
                  200);
    // The loop sends 28 invitations, for i from 2 to 29. With those to bo and cy that makes
    // thirty, so this is the thirty-first. Bo's counts although it was accepted, and the attempt
    // refused with 403 does not.
    EXPECT_EQ(send("POST", "/teams/" + team + "/invites", {{"email", "late@example.com"}}, ann).status, 429);
    clock += 86400;
    EXPECT_EQ(send("POST", "/teams/" + team + "/invites", {{"email", "late@example.com"}}, ann).status, 200);
}

TEST_F(TeamSimRoutes, ChangeLogPagesAndRepeatedBatches) {
    const std::string ann = signIn("ann@example.com", "key-a");
    const std::string team = createTeam(ann);
    // Three changes with a page limit of two, so the log has to be read in more than one request.
    const json first = push(team, ann, "batch-1", 3);
    ASSERT_EQ(first.size(), 3u);
    // A batch sent again (its reply lost) is answered with its first seqs and not stored twice.
    EXPECT_EQ(push(team, ann, "batch-1", 3), first);
    // A different key makes a new batch even though its content, "c0", was sent before.
    push(team, ann, "batch-2", 1);

    std::vector<std::int64_t> seen;
    // The value of after is exclusive. Starting at 0 reaches the first change, and passing the
    // last seq of a page continues with the one behind it. Were it inclusive, the changes at page
    // edges would be seen twice and the count below would be off.
    std::int64_t after = 0;
    // Follows the server's own more flag instead of working out the number of pages.
    for (bool more = true; more;) {
        const json page = json::parse(
            send("GET", "/teams/" + team + "/changes?after=" + std::to_string(after), nullptr, ann).body);
        for (const json& change : page.at("changes")) {
            seen.push_back(change.at("seq"));
            EXPECT_TRUE(change.contains("accountId"));
            EXPECT_TRUE(change.contains("deviceId"));
            EXPECT_EQ(change.at("at"), clock);
        }
        EXPECT_LE(page.at("changes").size(), 2u);
        more = page.at("more");
        // The check is needed because back() on an empty array is undefined; an empty page keeps
        // the old position.
        if (!page.at("changes").empty()) after = page.at("changes").back().at("seq");
    }
    // 3 + 1 changes: the resent batch added none.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Leaving after out is an error and does not mean "from the start"; a negative value is
    // refused too.
    EXPECT_EQ(send("GET", "/teams/" + team + "/changes", nullptr, ann).status, 400);
    EXPECT_EQ(send("GET", "/teams/" + team + "/changes?after=-1", nullptr, ann).status, 400);
    // The change has a generation but no sealed content, and such a batch is refused.
    EXPECT_EQ(send("POST", "/teams/" + team + "/changes",
                   {{"changes", json::array({{{"generation", 1}}})}, {"batchKey", "b"}}, ann)
                  .status,
              400);
}

TEST_F(TeamSimRoutes, KeylessDevicesAndKeys) {
    const std::string ann = signIn("ann@example.com", "key-a");
    // Same address with another key, so ann's account now has two devices. This must come before
    // the team's creation to show that creating a team gives a key to the creating device alone.
    const std::string annLaptop = signIn("ann@example.com", "key-a2");
    const std::string team = createTeam(ann);
    const json keyless = json::parse(send("GET", "/teams/" + team + "/keyless-devices", nullptr, ann).body);
    ASSERT_EQ(keyless.size(), 1u);  // the laptop; the first computer holds the key
    EXPECT_EQ(keyless[0].at("publicKey"), "key-a2");
    EXPECT_EQ(keyless[0].at("generation"), 1);
    // The device id is learned from this list, as signIn returns nothing but the token.
    const std::string laptop = keyless[0].at("deviceId");

    // An approval is not a key: the laptop stays on the list, now with the approval attached.
    EXPECT_EQ(send("POST", "/teams/" + team + "/approvals",
                   {{"deviceId", laptop}, {"generation", 1}, {"sealed", "ap"}}, ann)
                  .status,
              200);
    EXPECT_EQ(
        json::parse(send("GET", "/teams/" + team + "/keyless-devices", nullptr, ann).body)[0].at("approval"),
        "ap");
    // Storing a wrap for generation 1 is what takes the laptop off the list.
    EXPECT_EQ(send("POST", "/teams/" + team + "/keys",
                   {{"deviceId", laptop}, {"generation", 1}, {"wrapped", "w"}}, ann)
                  .status,
              200);
    EXPECT_EQ(json::parse(send("GET", "/teams/" + team + "/keyless-devices", nullptr, ann).body),
              json::array());
    // With the next generation, every member device is listed.
    EXPECT_EQ(json::parse(send("GET", "/teams/" + team + "/keyless-devices?generation=2", nullptr, ann).body)
                  .size(),
              2u);
    // The laptop is given its own wrap, "w", and not the one stored for the first computer.
    EXPECT_EQ(json::parse(send("GET", "/teams", nullptr, annLaptop).body)[0].at("wraps")[0].at("wrapped"),
              "w");

    // A stranger's device is never given a key, and only owners approve.
    const std::string bo = signIn("bo@example.com", "key-b");
    EXPECT_EQ(send("POST", "/teams/" + team + "/keys",
                   {{"deviceId", "no-such-device"}, {"generation", 1}, {"wrapped", "w"}}, ann)
                  .status,
              404);
    // Bo is signed in but outside the team, so even deleting it is answered as if there were no
    // such team.
    EXPECT_EQ(send("DELETE", "/teams/" + team, nullptr, bo).status, 404);
}

// The real client, signed in over loopback HTTP.
TEST(TeamSimServer, TheClientSignsInAndSharesChanges) {
    test::TemporaryFolder folder;
    // Pages of two changes again, so that the client has to page as well. No clock is passed in,
    // as nothing here depends on moving time.
    TeamSimService service(folder.path() + "/teams.sqlite", {2, 50, {}, {}});
    // Declared after the service it answers from, so it is destroyed first.
    TeamSimServer server(service, 0);
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    // A keychain for each client keeps their sessions apart; a shared one would mix up the two
    // people.
    auto keychainA = std::make_shared<InMemoryKeychain>();
    auto keychainB = std::make_shared<InMemoryKeychain>();
    const TeamsClient a(
        {base, keychainA, {}, TeamsClient::defaultReplyLimit, {}, std::chrono::seconds(15), {}});
    const TeamsClient b(
        {base, keychainB, {}, TeamsClient::defaultReplyLimit, {}, std::chrono::seconds(15), {}});

    await(a.requestCode(QStringLiteral("Ann@Example.com")));
    // Seven characters cannot equal a six-character code. The failed attempt leaves the real code
    // usable, and the next sign-in relies on that.
    EXPECT_EQ(failureOf([&] { await(a.signIn("ann@example.com", "000000x", "a2V5LWE=")); }),
              TeamsError::wrongCode);
    const TeamsSession session = await(a.signIn(QStringLiteral("ann@example.com"),
                                                QString::fromStdString(*service.lastCode("ann@example.com")),
                                                QStringLiteral("a2V5LWE=")));
    // The client keeps the session it returned, and the calls below use it without being given a
    // token.
    EXPECT_EQ(a.session(), session);

    const QString team = await(a.createTeam(QStringLiteral("bmFtZQ=="), QStringLiteral("d3JhcA==")));
    const auto teams = await(a.teams());
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].id, team);
    EXPECT_TRUE(teams[0].isOwner());

    // Three changes in one batch under a 64-character batch key.
    const auto seqs = await(a.push(team, {{1, "b25l"}, {1, "dHdv"}, {1, "dGhyZWU="}}, QString(64, 'a')));
    ASSERT_EQ(seqs.size(), 3u);
    // The page limit of two cuts the three changes into 2 + 1, with more set on the first page
    // only.
    const ChangePage first = await(a.pull(team, 0));
    ASSERT_EQ(first.changes.size(), 2u);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(first.changes[0].sealed, "b25l");
    EXPECT_EQ(first.changes[0].accountId, session.accountID);
    // Continues from the last seq received, the same exclusive rule as in the raw routes.
    const ChangePage rest = await(a.pull(team, first.changes.back().seq));
    ASSERT_EQ(rest.changes.size(), 1u);
    EXPECT_FALSE(rest.more);

    // Someone else signed in sees no such team; a signed-out client is told so.
    await(b.requestCode(QStringLiteral("bo@example.com")));
    await(b.signIn(QStringLiteral("bo@example.com"),
                   QString::fromStdString(*service.lastCode("bo@example.com")), QStringLiteral("a2V5LWI=")));
    // The server's 404 for an outsider reaches the caller as notAllowed.
    EXPECT_EQ(failureOf([&] { await(b.pull(team, 0)); }), TeamsError::notAllowed);
    await(b.signOut());
    // The client has no session left at this point and reports signedOut, a different error from
    // notAllowed above.
    EXPECT_EQ(failureOf([&] { await(b.teams()); }), TeamsError::signedOut);
}

// Every request of the real client that the other tests leave out, answered by the stand-in
// and read back through the client's strict records.
TEST(TeamSimServer, TheClientsOtherRequestsAnswer) {
    test::TemporaryFolder folder;
    // Both limits are set high enough to stay out of the way of this test.
    TeamSimService service(folder.path() + "/teams.sqlite", {100, 50, {}, {}});
    TeamSimServer server(service, 0);
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    // Builds clients that differ in their keychain alone. The version 2.3.4 given here turns up in
    // the member list further down.
    const auto client = [&](std::shared_ptr<InMemoryKeychain> keychain) {
        return TeamsClient({base,
                            std::move(keychain),
                            SemanticVersion::parse(QStringLiteral("2.3.4")),
                            TeamsClient::defaultReplyLimit,
                            {},
                            std::chrono::seconds(15),
                            {}});
    };
    const TeamsClient a = client(std::make_shared<InMemoryKeychain>());
    const TeamsClient b = client(std::make_shared<InMemoryKeychain>());
    // The code can be read from the service only after requestCode has finished, so the order of
    // these two lines matters.
    const auto signIn = [&](const TeamsClient& who, const QString& email, const QString& key) {
        await(who.requestCode(email));
        return await(who.signIn(email, QString::fromStdString(*service.lastCode(email.toStdString())), key));
    };
    const TeamsSession ann = signIn(a, QStringLiteral("ann@example.com"), QStringLiteral("a2V5LWE="));
    const TeamsSession bo = signIn(b, QStringLiteral("bo@example.com"), QStringLiteral("a2V5LWI="));
    const QString team = await(a.createTeam(QStringLiteral("bmFtZQ=="), QStringLiteral("d3JhcA==")));

    await(a.setDomain(team, QStringLiteral("example.com")));
    EXPECT_EQ(await(a.teams())[0].emailDomain, QStringLiteral("example.com"));
    // With the domain set to example.com an address at other.org is refused, and the client has
    // its own error for that. Nothing was sent, so there is no invitation to clean up.
    EXPECT_EQ(failureOf([&] { await(a.invite(QStringLiteral("cy@other.org"), team, std::nullopt)); }),
              TeamsError::outsideDomain);
    // nullopt clears the domain, and the list then shows no domain at all instead of an empty
    // text.
    await(a.setDomain(team, std::nullopt));
    EXPECT_EQ(await(a.teams())[0].emailDomain, std::nullopt);
    // The last argument is the sealed record that travels with the invitation and becomes bo's own
    // on joining.
    await(a.invite(QStringLiteral("bo@example.com"), team, QStringLiteral("aW52aXRl")));
    const auto invites = await(b.invites());
    ASSERT_EQ(invites.size(), 1u);
    await(b.accept(invites[0].id));
    await(b.putProof(team, QStringLiteral("cHJvb2Y=")));
    await(a.putOwnRecord(team, QStringLiteral("b3du")));
    // The same field shows each member their own record: ann the one she just stored, bo the one
    // from the invitation.
    EXPECT_EQ(await(a.teams())[0].invite, QStringLiteral("b3du"));
    EXPECT_EQ(await(b.teams())[0].invite, QStringLiteral("aW52aXRl"));

    // nullopt asks about the team's current generation. Ann's device is missing from the list
    // because creating the team stored a wrap for it.
    const auto keyless = await(a.keylessDevices(team, std::nullopt));
    ASSERT_EQ(keyless.size(), 1u);
    EXPECT_EQ(keyless[0].deviceId, bo.deviceID);
    EXPECT_EQ(keyless[0].accountId, bo.accountID);
    EXPECT_EQ(keyless[0].proof, QStringLiteral("cHJvb2Y="));
    EXPECT_EQ(keyless[0].invite, QStringLiteral("aW52aXRl"));
    // Bo is a member but not an owner. The server's 403 becomes notAllowed, just as its 404 does
    // for outsiders.
    EXPECT_EQ(failureOf([&] { await(b.approve(team, bo.deviceID, 1, QStringLiteral("YXA="))); }),
              TeamsError::notAllowed);
    await(a.approve(team, bo.deviceID, 1, QStringLiteral("YXA=")));
    EXPECT_EQ(await(a.keylessDevices(team, std::nullopt))[0].approval, QStringLiteral("YXA="));
    // The wrap, not the approval before it, empties the list.
    await(a.putKey(team, bo.deviceID, 1, QStringLiteral("d2I=")));
    EXPECT_TRUE(await(a.keylessDevices(team, std::nullopt)).empty());

    const auto members = await(a.members(team));
    ASSERT_EQ(members.size(), 2u);
    // Bo is the second entry, and the version is the one his client was built with.
    EXPECT_EQ(members[1].appVersions, QStringList{QStringLiteral("2.3.4")});
    // Ann is the sole owner while bo is still in the team, so she can neither step down nor delete
    // her account.
    EXPECT_EQ(failureOf([&] { await(a.setRole(ann.accountID, team, QStringLiteral("member"))); }),
              TeamsError::lastOwner);
    EXPECT_EQ(failureOf([&] { await(a.deleteAccount()); }), TeamsError::lastOwner);
    EXPECT_EQ(failureOf([&] { await(b.remove(ann.accountID, team)); }), TeamsError::notAllowed);
    // Making bo an owner and then a member again exercises both directions and leaves ann as the
    // sole owner, which the removal at the end relies on.
    await(a.setRole(bo.accountID, team, QStringLiteral("owner")));
    await(a.setRole(bo.accountID, team, QStringLiteral("member")));

    // No device has a wrap for generation 2 yet, so the list holds ann's device and bo's.
    const auto next = await(a.keylessDevices(team, 2));
    ASSERT_EQ(next.size(), 2u);
    // The team is at generation 1, so 3 skips one and is refused. The client has no special error
    // for this and reports server.
    EXPECT_EQ(
        failureOf([&] { await(a.rotate(team, 3, QStringLiteral("bjM="), QStringLiteral("cDI="), {})); }),
        TeamsError::server);
    // Wraps for both devices go along with the rotation, so bo can read the new generation without
    // a separate putKey.
    await(a.rotate(team, 2, QStringLiteral("bjI="), QStringLiteral("cDE="),
                   {{ann.deviceID, QStringLiteral("dzJh")}, {bo.deviceID, QStringLiteral("dzJi")}}));
    const RemoteTeam rotated = await(b.teams())[0];
    EXPECT_EQ(rotated.generation, 2);
    EXPECT_EQ(rotated.nameSealed, QStringLiteral("bjI="));
    // The link of generation 2 carries the value passed as the previous one in the rotation.
    EXPECT_EQ(rotated.links, (std::vector<RemoteLink>{{2, QStringLiteral("cDE=")}}));
    // Bo's list keeps the wrap from putKey for generation 1 beside the new one, and leaves ann's
    // out.
    EXPECT_EQ(rotated.wraps,
              (std::vector<RemoteWrap>{{1, QStringLiteral("d2I=")}, {2, QStringLiteral("dzJi")}}));

    // Bo held the current key, so his removal makes a new rotation due. His session goes on
    // working and simply shows no teams.
    await(a.remove(bo.accountID, team));
    EXPECT_TRUE(await(a.teams())[0].rotationDue);
    EXPECT_TRUE(await(b.teams()).empty());
    const auto activity = await(a.activity(team));
    ASSERT_FALSE(activity.empty());
    EXPECT_EQ(activity.front().kind, QStringLiteral("removed"));
    EXPECT_EQ(activity.front().actor, QStringLiteral("ann@example.com"));
    // The entry says who removed someone but no longer whom, because bo has left the team.
    EXPECT_EQ(activity.front().target, std::nullopt);
    // The list runs from newest to oldest, so the creation of the team comes last.
    EXPECT_EQ(activity.back().kind, QStringLiteral("created"));

    // Deleting the team is open to its owner and takes it out of the list at once.
    await(a.deleteTeam(team));
    EXPECT_TRUE(await(a.teams()).empty());
    await(b.signOutEverywhere());
    // Besides ending the sessions on the server, the call clears the one the client had stored.
    EXPECT_EQ(b.session(), std::nullopt);
    await(a.deleteAccount());
    EXPECT_EQ(a.session(), std::nullopt);
    // The deleted account's old token is refused, as if signed out.
    EXPECT_EQ(service.handle({"GET", "/teams", "Bearer " + ann.token.toStdString(), {}, {}}).status, 401);
}

}  // namespace
}  // namespace vantel
