// The stand-in's rules for what a member may store: key wraps only for keyless devices, values
// no larger than their records need and counted against the team's storage, teams an account
// may be in, and the mail domains that may sign in.
#include "TeamSimService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantel {
namespace {

using nlohmann::json;

// Drives the service without a network, handing it requests and reading the replies. A test calls
// start first, because send uses the service without checking that it exists. Then signIn yields a
// Person whose token signs later requests, and createTeam and join build a team from such people.
class TeamSimLimits : public ::testing::Test {
protected:
    // Declared before the service, so it is destroyed after it and the database's folder outlasts
    // its user.
    test::TemporaryFolder folder;
    std::optional<TeamSimService> service;

    void start(TeamSimService::Options options) {
        // Set here for every test, over whatever page size the caller's options held.
        options.pageSize = 100;
        service.emplace(folder.path() + "/teams.sqlite", std::move(options));
    }
    // A null body is sent as an empty string, not as the text "null", and an empty token as no
    // authorization at all. A route that wants an empty object must be given json::object().
    TeamSimService::Reply send(const std::string& method, const std::string& target,
                               const json& body = nullptr, const std::string& token = {}) {
        return service->handle({method,
                                target,
                                token.empty() ? "" : "Bearer " + token,
                                body.is_null() ? std::string() : body.dump(),
                                {}});
    }
    struct Person {
        std::string token, account, device;
    };
    // Goes through the real two steps: ask for a code, then trade it with a public key for a
    // session. The code is taken from the service, not from mail. Signing in again with the same
    // address and another key gives a further device, as annLaptop shows below.
    Person signIn(const std::string& email, const std::string& key) {
        EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", email}}).status, 200);
        const auto code = service->lastCode(email);
        // An ASSERT macro cannot be used in a function that returns a value, so the failure is
        // recorded by hand. The caller gets an empty Person and the test runs on.
        if (!code) {
            ADD_FAILURE() << "no code for " << email;
            return {};
        }
        const json reply = json::parse(
            send("POST", "/teams/session", {{"email", email}, {"code", *code}, {"publicKey", key}}).body);
        return {reply.at("sessionToken"), reply.at("accountId"), reply.at("deviceId")};
    }
    // The wrap sent along becomes the key of generation 1 for the device the owner is signed in
    // on.
    std::string createTeam(const Person& owner, const std::string& name = "bmFtZQ==") {
        const auto reply =
            send("POST", "/teams", {{"nameSealed", name}, {"wrapped", "wrap-owner"}}, owner.token);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body).value("id", "");
    }
    // The owner invites, and the joiner finds and accepts the invitation under their own token.
    // The last invitation listed is taken, so the joiner should have no other open. A failed
    // ASSERT leaves only this function; the calling test carries on.
    void join(const std::string& team, const Person& owner, const Person& joiner, const std::string& email) {
        ASSERT_EQ(send("POST", "/teams/" + team + "/invites", {{"email", email}}, owner.token).status, 200);
        const json invites = json::parse(send("GET", "/invites", nullptr, joiner.token).body);
        ASSERT_FALSE(invites.empty());
        ASSERT_EQ(send("POST", "/invites/" + invites.back().at("id").get<std::string>() + "/accept",
                       json::object(), joiner.token)
                      .status,
                  200);
    }
    // Returns just the status, so that refusals can be compared in a table.
    int putKey(const std::string& team, const Person& by, const std::string& device, std::int64_t generation,
               const std::string& wrapped = "wrap") {
        return send("POST", "/teams/" + team + "/keys",
                    {{"deviceId", device}, {"generation", generation}, {"wrapped", wrapped}}, by.token)
            .status;
    }
    // Reads the first team listed, so it suits a person who is in one team. The wraps are those
    // for the device behind the token, not for the whole team.
    json wraps(const Person& who) {
        return json::parse(send("GET", "/teams", nullptr, who.token).body)[0].at("wraps");
    }
};

