/*
 * Runs the Teams record decoders on literal JSON and compares the resulting structs field by
 * field, then checks the encoders by the exact text they produce. Decoding is all or nothing: a
 * reply either gives complete records or throws TeamsDecodingError, with no partial list in
 * between. Unknown fields are ignored and unknown event kinds pass through, while a missing or
 * wrongly typed required field is an error. The last tests cover the session record, which must
 * survive being encoded and decoded again, and the clean-up of the email kept in it.
 */
#include "Teams/TeamsRecords.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantel {
namespace {

// One team object without the list brackets, because the decoder takes a list; the test adds them.
// The optional fields are left out on purpose.
const char* const team = R"({"id":"t1","nameSealed":"n","role":"owner","generation":2,
  "wraps":[{"generation":2,"wrapped":"w"}],"links":[{"generation":2,"previous":"p"}]})";

TEST(TeamsRecords, TeamDecodesWithOptionalsAbsent) {
    const auto teams = decodeTeams(QByteArray("[") + team + "]");
    ASSERT_EQ(teams.size(), 1u);
    // The values are given by position, so they must follow the member order of RemoteTeam. An
    // absent rotationDue comes out as false, the absent optional texts as nullopt.
    const RemoteTeam expected{"t1",       "n",        "owner", std::nullopt, 2,
                              {{2, "w"}}, {{2, "p"}}, false,   std::nullopt, std::nullopt};
    EXPECT_EQ(teams[0], expected);
    EXPECT_TRUE(teams[0].isOwner());
}

TEST(TeamsRecords, TeamOptionalsAndRoles) {
    // The first team sends null for rotationDue and emailDomain, which must read the same as
    // leaving them out, and a nested field the decoder doesn't know. The second gives every
    // optional here a value.
    const auto teams = decodeTeams(R"([
      {"id":"a","nameSealed":"n","role":"Owner","generation":1,"wraps":[],"links":[],"rotationDue":null,
       "emailDomain":null,"extra":{"nested":[1,2]}},
      {"id":"b","nameSealed":"n","role":"member","generation":1,"wraps":[],"links":[],"rotationDue":true,
       "wrapped":"x","emailDomain":"example.com","invite":"i"}])");
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_FALSE(teams[0].isOwner());  // only the exact "owner"
    EXPECT_FALSE(teams[0].rotationDue);
    EXPECT_EQ(teams[0].emailDomain, std::nullopt);
    EXPECT_TRUE(teams[1].rotationDue);
    EXPECT_FALSE(teams[1].isOwner());
    EXPECT_EQ(teams[1].wrapped, QString("x"));
    EXPECT_EQ(teams[1].emailDomain, QString("example.com"));
    EXPECT_EQ(teams[1].invite, QString("i"));
}

// Each reply must fail as a whole; one bad element spoils the list.
TEST(TeamsRecords, MalformedRepliesFailWhole) {
    // Holding the decode call as a closure lets replies for different decoders share one table.
    struct Case {
        const char* name;
        std::function<void()> decode;
    };
    // Captures only the pointer, which is enough because each argument is a string literal and
    // outlives the table.
    const auto teams = [](const char* json) { return [json] { decodeTeams(json); }; };
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold, so it must be
    // refused and not wrapped or rounded. The row on wire spelling has accountId and deviceId,
    // while a stored session spells the account accountID.
    const Case cases[] = {
        {"team without wraps",
         teams(R"([{"id":"a","nameSealed":"n","role":"owner","generation":1,"links":[]}])")},
        {"team without links",
         teams(R"([{"id":"a","nameSealed":"n","role":"owner","generation":1,"wraps":[]}])")},
        {"null required text",
         teams(R"([{"id":null,"nameSealed":"n","role":"owner","generation":1,"wraps":[],"links":[]}])")},
        {"fractional generation",
         teams(R"([{"id":"a","nameSealed":"n","role":"owner","generation":1.5,"wraps":[],"links":[]}])")},
        {"generation as text",
         teams(R"([{"id":"a","nameSealed":"n","role":"owner","generation":"1","wraps":[],"links":[]}])")},
        {"rotationDue as text",
         teams(
             R"([{"id":"a","nameSealed":"n","role":"o","generation":1,"wraps":[],"links":[],"rotationDue":"yes"}])")},
        {"bad wrap element",
         teams(
             R"([{"id":"a","nameSealed":"n","role":"o","generation":1,"wraps":[{"generation":1}],"links":[]}])")},
        {"object where a list belongs", teams(R"({"id":"a"})")},
        {"malformed JSON", teams("[")},
        {"invalid UTF-8", teams("[\"\xff\"]")},
        {"too large for 64 bits",
         [] { decodeInvites(R"([{"id":"a","teamId":"t","invitedAt":9223372036854775808}])"); }},
        {"change without at",
         [] {
             decodeChangePage(
                 R"({"changes":[{"seq":1,"deviceId":"d","generation":1,"sealed":"s"}],"more":false})");
         }},
        {"page without more", [] { decodeChangePage(R"({"changes":[]})"); }},
        {"member appVersions holding a number",
         [] { decodeMembers(R"([{"accountId":"a","email":"e","role":"member","appVersions":[1]}])"); }},
        {"device without publicKey", [] { decodeDevices(R"([{"deviceId":"d","generation":1}])"); }},
        {"event without kind", [] { decodeEvents(R"([{"at":1}])"); }},
        {"session with wire spelling",
         [] { decodeSession(R"({"token":"t","accountId":"a","deviceId":"d","email":"e"})"); }},
    };
    // EXPECT_THROW carries on after a failure, so one run reports each broken row by its name.
    for (const Case& c : cases) EXPECT_THROW(c.decode(), TeamsDecodingError) << c.name;
}

