// The stand-in's routes over raw HTTP on loopback: one story of a team told as a table
// of requests, each with the status and the reply fields it must give.
#include "TeamSimServer.h"
#include "TeamSimService.h"
#include "TestSupport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace vantel {
namespace {

using nlohmann::json;
namespace asio = boost::asio;
namespace http = boost::beast::http;

// Holds the HTTP status and the body as parsed JSON. A body that is not JSON becomes nlohmann's
// discarded value instead of throwing, so rows that check just the status work whatever the body
// holds.
struct RawReply {
    int status = 0;
    json body;
};

// One request on its own connection, as any HTTP client would send it.
RawReply exchange(unsigned short port, const std::string& method, const std::string& target,
                  const std::string& body, const std::string& authorization, const std::string& version) {
    // The context is never run, because the connect, write and read below are blocking calls.
    // Their failures are thrown as exceptions and end the test.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    // The 11 is Beast's notation for HTTP/1.1.
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1");
    // An empty string leaves the header out altogether, which is how the table asks for a request
    // without a token. An empty version works the same way.
    if (!authorization.empty()) request.set(http::field::authorization, authorization);
    if (!version.empty()) request.set("Vantel-Version", version);
    if (!body.empty()) {
        request.set(http::field::content_type, "application/json");
        request.body() = body;
    }
    request.keep_alive(false);
    // Must come after the body is set, since it works out Content-Length from it. A POST or PUT
    // without a body gets a length of 0.
    request.prepare_payload();
    http::write(socket, request);
    // Beast may read past the header into this buffer, so the same one has to serve the whole
    // read.
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    // The last argument turns parse exceptions off.
    RawReply out{static_cast<int>(response.result_int()), json::parse(response.body(), nullptr, false)};
    return out;
}

// A reply field by JSON pointer; null stands for "absent" (no reply field here is null).
struct Field {
    // Array positions count from 0: "/0/wraps/1/wrapped" is the second wrap of the first team in
    // the reply.
    std::string pointer;
    // May hold {names} like the target does; play fills them in before comparing.
    json value;
};

// Filled by position in the tables, so the order of the fields matters. The last two have
// defaults, which lets a row stop after its status.
struct Row {
    std::string who;  // a signed-in name, "" for no token, "forged" for a token never issued
    std::string method;
    std::string target;
    std::string body;  // with {names} filled in; empty for none
    int status;
    std::vector<Field> fields = {};
    // Sent as the Vantel-Version header; left empty, no such header goes out.
    std::string version = {};
};

// The order of the members matters. The folder must exist before the database inside it, the
// service reads the clock through this object, and the server uses the service. Destruction runs
// the other way, so the server goes first and the folder last. GoogleTest builds a new fixture for
// each test, so no team carries over from one to the next.
class TeamSimRouteTable : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Stands still unless a test adds to it, so time limits and event times can be checked
    // exactly.
    std::int64_t clock = 1'800'000'000;
    // The 3 is the member limit that the removal rows run into. The lambda captures this and reads
    // the clock anew at each call, so adding to the field moves the service's time.
    TeamSimService service{folder.path() + "/teams.sqlite", {100, 3, [this] { return clock; }, {}}};
    // Port 0 lets the system pick a free port; call() asks the server which one it got.
    TeamSimServer server{service, 0};
    std::map<std::string, std::string> tokens;
    // Keys are stored without braces: "team", "ann", "annDevice", "cyInvite".
    std::map<std::string, std::string> names;  // {placeholder} → value

