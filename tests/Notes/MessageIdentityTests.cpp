/*
 * Checks how a selected message's raw Message-ID, account and headers become a MessageIdentity
 * that can be compared, hashed and stored. The tests go from the parts to the whole: first the
 * static parsing and fingerprint functions, then resolve() under different policies, then equality
 * and the storage columns. The resolve tests compute their expected digest with fingerprintDigest
 * itself, so the digest's actual value is held down by the literal example in the fingerprint
 * tests.
 */
#include "Notes/MessageIdentityService.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vantel;
using namespace Qt::StringLiterals;
using Parse = MessageIdentityService::MessageIDParse;

namespace {

Clock::WallTime at(std::chrono::milliseconds sinceEpoch) {
    return Clock::WallTime(sinceEpoch);
}

// A nullopt argument leaves the field in its default state, while an empty string would be set as
// a value; resolve() must treat both as absent.
SelectedMessage message(std::optional<QString> messageID, std::optional<QString> account) {
    SelectedMessage m;
    if (messageID) m.messageID = Field<QString>::value(*messageID);
    if (account) m.accountID = Field<QString>::value(*account);
    return m;
}

// Adds the three headers a fingerprint cannot do without. The received date and recipient count
// stay unset, which is why the expected digest further down passes nullopt for both.
SelectedMessage withHeaders(SelectedMessage m) {
    m.sender = Field<QString>::value("Ada <ada@example.com>");
    m.subject = Field<QString>::value("Offer");
    m.dateSent = Field<Clock::WallTime>::value(at(std::chrono::seconds(1'700'000'000)));
    return m;
}

const IdentityPolicy strict{};
// The first flag accepts a Message-ID without an account, the second lets a fingerprint stand in
// for a missing or malformed Message-ID. The default policy above refuses both.
const IdentityPolicy fallback{false, true};

}  // namespace

TEST(MessageIdentityParse, BracketsTrimmingAndLimits) {
    struct Row {
        std::optional<QString> input;
        Parse expected;
    };
    // The limit is 998 UTF-8 bytes of the bare ID, brackets not counted. U+00E9 takes two bytes,
    // so 499 of them make 998 and pass, while 500 make 1000 and fail.
    const QString b998(998, u'a');
    // One matching pair of brackets is removed, with whitespace trimmed outside and inside it.
    // Blank input is absent, but brackets around nothing are malformed. Control characters are
    // tolerated only where trimming removes them, a plain inner space is kept, and an unpaired
    // surrogate is refused.
    const Row rows[] = {
        {u"  <abc@example.com>\n"_s, Parse::valid("abc@example.com")},
        {"abc@example.com", Parse::valid("abc@example.com")},
        {u"\u3000< abc@example.com >\u2029"_s, Parse::valid("abc@example.com")},
        {"<abc@example.com", Parse::malformed()},
        {"abc@example.com>", Parse::malformed()},
        {"<<abc@example.com>>", Parse::malformed()},
        {"<>", Parse::malformed()},
        {"<   >", Parse::malformed()},
        {"   ", Parse::absent()},
        {"", Parse::absent()},
        {std::nullopt, Parse::absent()},
        {"abc\t@example.com", Parse::malformed()},
        {"abc\x7f@example.com", Parse::malformed()},
        {"a b@example.com", Parse::valid("a b@example.com")},
        {"AbC@Example.com", Parse::valid("AbC@Example.com")},
        {"<" + b998 + ">", Parse::valid(b998)},
        {b998 + "a", Parse::malformed()},
        {QString(499, QChar(0xE9)), Parse::valid(QString(499, QChar(0xE9)))},
        {QString(500, QChar(0xE9)), Parse::malformed()},
        {u"caf\u0065\u0301@x"_s, Parse::valid(u"caf\u00e9@x"_s)},  // NFC before trimming and counting
        {QString(QChar(0xDC00)) + "@x", Parse::malformed()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MessageIdentityService::parseMessageID(row.input), row.expected)
            << row.input.value_or("<none>").left(40).toStdString();
}

TEST(MessageIdentityAccount, TrimmedByteLimitedAndUnchangedOtherwise) {
    struct Row {
        std::optional<QString> input;
        std::optional<QString> expected;
    };
    // The account limit is 128 UTF-8 bytes, so 64 two-byte characters fit and 65 do not. Too long,
    // blank and control-character input all give nullopt, with no separate malformed result as the
    // Message-ID has.
    const Row rows[] = {
        {"  Acc-1 \n", "Acc-1"},
        {QString(128, u'a'), QString(128, u'a')},
        {QString(129, u'a'), std::nullopt},
        {QString(64, QChar(0xE9)), QString(64, QChar(0xE9))},
        {QString(65, QChar(0xE9)), std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"acc\x01", std::nullopt},
        {std::nullopt, std::nullopt},
        {u"e\u0301"_s, u"e\u0301"_s},  // no normalisation
    };
    for (const Row& row : rows)
        EXPECT_EQ(MessageIdentityService::normalizeAccount(row.input), row.expected)
            << row.input.value_or("<none>").left(40).toStdString();
}

TEST(MessageIdentityFingerprint, TextAndDigestOfTheFixedExample) {
    const QString text = MessageIdentityService::fingerprintText(
        "ACC-1", u"Caf\u00e9  BAR"_s, QStringLiteral("Re:  Offer\nLetter"),
        at(std::chrono::milliseconds(999'900)), std::nullopt, 2);
    // Each present value is preceded by its UTF-8 byte length: "café bar" has 8 characters but 9
    // bytes. Sender and subject are lowercased with whitespace runs collapsed, while the account
    // keeps its case. 999'900 ms becomes 999, three digits long, and a missing value is a bare
    // "-".
    EXPECT_EQ(text,
              u"tobrenz-fp-v1;account=5:ACC-1;sender=9:caf\u00e9 bar;subject=16:re: offer letter;"
              u"sent=3:999;received=-;rcpt=1:2;"_s);
    // Same arguments as the text above, so text and digest are pinned as a pair.
    EXPECT_EQ(MessageIdentityService::fingerprintDigest(
                  "ACC-1", u"Caf\u00e9  BAR"_s, QStringLiteral("Re:  Offer\nLetter"),
                  at(std::chrono::milliseconds(999'900)), std::nullopt, 2),
              "6928dae5e7451954c02e1af5cfc62c68332843997af444b9566b7e1fb8a5774e");
}

// Times are truncated, not rounded: 5'999 ms gives 5 and matches 5'000. Before 1970, -900 ms gives
// 0, where rounding down would give -1.
TEST(MessageIdentityFingerprint, CanonicalFieldsAndWholeSeconds) {
    const auto digest = [](QString sender, QString subject, std::chrono::milliseconds sent) {
        return MessageIdentityService::fingerprintDigest("A", sender, subject, at(sent), std::nullopt,
                                                         std::nullopt);
    };
    const QString base = digest(u"Zo\u00eb"_s, "Offer Letter", std::chrono::milliseconds(5'000));
    // Differs from the base in case, in a decomposed diaeresis, in whitespace and by 999 ms, and
    // all four must vanish before hashing.
    EXPECT_EQ(digest(u"ZOE\u0308"_s, "offer \t\r\n letter ", std::chrono::milliseconds(5'999)), base);
    EXPECT_NE(digest(u"Zo\u00eb"_s, "Offer Letter", std::chrono::milliseconds(6'000)), base);
    EXPECT_TRUE(MessageIdentityService::fingerprintText("A", u"zo\u00eb"_s, std::nullopt, std::nullopt,
                                                        std::nullopt, std::nullopt)
                    .contains(u"sender=4:zo\u00eb;subject=-;sent=-;received=-;rcpt=-;"_s));
    // Seconds are cut toward zero, before 1970 too.
    EXPECT_TRUE(MessageIdentityService::fingerprintText("A", "s", "t", at(std::chrono::milliseconds(-900)),
                                                        at(std::chrono::milliseconds(-1'500)), 0)
                    .endsWith("sent=1:0;received=2:-1;rcpt=1:0;"));
}

TEST(MessageIdentityResolve, StrictPolicyGivesRfcOrAnIssue) {
    const MessageIdentityService service(strict);
    EXPECT_EQ(service.resolve(message("<a@b>", " acc ")),
              IdentityResolution::resolved({MessageIdentity::rfc("acc", "a@b"), std::nullopt}));
    EXPECT_EQ(service.resolve(withHeaders(message(std::nullopt, "acc"))),
              IdentityResolution::unresolvable(IdentityIssue::noMessageID()));
    EXPECT_EQ(service.resolve(withHeaders(message("<<a@b>>", "acc"))),
              IdentityResolution::unresolvable(IdentityIssue::malformedMessageID()));
    // The Message-ID is fine here; the account is one byte over its limit, so it counts as missing
    // and the strict policy gives up.
    EXPECT_EQ(service.resolve(message("a@b", QString(129, u'x'))),
              IdentityResolution::unresolvable(IdentityIssue::noAccountContext()));
    // An unavailable field counts as absent, exactly like an empty one.
    SelectedMessage unavailable = message("a@b", std::nullopt);
    unavailable.accountID = Field<QString>::unavailable(-1728);
    EXPECT_EQ(service.resolve(unavailable),
              IdentityResolution::unresolvable(IdentityIssue::noAccountContext()));
}

TEST(MessageIdentityResolve, PermissivePolicies) {
    const MessageIdentityService unscoped(IdentityPolicy{true, false});
    EXPECT_EQ(unscoped.resolve(message("a@b", std::nullopt)),
              IdentityResolution::resolved({MessageIdentity::unscopedRFC("a@b"), std::nullopt}));

    const MessageIdentityService withFallback(fallback);
    SelectedMessage partial = message(std::nullopt, "acc");
    partial.sender = Field<QString>::value("ada@example.com");
    // A subject of whitespace only counts as missing, so it is reported together with the unset
    // date. The account and sender are present and stay out of the list.
    partial.subject = Field<QString>::value(" \n ");
    EXPECT_EQ(
        withFallback.resolve(partial),
        IdentityResolution::unresolvable(IdentityIssue::insufficientFallbackData({"subject", "dateSent"})));
    EXPECT_EQ(withFallback.resolve(SelectedMessage{}),
              IdentityResolution::unresolvable(
                  IdentityIssue::insufficientFallbackData({"account", "sender", "subject", "dateSent"})));

    // The stray bracket makes the ID malformed. With the fallback allowed, that is no longer an
    // issue and the fingerprint becomes the primary identity.
    const SelectedMessage full = withHeaders(message("garbage<", "acc"));
    const QString digest = MessageIdentityService::fingerprintDigest("acc", "Ada <ada@example.com>", "Offer",
                                                                     at(std::chrono::seconds(1'700'000'000)),
                                                                     std::nullopt, std::nullopt);
    EXPECT_EQ(withFallback.resolve(full),
              IdentityResolution::resolved({MessageIdentity::fingerprint("acc", digest), std::nullopt}));

    // With a usable ID the fingerprint moves to second place instead of being dropped.
    SelectedMessage valid = full;
    valid.messageID = Field<QString>::value("a@b");
    EXPECT_EQ(withFallback.resolve(valid),
              IdentityResolution::resolved(
                  {MessageIdentity::rfc("acc", "a@b"), MessageIdentity::fingerprint("acc", digest)}));
    // Too few headers for a fingerprint only cost the second identity; the Message-ID still
    // resolves.
    valid.subject = Field<QString>::empty();
    EXPECT_EQ(withFallback.resolve(valid),
              IdentityResolution::resolved({MessageIdentity::rfc("acc", "a@b"), std::nullopt}));
}

TEST(MessageIdentityEquality, CanonicalEquivalenceButCaseMatters) {
    const MessageIdentityService service(strict);
    const auto decomposed = service.resolve(message(u"<cafe\u0301@x>"_s, "acc"));
    const auto composed = service.resolve(message(u"caf\u00e9@x"_s, "acc"));
    EXPECT_EQ(decomposed, composed);
    EXPECT_NE(service.resolve(message("ABC@x", "acc")), service.resolve(message("abc@x", "acc")));

    // normalizeAccount leaves "e" plus U+0301 as it is, so the comparison itself has to treat both
    // spellings as equal. The hash must agree, or a QSet would keep both.
    const MessageIdentity a = MessageIdentity::rfc(u"e\u0301"_s, "id");
    const MessageIdentity b = MessageIdentity::rfc(u"\u00e9"_s, "id");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(QSet<MessageIdentity>({a, b}).size(), 1);
    // The same two strings under different methods must not match.
    EXPECT_NE(MessageIdentity::rfc("x", "y"), MessageIdentity::fingerprint("x", "y"));
}

TEST(MessageIdentityStorage, ColumnsRoundTrip) {
    for (const MessageIdentity& identity :
         {MessageIdentity::rfc("acc", "a@b"), MessageIdentity::unscopedRFC("a@b"),
          MessageIdentity::fingerprint("acc", QString(64, u'f'))}) {
        EXPECT_EQ(MessageIdentity::fromStorage(identity.accountKeyColumn(), identity.messageIDColumn(),
                                               identity.fallbackFingerprintColumn()),
                  identity);
    }
    // Three null columns do not fail; they are read as a fingerprint identity.
    EXPECT_EQ(MessageIdentity::fromStorage(std::nullopt, std::nullopt, std::nullopt),
              MessageIdentity::fingerprint("", ""));
    EXPECT_EQ(rawValue(MessageIdentity::unscopedRFC("x").method()), "rfc_message_id");
    EXPECT_EQ(rawValue(MessageIdentity::fingerprint("a", "d").method()), "composite_fingerprint");
    EXPECT_EQ(identityMethodFromRaw("composite_fingerprint"), IdentityMethod::compositeFingerprint);
    // Raw method names are matched with their exact case.
    EXPECT_EQ(identityMethodFromRaw("RFC_MESSAGE_ID"), std::nullopt);
}