TEST_F(TeamSimLimits, KeyWrapsGoOnlyToKeylessDevicesFromThoseWhoHoldTheKey) {
    start({});
    const Person ann = signIn("ann@example.com", "key-a");
    const Person bo = signIn("bo@example.com", "key-b");
    const Person cy = signIn("cy@example.com", "key-c");
    // A second device of ann's account. It holds no wrap, although her first device does.
    const Person annLaptop = signIn("ann@example.com", "key-a2");
    const std::string team = createTeam(ann);
    join(team, ann, bo, "bo@example.com");
    join(team, ann, cy, "cy@example.com");
    // From here bo's device holds the key, while cy's and ann's laptop do not; the cases below
    // rest on that.
    ASSERT_EQ(putKey(team, ann, bo.device, 1, "wrap-bo"), 200);

    // The cases run in order on one team, so each refusal must change nothing: ann's laptop has to
    // be still keyless when its turn to succeed comes, and the repeat after it fails because that
    // wrap was kept. The current generation is 1. Generations 0 and 7 are conflicts, while 2, the
    // next one, is forbidden to plain members but open to the owner further down.
    const struct {
        const char* what;
        const Person& by;
        std::string device;
        std::int64_t generation;
        int status;
    } cases[] = {
        {"a member overwrites the owner's wrap", bo, ann.device, 1, 409},
        {"the owner overwrites a member's wrap", ann, bo.device, 1, 409},
        {"a member without the key gives it", cy, annLaptop.device, 1, 403},
        {"a made-up generation", bo, annLaptop.device, 7, 409},
        {"an older generation", bo, annLaptop.device, 0, 409},
        {"a member gives the next key, which nobody holds yet", bo, annLaptop.device, 2, 403},
        {"a member without the key gives itself the next one", cy, cy.device, 2, 403},
        {"a key holder to a keyless device", bo, annLaptop.device, 1, 200},
        {"the same device again", bo, annLaptop.device, 1, 409},
        {"a keyless computer gives itself the key it recovered", cy, cy.device, 1, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(putKey(team, c.by, c.device, c.generation), c.status) << c.what;
    // The statuses alone would not show that the refused overwrites left the stored wraps as they
    // were.
    EXPECT_EQ(wraps(ann), json::parse(R"([{"generation":1,"wrapped":"wrap-owner"}])"));
    EXPECT_EQ(wraps(bo), json::parse(R"([{"generation":1,"wrapped":"wrap-bo"}])"));

    // A wrap posted for the next generation before a rotation made it is of another key: the
    // rotation leaves that device keyless for the new key.
    ASSERT_EQ(putKey(team, ann, bo.device, 2, "early"), 200);
    // Only ann's own device is given a wrap for generation 2, so bo's must come from a later
    // putKey.
    ASSERT_EQ(send("POST", "/teams/" + team + "/rotate",
                   {{"generation", 2},
                    {"nameSealed", "bjI="},
                    {"previous", "cDE="},
                    {"wraps", json::array({{{"deviceId", ann.device}, {"wrapped", "wrap-owner-2"}}})}},
                   ann.token)
                  .status,
              200);
    // Just the wrap of generation 1 is left; had the early one been kept, there would be two.
    EXPECT_EQ(wraps(bo).size(), 1u);
    // Other devices may be keyless as well, so bo's is searched for and not expected at a fixed
    // place.
    bool listed = false;
    for (const json& device :
         json::parse(send("GET", "/teams/" + team + "/keyless-devices", nullptr, ann.token).body))
        listed = listed || device.at("deviceId") == bo.device;
    EXPECT_TRUE(listed);
    // A device that already had a wrap for this generation would get 409, so the 200 also shows
    // that the early one is gone.
    EXPECT_EQ(putKey(team, ann, bo.device, 2, "wrap-bo-2"), 200);
}

TEST_F(TeamSimLimits, StoredValuesAreCappedAndCountedInTheTeamsBytes) {
    TeamSimService::Options options;
    // Small enough that one name of the largest size, 4096 bytes, leaves only 1404 for everything
    // else.
    options.teamStorageLimit = 5500;
    start(std::move(options));
    const Person ann = signIn("ann@example.com", "key-a");
    const Person bo = signIn("bo@example.com", "key-b");
    // One byte over the cap for sealed values; the team created below has a name of exactly 4096
    // and is accepted.
    const std::string big(4097, 'x');
    // Wraps, public keys and proofs have a smaller cap, which 1025 bytes exceed.
    const std::string wide(1025, 'x');
    EXPECT_EQ(send("POST", "/teams", {{"nameSealed", big}, {"wrapped", "w"}}, ann.token).status, 400);
    EXPECT_EQ(send("POST", "/teams", {{"nameSealed", "n"}, {"wrapped", wide}}, ann.token).status, 400);
    EXPECT_EQ(
        send("POST", "/teams/session", {{"email", "ann@example.com"}, {"code", "1"}, {"publicKey", wide}})
            .status,
        400);
    const std::string team = createTeam(ann, std::string(4096, 'n'));
    join(team, ann, bo, "bo@example.com");
    const std::string path = "/teams/" + team;
    for (const auto& [route, body] : std::vector<std::pair<std::string, json>>{
             {"/own-record", {{"sealed", big}}}, {"/invite-proof", {{"proof", wide}}}})
        EXPECT_EQ(send("PUT", path + route, body, bo.token).status, 400) << route;
    EXPECT_EQ(send("POST", path + "/approvals", {{"deviceId", bo.device}, {"generation", 1}, {"sealed", big}},
                   ann.token)
                  .status,
              400);
    // The device is still keyless and the generation is right, so only the size can be at fault.
    EXPECT_EQ(putKey(team, ann, bo.device, 1, wide), 400);
    EXPECT_EQ(
        send("POST", path + "/invites", {{"email", "cy@example.com"}, {"sealed", big}}, ann.token).status,
        400);
    // The name has 250 + 4 = 254 characters, over the 253 that DNS allows, and its first label is
    // over 63.
    EXPECT_EQ(send("PUT", path + "/domain", {{"domain", std::string(250, 'd') + ".com"}}, ann.token).status,
              400);

    // What is kept counts: the name, the invitation and the approvals fill the team, and
    // then neither a change nor another record fits.
    const json change{{"changes", json::array({{{"generation", 1}, {"sealed", std::string(100, 'c')}}})},
                      {"batchKey", "b1"}};
    EXPECT_EQ(send("POST", path + "/changes", change, ann.token).status, 200);
    // The name and the change already take 4096 + 100 = 4196 bytes. With 1500 more that is 5696,
    // over 5500; with 1000, as in the next request, it is 5196 and fits.
    EXPECT_EQ(send("PUT", path + "/own-record", {{"sealed", std::string(1500, 'r')}}, bo.token).status, 413);
    EXPECT_EQ(send("PUT", path + "/own-record", {{"sealed", std::string(1000, 'r')}}, bo.token).status, 200);
    EXPECT_EQ(send("POST", path + "/changes", change, ann.token).status,
              200);  // the same batch, already kept
    // A new batch key makes this a new batch, and 5196 + 700 = 5896 is over the limit.
    EXPECT_EQ(send("POST", path + "/changes",
                   {{"changes", json::array({{{"generation", 1}, {"sealed", std::string(700, 'c')}}})},
                    {"batchKey", "b2"}},
                   ann.token)
                  .status,
              413);
    // A member who leaves takes their records with them, and their bytes are free again.
    ASSERT_EQ(send("DELETE", path + "/members/" + bo.account, nullptr, bo.token).status, 200);
    // This fits only because bo's 1000 bytes were given back: 4196 + 1000 is 5196 again, where
    // keeping both records would make 6196.
    EXPECT_EQ(send("PUT", path + "/own-record", {{"sealed", std::string(1000, 'o')}}, ann.token).status, 200);
}

TEST_F(TeamSimLimits, AnAccountIsInAtMostSoManyTeams) {
    TeamSimService::Options options;
    options.teamsPerAccount = 2;
    start(std::move(options));
    const Person ann = signIn("ann@example.com", "key-a");
    const Person bo = signIn("bo@example.com", "key-b");
    const std::string first = createTeam(ann);
    // The second team brings ann to the limit of two.
    createTeam(ann);
    EXPECT_EQ(send("POST", "/teams", {{"nameSealed", "n"}, {"wrapped", "w"}}, ann.token).status, 413);
    // The limit is counted for each account, so bo can still create a team.
    const std::string bos = createTeam(bo);
    // Inviting an account that is full succeeds; the limit is applied when the invitation is
    // accepted.
    ASSERT_EQ(send("POST", "/teams/" + bos + "/invites", {{"email", "ann@example.com"}}, bo.token).status,
              200);
    const std::string invite = json::parse(send("GET", "/invites", nullptr, ann.token).body)[0].at("id");
    EXPECT_EQ(send("POST", "/invites/" + invite + "/accept", json::object(), ann.token).status, 413);
    // Deleting a team frees a place. The refused invitation was not used up, so the same id is
    // accepted afterwards.
    ASSERT_EQ(send("DELETE", "/teams/" + first, nullptr, ann.token).status, 200);
    EXPECT_EQ(send("POST", "/invites/" + invite + "/accept", json::object(), ann.token).status, 200);
}

TEST_F(TeamSimLimits, OnlyTheCompanysDomainsSignIn) {
    TeamSimService::Options options;
    options.signInDomains = {"example.com", "example.org"};
    start(std::move(options));
    // The domain is compared as a whole and without regard to case: neither a subdomain nor a
    // longer name with the same ending passes. An address that is well formed but not allowed gets
    // 403, a malformed one 400.
    for (const auto& [email, status] :
         std::vector<std::pair<std::string, int>>{{"Ann@Example.com", 200},
                                                  {"bo@example.org", 200},
                                                  {"eve@other.net", 403},
                                                  {"eve@sub.example.com", 403},
                                                  {"eve@badexample.com", 403},
                                                  {"a.b+tag@example.com", 200},
                                                  // routed on by relays
                                                  {"x%other.net@example.com", 403},
                                                  {"other.net!x@example.com", 403},
                                                  {".x@example.com", 403},
                                                  {"x..y@example.com", 403},
                                                  {"x:y@example.com", 403},
                                                  {"\xc3\xa9@example.com", 403},
                                                  // no second "@", no quotes
                                                  {"@other.net:x@example.com", 400},
                                                  {"\"x@other.net\"@example.com", 400}})
        EXPECT_EQ(send("POST", "/teams/sign-in", {{"email", email}}).status, status) << email;
    // The session route checks the domain itself, so skipping the sign-in request does not get
    // around the rule.
    EXPECT_EQ(
        send("POST", "/teams/session", {{"email", "eve@other.net"}, {"code", "123456"}, {"publicKey", "k"}})
            .status,
        403);
    // An allowed address still gets through both steps; signIn records any failure itself.
    signIn("ann@example.com", "key-a");
}

TEST_F(TeamSimLimits, AnIPv6ClientsCodesCountByItsSlash64) {
    start({});
    // The request is built here because send has no parameter for the client's address. The email
    // stays the same throughout, so differing answers come from the address alone.
    const auto ask = [&](const std::string& peer) {
        return service
            ->handle({"POST", "/teams/sign-in", "", json{{"email", "ann@example.com"}}.dump(), {}, peer})
            .status;
    };
    std::vector<int> statuses;
    // Six different addresses within one /64 share a single count: five are served and the sixth
    // is refused.
    for (int n = 1; n <= 6; ++n) statuses.push_back(ask("2001:db8:1:2::" + std::to_string(n)));
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200, 429}));
    EXPECT_EQ(ask("2001:db8:1:3::1"), 200);  // another /64
    // IPv4, also as IPv4-mapped, still counts each address on its own.
    for (int n = 0; n < 5; ++n) EXPECT_EQ(ask("::ffff:192.0.2.1"), 200);
    // The five mapped requests used up this address's count, so its plain form is the sixth.
    EXPECT_EQ(ask("192.0.2.1"), 429);
    // Mapped addresses all have the same upper 64 bits; counted as IPv6 they would share one
    // limit, and this neighbour would be refused.
    EXPECT_EQ(ask("::ffff:192.0.2.2"), 200);
}

}  // namespace
}  // namespace vantel