    // Searches again after each replacement until the placeholder is gone, so a value must not
    // contain its own placeholder or the loop would not end. The +2 covers the two braces:
    // "{team}" is 4 + 2 characters. An unknown placeholder stays in the text as it is. JSON braces
    // are left alone because a quote or a closing brace follows them, not a stored name.
    std::string fill(std::string text) const {
        for (const auto& [name, value] : names)
            for (std::size_t at; (at = text.find("{" + name + "}")) != std::string::npos;)
                text.replace(at, name.size() + 2, value);
        return text;
    }
    RawReply call(const std::string& who, const std::string& method, const std::string& target,
                  const std::string& body = {}, const std::string& version = {}) {
        // Stays empty for "", so exchange sends no header. A name that has not signed in makes
        // tokens.at throw, which tells a slip in a table from a refusal by the server.
        std::string authorization;
        if (who == "forged")
            authorization = "Bearer " + std::string(64, 'f');
        else if (!who.empty())
            authorization = "Bearer " + tokens.at(who);
        return exchange(server.port(), method, fill(target), fill(body), authorization, version);
    }
    // Signs a person in as one computer; keeps the token, account and device under their name.
    void signIn(const std::string& who) {
        // Runs the two-step sign-in over HTTP but takes the code straight from the service object
        // in between. The ASSERT macros need a void function and return from this one only, so the
        // calling test goes on after a failure.
        const std::string email = who + "@example.com";
        ASSERT_EQ(call("", "POST", "/teams/sign-in", json{{"email", email}}.dump()).status, 200);
        const auto code = service.lastCode(email);
        ASSERT_TRUE(code);
        const RawReply reply =
            call("", "POST", "/teams/session",
                 json{{"email", email}, {"code", *code}, {"publicKey", "key-" + who}}.dump());
        ASSERT_EQ(reply.status, 200);
        // Signing in again under the same name overwrites these entries, so later rows act with
        // the newest session and account.
        tokens[who] = reply.body.at("sessionToken");
        names[who] = reply.body.at("accountId");
        names[who + "Device"] = reply.body.at("deviceId");
    }
    // Rows run in order against one server, and later rows build on what earlier ones changed, so
    // moving a row can change the status of those after it. A wrong status ends this call of play;
    // a wrong field is reported and the remaining fields are still checked.
    void play(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // Names the row in the failure message, as all rows share the same assertion lines.
            // The target and body are shown with their placeholders unfilled.
            SCOPED_TRACE(row.who + " " + row.method + " " + row.target + " " + row.body);
            const RawReply reply = call(row.who, row.method, row.target, row.body, row.version);
            ASSERT_EQ(reply.status, row.status) << reply.body.dump();
            // A null value passes when the pointer leads nowhere, so {"/1", nullptr} says that a
            // list has no second entry. Other values are turned into text, filled and parsed back,
            // which lets a placeholder sit at any depth: "{team}" becomes the team's id before the
            // comparison.
            for (const Field& field : row.fields) {
                const json::json_pointer pointer(field.pointer);
                if (field.value.is_null())
                    EXPECT_FALSE(reply.body.contains(pointer))
                        << field.pointer << " in " << reply.body.dump();
                else if (!reply.body.contains(pointer))
                    ADD_FAILURE() << field.pointer << " missing in " << reply.body.dump();
                else
                    EXPECT_EQ(reply.body.at(pointer), json::parse(fill(field.value.dump()))) << field.pointer;
            }
        }
    }
};

