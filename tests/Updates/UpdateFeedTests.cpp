// Versions, the strict feed document and the notice that a check builds from it.
#include "Support/SemanticVersion.h"
#include "Updates/ReleaseInfo.h"
#include "Updates/UpdateNotice.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Covers the part of updating that needs no network: version texts are parsed and ordered, feed
// bytes are decoded into ReleaseInfo values, and UpdateNotice::make() chooses from those what to
// offer to a running version and words the message. Most tests walk a table in which an empty
// optional stands for a refusal or for nothing to offer. feed() wraps raw JSON for the decoder,
// while release() builds the structs directly, so the notice tests don't depend on decoding.
TEST(SemanticVersion, ParsesOnlyCanonicalTexts) {
    const struct {
        // UTF-16, so that the table can hold a full-width 1 and an Arabic-Indic 2. Unicode counts
        // both as digits, but the parser must take only 0 to 9.
        const char16_t* text;
        // A part has at most nine digits, so 123456789 parses and 1234567890 doesn't. A zero may
        // stand alone but not lead: "0.0.0" parses, "1.02.3" doesn't.
        bool parses;
    } cases[] = {
        {u"1.2.3", true},         {u"0.0.0", true},       {u"1.0.0", true},   {u"1.2.0", true},
        {u"1.2.123456789", true}, {u"01.2.3", false},     {u"1.02.3", false}, {u"1.2.03", false},
        {u"1.2", false},          {u"1.2.3.4", false},    {u"1..3", false},   {u".1.2", false},
        {u"1.2.3.", false},       {u" 1.2.3", false},     {u"1.2.3 ", false}, {u"v1.2.3", false},
        {u"1.2.3-beta", false},   {u"1.2.3+5", false},    {u"+1.2.3", false}, {u"1.2.1234567890", false},
        {u"\uFF11.2.3", false},   {u"1.\u0662.3", false}, {u"", false},       {u"-1.2.3", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto version = SemanticVersion::parse(text);
        EXPECT_EQ(version.has_value(), c.parses) << text.toStdString();
        if (version) {
            // Accepted texts come back unchanged, so a version has just one spelling and its text
            // can be compared or put into a file name.
            EXPECT_EQ(version->description(), text);
        }
    }
}

TEST(SemanticVersion, OrdersNumerically) {
    // Dereferences without a check, so pass only texts that parse.
    auto v = [](const char* text) { return *SemanticVersion::parse(QString::fromLatin1(text)); };
    // Compared as text, "0.9.12" would come after "0.10.0", because '9' is greater than '1'.
    EXPECT_GT(v("0.10.0"), v("0.9.12"));
    EXPECT_GT(v("10.0.0"), v("9.9.9"));
    EXPECT_GT(v("1.10.0"), v("1.9.9"));
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(v("1.2.3"), (SemanticVersion{1, 2, 3}));
    EXPECT_LT(v("1.2.3"), v("1.2.4"));
    EXPECT_TRUE(SemanticVersion::current().has_value());
}

// The argument is pasted in as raw JSON without a check, so a case can pass several releases or
// broken ones.
QByteArray feed(const char* releases) {
    return QByteArray("{\"releases\":[") + releases + "]}";
}

// Holds version, date, notes and important, and none of the optional keys.
const char* const release150 = R"({"version":"1.5.0","date":"2026-01-02","notes":["Faster"],"important":[]})";

// One bad release discards the whole document: a valid 1.5.0 followed by a 1.4.0 without
// "important" yields nothing, not a list of one. The decoder checks that a version is text but not
// its form, so "1.2" is kept here and passed over later by UpdateNotice::make().
TEST(ReleaseFeed, ReadsStrictlyAllOrNothing) {
    const struct {
        const char* name;
        QByteArray body;
        std::optional<std::size_t> releases;
    } cases[] = {
        {"empty list", feed(""), 0},
        {"one release", feed(release150), 1},
        {"unknown keys ignored",
         R"({"releases":[{"version":"1.5.0","date":"d","notes":[],"important":[],"extra":1}],"other":true})",
         1},
        {"nulls of optionals are absent",
         feed(
             R"({"version":"1.5.0","date":"d","notes":[],"important":[],"teams":null,"withdrawn":null,"sha256":null,"size":null})"),
         1},
        {"version 1.2 is kept", feed(R"({"version":"1.2","date":"d","notes":[],"important":[]})"), 1},
        {"release without important",
         feed((std::string(release150) + R"(,{"version":"1.4.0","date":"d","notes":[]})").c_str()),
         std::nullopt},
        {"null required key", feed(R"({"version":"1.5.0","date":null,"notes":[],"important":[]})"),
         std::nullopt},
        {"size as text", feed(R"({"version":"1.5.0","date":"d","notes":[],"important":[],"size":"5"})"),
         std::nullopt},
        {"size with fraction", feed(R"({"version":"1.5.0","date":"d","notes":[],"important":[],"size":5.5})"),
         std::nullopt},
        {"teams as number", feed(R"({"version":"1.5.0","date":"d","notes":[],"important":[],"teams":3})"),
         std::nullopt},
        {"note not a text", feed(R"({"version":"1.5.0","date":"d","notes":[1],"important":[]})"),
         std::nullopt},
        {"version as number", feed(R"({"version":1,"date":"d","notes":[],"important":[]})"), std::nullopt},
        {"no releases key", "{}", std::nullopt},
        {"releases not a list", R"({"releases":{}})", std::nullopt},
        {"document a list", "[]", std::nullopt},
        {"malformed", "{\"releases\":[", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeReleaseFeed(c.body);
        // Stops at a mismatch, so the dereference of c.releases below is reached only when it has
        // a value.
        ASSERT_EQ(decoded.has_value(), c.releases.has_value()) << c.name;
        if (decoded) {
            EXPECT_EQ(decoded->size(), *c.releases) << c.name;
        }
    }
}

TEST(ReleaseFeed, EncodesWhatItReads) {
    // The values go by position: version, date, notes, important, teams, withdrawn, sha256, size.
    // Teams and withdrawn have the same type, so swapping them would still compile.
    ReleaseInfo release{"1.5.0", "2026-01-02", {"a", "b"}, {"c"}, "t", std::nullopt, QString(64, 'a'), 7};
    const auto decoded = decodeReleaseFeed(encodeReleaseFeed({release}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->front(), release);
    // An absent optional is left out of the document instead of being written as null.
    EXPECT_FALSE(encodeReleaseFeed({release}).contains("withdrawn"));
}

TEST(ReleaseFeed, VerificationDataNeedsSixtyFourHexDigits) {
    // 16 digits repeated 4 times give the 64 that a SHA-256 checksum has in hexadecimal.
    const QString good = QStringLiteral("0123456789abcdef").repeated(4);
    const struct {
        const char* name;
        std::optional<QString> sha256;
        std::optional<std::int64_t> size;
        // A bad checksum removes the whole result, whereas a size of 0 or -1 removes only the
        // size. Capitals are accepted and lower-cased, so later comparisons need only one form.
        std::optional<UpdateDownloadInfo> expected;
    } cases[] = {
        {"none", std::nullopt, 5, std::nullopt},
        {"63 characters", good.left(63), 5, std::nullopt},
        {"65 characters", good + QLatin1Char('a'), 5, std::nullopt},
        {"a letter g", good.left(63) + QLatin1Char('g'), 5, std::nullopt},
        {"capitals lower-cased", good.toUpper(), 5, UpdateDownloadInfo{good, 5}},
        {"size 0 absent", good, 0, UpdateDownloadInfo{good, std::nullopt}},
        {"size -1 absent", good, -1, UpdateDownloadInfo{good, std::nullopt}},
        {"no size", good, std::nullopt, UpdateDownloadInfo{good, std::nullopt}},
    };
    for (const auto& c : cases) {
        ReleaseInfo release{"1.5.0", "d", {}, {}, std::nullopt, std::nullopt, c.sha256, c.size};
        EXPECT_EQ(release.download(), c.expected) << c.name;
    }
}

ReleaseInfo release(const char* version, QStringList notes = {}, QStringList important = {},
                    std::optional<QString> withdrawn = std::nullopt,
                    std::optional<QString> teams = std::nullopt,
                    std::optional<QString> sha256 = std::nullopt) {
    // The struct takes teams before withdrawn, the reverse of this helper's parameters, so the
    // order here matters. The size is left absent.
    return {QString::fromLatin1(version), "d", notes, important, teams, withdrawn, sha256, std::nullopt};
}

QStringList versions(const UpdateNotice& notice) {
    QStringList list;
    // Keeps the notice's order, so comparing the lists also checks the sorting.
    for (const ReleaseInfo& r : notice.releases) list.append(r.version);
    return list;
}

TEST(UpdateNotice, OffersNewerReleasesNewestFirst) {
    const QString sum = QString(64, 'b');
    const SemanticVersion running{1, 4, 0};
    const struct {
        const char* name;
        std::vector<ReleaseInfo> feed;
        // Older releases are offered only when the running version is withdrawn: 1.3.2 is offered
        // to a withdrawn 1.4.0. Empty means no notice at all, which also holds for a withdrawn
        // running version when nothing else is left to offer.
        std::optional<QStringList> offered;
        // The reason given for the running version, not for an offered one. A withdrawn "1.4"
        // doesn't count as 1.4.0, because it doesn't parse.
        std::optional<QString> withdrawn;
    } cases[] = {
        {"newer two",
         {release("1.5.0"), release("1.4.1"), release("1.3.0")},
         QStringList{"1.5.0", "1.4.1"},
         {}},
        {"feed order does not matter",
         {release("1.4.1"), release("1.3.0"), release("1.5.0")},
         QStringList{"1.5.0", "1.4.1"},
         {}},
        {"nothing newer", {release("1.4.0"), release("1.3.0")}, std::nullopt, {}},
        {"newer one withdrawn", {release("1.5.0", {}, {}, "bad"), release("1.4.0")}, std::nullopt, {}},
        {"running withdrawn, older offered",
         {release("1.4.0", {}, {}, "Data loss"), release("1.3.2")},
         QStringList{"1.3.2"},
         "Data loss"},
        {"running withdrawn, newer offered",
         {release("1.4.0", {}, {}, "Data loss"), release("1.5.0")},
         QStringList{"1.5.0"},
         "Data loss"},
        {"all withdrawn", {release("1.4.0", {}, {}, "x"), release("1.3.0", {}, {}, "y")}, std::nullopt, {}},
        {"unparseable never offered nor withdrawn",
         {release("1.5"), release("1.05.0"), release("1.4", {}, {}, "x")},
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        const auto notice = UpdateNotice::make(c.feed, running);
        ASSERT_EQ(notice.has_value(), c.offered.has_value()) << c.name;
        // Cases without a notice end here, so their withdrawn column isn't compared.
        if (!notice) continue;
        EXPECT_EQ(versions(*notice), *c.offered) << c.name;
        EXPECT_EQ(notice->version, c.offered->front()) << c.name;
        EXPECT_EQ(notice->withdrawn, c.withdrawn) << c.name;
    }

    // The checksum comes from the first offered release only.
    const auto notice =
        UpdateNotice::make({release("1.4.1", {}, {}, {}, {}, sum), release("1.5.0")}, running);
    ASSERT_TRUE(notice);
    // 1.5.0 is offered first and has no checksum. The one on 1.4.1 isn't used, although that
    // release comes first in the feed.
    EXPECT_FALSE(notice->download);
    const auto withSum = UpdateNotice::make({release("1.5.0", {}, {}, {}, {}, sum.toUpper())}, running);
    ASSERT_TRUE(withSum && withSum->download);
    EXPECT_EQ(withSum->download->sha256, sum);
}

TEST(UpdateNotice, ComposesTheAlertText) {
    const SemanticVersion running{1, 4, 0};
    const auto one = *UpdateNotice::make({release("1.5.0", {"Faster", "Smaller"})}, running);
    // With a single release the bullets carry no version.
    EXPECT_EQ(one.message(false), QStringLiteral("What's new:\n\u2022 Faster\n\u2022 Smaller"));
    // The line about members on older versions is added even though this release has no team note.
    EXPECT_EQ(one.message(true),
              QStringLiteral("What's new:\n\u2022 Faster\n\u2022 Smaller\n\nFor your team:\n"
                             "\u2022 Members on an older version are marked in Settings \u25B8 "
                             "Teams \u25B8 Members."));

    // Two offered releases make each note carry its version, newest first, although the feed lists
    // 1.4.2 first. "Re-invite" is the team note; the empty braces before it mean not withdrawn.
    const auto two = *UpdateNotice::make(
        {release("1.4.2", {"Fix"}, {}, {}, "Re-invite"), release("1.5.0", {"A", "B"}, {"Back up first"})},
        running);
    // Important notes come before the ordinary ones, and the team note is left out for false.
    EXPECT_EQ(two.message(false),
              QStringLiteral("Before you update:\n\u2022 1.5.0: Back up first\n\n"
                             "What's new:\n\u2022 1.5.0: A\n\u2022 1.5.0: B\n\u2022 1.4.2: Fix"));
    EXPECT_TRUE(
        two.message(true).endsWith(QStringLiteral("For your team:\n\u2022 1.4.2: Re-invite\n\u2022 Members "
                                                  "on an older version are marked in Settings \u25B8 "
                                                  "Teams \u25B8 Members.")));

    const auto withdrawn =
        *UpdateNotice::make({release("1.4.0", {}, {}, "Loses notes"), release("1.3.2", {})}, running);
    // The reason stands above the rest without a bullet. The "What's new:" heading stays even when
    // the offered release has no notes.
    EXPECT_EQ(withdrawn.message(false),
              QStringLiteral("Your version was withdrawn:\nLoses notes\n\nWhat's new:"));
}

}  // namespace
}  // namespace vantel