TEST(TeamsRecords, ListsAndPagesDecode) {
    // A time before 1970 is kept as it is; the decoder checks the type, not the range.
    EXPECT_EQ(decodeInvites(R"([{"id":"i","teamId":"t","invitedAt":-5}])"),
              (std::vector<RemoteInvite>{{"i", "t", -5}}));

    const auto members = decodeMembers(R"([{"accountId":"a","email":"e","role":"owner"},
        {"accountId":"b","email":"f","role":"member","appVersions":["1.2.3"]}])");
    // No list at all stays distinct from a list with entries: nullopt for the first member, one
    // version for the second.
    EXPECT_EQ(members[0].appVersions, std::nullopt);
    EXPECT_EQ(members[1].appVersions, QStringList{"1.2.3"});

    const auto events = decodeEvents(R"([{"at":1700000000,"kind":"domain","actor":"Ann"},
        {"at":1,"kind":"something-new","target":"Bo","detail":"x"}])");
    EXPECT_EQ(events[0], (RemoteEvent{1700000000, "domain", "Ann", std::nullopt, std::nullopt}));
    EXPECT_EQ(events[1].kind, "something-new");  // passed on unchanged

    const auto devices = decodeDevices(R"([{"deviceId":"d","publicKey":"k","generation":3}])");
    // The five trailing members are the optional ones and stay empty when the reply leaves them
    // out.
    EXPECT_EQ(devices[0], (RemoteDevice{"d", "k", 3, {}, {}, {}, {}, {}}));

    // A default ChangePage is the empty last page: no changes and more set to false.
    EXPECT_EQ(decodeChangePage(R"({"changes":[],"more":false})"), ChangePage{});
    // Field order doesn't matter here, and the unknown "new" is skipped.
    const auto page = decodeChangePage(
        R"({"more":true,"changes":[{"seq":7,"deviceId":"d","generation":2,"sealed":"s","at":9,"accountId":"a","new":1}]})");
    EXPECT_TRUE(page.more);
    EXPECT_EQ(page.changes, (std::vector<RemoteChange>{{7, "d", 2, "s", 9, QString("a")}}));
}

TEST(TeamsRecords, EncodingIsPlainAndRoundTrips) {
    // Compared as exact text, so added whitespace or another key order would fail.
    EXPECT_EQ(encodeSealedChange({4, "abc="}), R"({"generation":4,"sealed":"abc="})");

    const TeamsSession session{"tok", "acc", "dev", "ann@example.com"};
    const QByteArray json = encodeSession(session);
    EXPECT_FALSE(json.contains(' '));
    // The stored form writes accountID. Changing that spelling would leave sessions already in a
    // keychain unreadable.
    EXPECT_TRUE(json.contains(R"("accountID":"acc")"));
    EXPECT_EQ(decodeSession(json), session);
}

TEST(TeamsRecords, SessionEmailIsTrimmedAndLowerCased) {
    // The no-break space U+00A0 and the em space U+2003 are trimmed like plain spaces and tabs.
    EXPECT_EQ(sessionEmail(QString::fromUtf8(" \t\u00a0\u2003Ann@Example.COM \t")), "ann@example.com");
    EXPECT_EQ(sessionEmail("\nann@example.com\n"), "\nann@example.com\n");  // line breaks stay
}

}  // namespace
}  // namespace vantel