TEST_F(TeamSimRouteTable, ATeamsLifeOverHttp) {
    // Everyone signs in first, so that the ids of people still outside the team, such as
    // {cyDevice}, can be used in rows that must be refused.
    for (const char* who : {"ann", "bo", "cy", "dee"}) signIn(who);
    const RawReply created = call("ann", "POST", "/teams", R"({"nameSealed":"name-1","wrapped":"wrap-a1"})");
    ASSERT_EQ(created.status, 200);
    // Has to be stored before the first play, since fill would otherwise send the text {team}
    // itself.
    names["team"] = created.body.at("id");

    // The refusals follow a pattern: 401 without a valid session, 404 for someone outside the
    // team, 403 for a member who is not an owner. Bo's invite attempt gives 404 here and 403 once
    // bo has joined. The table stops before the acceptance because that request needs an id from a
    // reply.
    play({
        // Nobody unknown gets in.
        {"", "GET", "/teams", "", 401},
        {"forged", "GET", "/teams", "", 401},
        {"forged", "DELETE", "/teams/account", "", 401},
        {"", "PUT", "/teams/{team}/invite-proof", R"({"proof":"p"})", 401},
        {"ann",
         "GET",
         "/teams",
         "",
         200,
         {{"/0/id", "{team}"},
          {"/0/role", "owner"},
          {"/0/generation", 1},
          {"/0/rotationDue", false},
          {"/0/wraps/0/wrapped", "wrap-a1"},
          {"/0/links", json::array()},
          {"/0/invite", nullptr},
          {"/0/emailDomain", nullptr}}},
        {"ann", "GET", "/teams/nothing.here/members", "", 404},

        // Inviting and joining: the invitation's sealed record becomes the joiner's own.
        {"bo", "POST", "/teams/{team}/invites", R"({"email":"cy@example.com"})", 404},
        {"ann", "POST", "/teams/{team}/invites", R"({"email":"Bo@Example.com","sealed":"invite-bo"})", 200},
        {"bo", "GET", "/invites", "", 200, {{"/0/teamId", "{team}"}}},
    });
    // play does not hand replies back, so the invitation is fetched once more to learn its id.
    names["invite"] = call("bo", "GET", "/invites").body.at(0).at("id");
    // The role rows end where they began, with ann as owner and bo as member, and the rotation
    // rows rely on that. Generation 2 is wrapped for ann's device alone, which is why bo's shows
    // up as keyless right after. Asking for generation=2 before that rotation lists both devices,
    // as neither has a wrap for it yet. Once bo has left, the rotation to 3 clears rotationDue
    // even though it carries no wraps.
    play({
        {"cy", "POST", "/invites/{invite}/accept", "{}", 404},
        {"bo", "POST", "/invites/{invite}/accept", "{}", 200},
        {"bo",
         "GET",
         "/teams",
         "",
         200,
         {{"/0/role", "member"}, {"/0/invite", "invite-bo"}, {"/0/wraps", json::array()}}},
        {"bo", "POST", "/teams/{team}/invites", R"({"email":"cy@example.com"})", 403},
        {"cy", "GET", "/teams/{team}/members", "", 404},
        {"cy", "GET", "/teams/{team}/activity", "", 404},

        // Proofs and own records reach the owner's keyless-device list.
        {"bo", "PUT", "/teams/{team}/invite-proof", R"({"proof":"proof-bo"})", 200},
        {"bo", "PUT", "/teams/{team}/invite-proof", R"({"proof":7})", 400},
        {"cy", "PUT", "/teams/{team}/invite-proof", R"({"proof":"proof-cy"})", 404},
        {"ann",
         "GET",
         "/teams/{team}/keyless-devices",
         "",
         200,
         {{"/0/deviceId", "{boDevice}"},
          {"/0/accountId", "{bo}"},
          {"/0/email", "bo@example.com"},
          {"/0/generation", 1},
          {"/0/invite", "invite-bo"},
          {"/0/proof", "proof-bo"},
          {"/0/approval", nullptr},
          {"/1", nullptr}}},
        {"ann", "PUT", "/teams/{team}/own-record", R"({"sealed":"own-ann"})", 200},
        {"ann", "PUT", "/teams/{team}/own-record", R"({})", 400},
        {"cy", "PUT", "/teams/{team}/own-record", R"({"sealed":"own-cy"})", 404},
        {"ann", "GET", "/teams", "", 200, {{"/0/invite", "own-ann"}}},
        {"ann", "POST", "/teams/{team}/approvals",
         R"({"deviceId":"{cyDevice}","generation":1,"sealed":"ok-cy"})", 404},
        {"ann", "POST", "/teams/{team}/approvals",
         R"({"deviceId":"{boDevice}","generation":1,"sealed":"ok-bo"})", 200},
        // A wrap a member wrote for itself is no gift: an owner still lists the device, and
        // the owner's wrap takes its place.
        {"bo", "POST", "/teams/{team}/keys",
         R"({"deviceId":"{boDevice}","generation":1,"wrapped":"wrap-b1"})", 200},
        {"ann", "GET", "/teams/{team}/keyless-devices", "", 200, {{"/0/deviceId", "{boDevice}"}}},
        {"ann", "POST", "/teams/{team}/keys",
         R"({"deviceId":"{boDevice}","generation":1,"wrapped":"wrap-b1-ann"})", 200},
        {"ann", "GET", "/teams/{team}/keyless-devices", "", 200, {{"/0", nullptr}}},

        // The company domain: owners only, never excluding someone already in.
        {"bo", "PUT", "/teams/{team}/domain", R"({"domain":"example.com"})", 403},
        {"ann", "PUT", "/teams/{team}/domain", R"({"domain":"other.org"})", 409},
        {"ann", "PUT", "/teams/{team}/domain", R"({"domain":""})", 400},
        {"ann", "PUT", "/teams/{team}/domain", R"({})", 400},
        {"ann", "PUT", "/teams/{team}/domain", R"({"domain":"Example.com"})", 200},
        {"ann", "GET", "/teams", "", 200, {{"/0/emailDomain", "example.com"}}},
        {"ann", "POST", "/teams/{team}/invites", R"({"email":"eve@other.org"})", 409},
        {"ann", "PUT", "/teams/{team}/domain", R"({"domain":null})", 200},
        {"ann", "GET", "/teams", "", 200, {{"/0/emailDomain", nullptr}}},

        // Roles: owners change them, and a team always keeps an owner.
        {"bo", "PUT", "/teams/{team}/members/{bo}/role", R"({"role":"owner"})", 403},
        {"ann", "PUT", "/teams/{team}/members/{bo}/role", R"({"role":"admin"})", 400},
        {"ann", "PUT", "/teams/{team}/members/{cy}/role", R"({"role":"owner"})", 404},
        {"ann", "PUT", "/teams/{team}/members/{ann}/role", R"({"role":"member"})", 409},
        {"ann", "DELETE", "/teams/{team}/members/{ann}", "", 409},
        {"ann", "DELETE", "/teams/account", "", 409},
        {"bo", "DELETE", "/teams/{team}/members/{ann}", "", 403},
        {"ann", "PUT", "/teams/{team}/members/{bo}/role", R"({"role":"owner"})", 200},
        {"bo", "PUT", "/teams/{team}/members/{ann}/role", R"({"role":"member"})", 200},
        {"ann", "GET", "/teams", "", 200, {{"/0/role", "member"}}},
        {"ann", "POST", "/teams/{team}/rotate",
         R"({"generation":2,"nameSealed":"n","previous":"p","wraps":[]})", 403},
        {"bo", "PUT", "/teams/{team}/members/{ann}/role", R"({"role":"owner"})", 200},
        {"ann", "PUT", "/teams/{team}/members/{bo}/role", R"({"role":"member"})", 200},
        {"bo",
         "GET",
         "/teams/{team}/members",
         "",
         200,
         {{"/0/email", "ann@example.com"},
          {"/0/role", "owner"},
          {"/1/role", "member"},
          {"/1/appVersions/0", "2.1.0"}},
         "2.1.0"},

        // Rotation: only the next generation, only to devices of members.
        {"ann", "POST", "/teams/{team}/rotate",
         R"({"generation":3,"nameSealed":"name-3","previous":"prev-2","wraps":[]})", 409},
        {"ann", "POST", "/teams/{team}/rotate",
         R"({"generation":2,"nameSealed":"name-2","previous":"prev-1","wraps":[{"deviceId":"{cyDevice}","wrapped":"w"}]})",
         409},
        {"ann", "POST", "/teams/{team}/rotate",
         R"({"generation":2,"nameSealed":"name-2","previous":"prev-1"})", 400},
        {"ann",
         "GET",
         "/teams/{team}/keyless-devices?generation=2",
         "",
         200,
         {{"/0/generation", 2}, {"/1/generation", 2}, {"/2", nullptr}}},
        {"ann", "POST", "/teams/{team}/rotate",
         R"({"generation":2,"nameSealed":"name-2","previous":"prev-1","wraps":[{"deviceId":"{annDevice}","wrapped":"wrap-a2"}]})",
         200},
        {"ann",
         "GET",
         "/teams",
         "",
         200,
         {{"/0/generation", 2},
          {"/0/nameSealed", "name-2"},
          {"/0/links/0/generation", 2},
          {"/0/links/0/previous", "prev-1"},
          {"/0/wraps/1/generation", 2},
          {"/0/wraps/1/wrapped", "wrap-a2"}}},
        {"ann",
         "GET",
         "/teams/{team}/keyless-devices",
         "",
         200,
         {{"/0/deviceId", "{boDevice}"}, {"/0/generation", 2}, {"/1", nullptr}}},

        // Leaving: a rotation falls due, the leaver loses the team and is no longer named.
        {"bo", "DELETE", "/teams/{team}/members/{bo}", "", 200},
        {"bo", "GET", "/teams", "", 200, {{"/0", nullptr}}},
        {"bo", "GET", "/teams/{team}/changes?after=0", "", 404},
        {"ann", "GET", "/teams", "", 200, {{"/0/rotationDue", true}}},
        {"ann", "GET", "/teams/{team}/keyless-devices?generation=3", "", 200, {{"/1", nullptr}}},
        {"ann", "GET", "/teams/{team}/activity", "", 200, {{"/0/kind", "left"}, {"/0/actor", nullptr}}},
        {"ann", "POST", "/teams/{team}/rotate",
         R"({"generation":3,"nameSealed":"name-3","previous":"prev-2","wraps":[]})", 200},
        {"ann", "GET", "/teams", "", 200, {{"/0/rotationDue", false}}},

        // Removal: owners only; past the team limit (three here) nobody else joins.
        {"ann", "POST", "/teams/{team}/invites", R"({"email":"cy@example.com"})", 200},
        {"ann", "POST", "/teams/{team}/invites", R"({"email":"dee@example.com"})", 200},
        {"ann", "POST", "/teams/{team}/invites", R"({"email":"bo@example.com"})", 200},
    });
    // Position 0 is enough, as the invitation bo accepted earlier is used up and leaves one
    // pending for each person here. The keys come out as cyInvite, deeInvite and boInvite.
    for (const char* who : {"cy", "dee", "bo"})
        names[std::string(who) + "Invite"] = call(who, "GET", "/invites").body.at(0).at("id");
    // Ann, cy and dee make three, so bo's acceptance gives 413 but does not use up the invitation:
    // the same id works in the last row, after cy's removal has freed a place.
    play({
        {"cy", "POST", "/invites/{cyInvite}/accept", "{}", 200},
        {"dee", "POST", "/invites/{deeInvite}/accept", "{}", 200},
        {"bo", "POST", "/invites/{boInvite}/accept", "{}", 413},
        {"dee", "DELETE", "/teams/{team}/members/{cy}", "", 403},
        {"ann", "DELETE", "/teams/{team}/members/{bo}", "", 404},
        {"ann", "DELETE", "/teams/{team}/members/{cy}", "", 200},
        {"ann", "GET", "/teams", "", 200, {{"/0/rotationDue", true}}},
        {"ann",
         "GET",
         "/teams/{team}/activity",
         "",
         200,
         {{"/0/kind", "removed"}, {"/0/actor", "ann@example.com"}, {"/0/target", nullptr}}},
        {"bo", "POST", "/invites/{boInvite}/accept", "{}", 200},
    });

    // The whole record of the team, newest first.
    const RawReply activity = call("ann", "GET", "/teams/{team}/activity");
    std::vector<std::string> kinds;
    for (const json& event : activity.body) {
        kinds.push_back(event.at("kind"));
        // The clock has not moved in this test, so even the oldest event carries the current
        // value.
        EXPECT_EQ(event.at("at"), clock);
    }
    // Refused requests leave no entry, and neither do invitations, proofs, own records, approvals
    // or single wraps. The four role entries are, from the oldest: bo owner, ann member, ann
    // owner, bo member.
    EXPECT_EQ(kinds, (std::vector<std::string>{"joined", "removed", "joined", "joined", "key-changed", "left",
                                               "key-changed", "made-member", "made-owner", "made-member",
                                               "made-owner", "domain", "domain", "joined", "created"}));
    // Entry 11 is the clearing of the domain, which has no detail. Entry 12, one older, is the
    // setting of it, kept in lower case although it was sent as "Example.com".
    EXPECT_FALSE(activity.body.at(11).contains("detail"));
    EXPECT_EQ(activity.body.at(12).at("detail"), "example.com");

    // Dee must become an owner first, or ann's deletion would give 409 as it did earlier. Dee's
    // own deletion succeeds although dee is the last owner, because bo is gone by then and nobody
    // else is left in the team.
    play({
        // Deleting an account: with an owner left, a member goes freely and every session ends.
        {"ann", "PUT", "/teams/{team}/members/{dee}/role", R"({"role":"owner"})", 200},
        {"ann", "DELETE", "/teams/account", "", 200},
        {"ann", "GET", "/teams", "", 401},
        {"dee", "GET", "/teams", "", 200, {{"/0/role", "owner"}, {"/0/rotationDue", true}}},
        {"dee",
         "GET",
         "/teams/{team}/members",
         "",
         200,
         {{"/0/email", "bo@example.com"}, {"/1/email", "dee@example.com"}, {"/2", nullptr}}},
        {"bo", "DELETE", "/teams/account", "", 200},
        // The last one in a team takes it with them.
        {"dee", "DELETE", "/teams/account", "", 200},
    });
    // A deleted account's address signs in as a new account.
    const std::string oldAnn = names["ann"];
    // Overwrites names["ann"], which is why the old id was copied beforehand.
    signIn("ann");
    EXPECT_NE(names["ann"], oldAnn);
    play({{"ann", "GET", "/teams", "", 200, {{"/0", nullptr}}}});
}

TEST_F(TeamSimRouteTable, CodeAndInvitationLimits) {
    // The code used here does not count towards the limit, so five more requests pass and the next
    // one gets 429.
    signIn("ann");
    // Five codes an hour for an address that has not signed in with one since.
    for (int i = 0; i < 5; ++i) play({{"", "POST", "/teams/sign-in", R"({"email":"ann@example.com"})", 200}});
    // The code "12345" is one character short of a real one, so it cannot match by chance.
    play(
        {{"", "POST", "/teams/sign-in", R"({"email":"ann@example.com"})", 429},
         {"", "POST", "/teams/session", R"({"email":"ann@example.com","code":"12345","publicKey":"k"})", 401},
         {"", "POST", "/teams/sign-in", R"({"mail":"ann@example.com"})", 400}});
    // Ann's session from the start still works; asking for further codes does not end it.
    const RawReply created = call("ann", "POST", "/teams", R"({"nameSealed":"n","wrapped":"w"})");
    names["team"] = created.body.at("id");
    // Pending invitations do not count as members: thirty go out although the team limit is 3.
    for (int i = 0; i < 30; ++i)
        play({{"ann", "POST", "/teams/{team}/invites",
               json{{"email", "p" + std::to_string(i) + "@example.com"}}.dump(), 200}});
    play({{"ann", "POST", "/teams/{team}/invites", R"({"email":"late@example.com"})", 429}});
    // Moves on by exactly one day in seconds, the point at which invitations are accepted again.
    clock += 86400;
    play({{"ann", "POST", "/teams/{team}/invites", R"({"email":"late@example.com"})", 200}});
}

}  // namespace
}  // namespace vantel
