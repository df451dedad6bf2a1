/*
 * Pins the normal forms of sender lines, bare domains and subjects, mostly as tables of input and
 * expected output. Sender lines and domains that cannot be used give an empty optional, while a
 * subject always gives a string, even an empty one. The tests share no state and can run in any
 * order.
 */
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/NormalForms/SubjectNormalizer.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace Qt::StringLiterals;

// Sender keys are stored: these digests must never change.
TEST(SenderNormalizerKeys, PinnedVectors) {
    struct Row {
        QString line, key, domain;
    };
    const Row rows[] = {
        {"ada@example.com", "b5fc85e55755f9e0d030a10ab4429b6b2944855f9a0d60077fe832becbc41d72",
         "example.com"},
        {"\"Ada, Countess\" <Ada@Example.COM>",
         "b5fc85e55755f9e0d030a10ab4429b6b2944855f9a0d60077fe832becbc41d72", "example.com"},
        {u"J\u00fcrgen <J\u00dcRGEN@STRA\u00dfE.de>"_s,
         "53738212bd40ac28d01338d4f50f685bba04a30d82b20a07e0334dc7a362006c", u"stra\u00dfe.de"_s},
        {u"Ju\u0308rgen@Strasse.de"_s.replace("Strasse", u"Stra\u00dfe"_s),
         "53738212bd40ac28d01338d4f50f685bba04a30d82b20a07e0334dc7a362006c", u"stra\u00dfe.de"_s},
        {u"\u0130brahim@example.com"_s, "394be18c3d245396bd05e2fca405f4962c58d181759721ca77bb6f2b60bebdc9",
         "example.com"},
        {u"\U0001F600@example.com"_s, "0ebe493ee6c1219e60825b283ac5ff77640ebd0d93aa8130b4474a3697e4c2ae",
         "example.com"},
        // The trailing dot leaves the domain but stays in the hashed address.
        {"ada@example.com.", "6fd399bcf971121a9239be8576673b974233bfb559c4a54555d4af5e8cd52f00",
         "example.com"},
    };
    for (const Row& row : rows) {
        const std::optional<NormalizedSender> sender = SenderNormalizer::normalize(row.line);
        // Stops here on a refusal, since the lines below dereference the optional.
        ASSERT_TRUE(sender) << row.line.toStdString();
        EXPECT_EQ(sender->senderKey, row.key) << row.line.toStdString();
        EXPECT_EQ(sender->domain, row.domain) << row.line.toStdString();
    }
}

TEST(SenderNormalizerLines, RefusedLines) {
    for (const QString& line :
         {QStringLiteral("Ada, Countess ada@example.com"), QStringLiteral("Ada <ada@example.com"),
          QStringLiteral("ada@example.com> x <"), QStringLiteral("<>"), QStringLiteral(""),
          QStringLiteral(" \t\n"), QStringLiteral("a@@b.com"), QStringLiteral("a@b@c.com"),
          QStringLiteral("@b.com"), QStringLiteral("a@"), QStringLiteral("plain text"),
          QStringLiteral("a@.b.com"), QStringLiteral("a@b..com"), QStringLiteral("a@."),
          QStringLiteral("a b@c.com"), u"a\u00a0b@c.com"_s, QStringLiteral("<a,b@c.com>")})
        EXPECT_EQ(SenderNormalizer::normalize(line), std::nullopt) << line.toStdString();
    // With several bracketed addresses the last one counts. The next line shows that a domain
    // needs no dot.
    EXPECT_EQ(SenderNormalizer::normalize("Two <a@x.com> and <b@y.com>")->domain, "y.com");
    EXPECT_EQ(SenderNormalizer::normalize("a@localhost")->domain, "localhost");
}

TEST(SenderNormalizerDomain, NormalFormAndRefusals) {
    // Outer white space goes first, then one trailing dot; a second dot stays, as the next case
    // shows.
    EXPECT_EQ(SenderNormalizer::normalizeDomain("  Example.COM. "), "example.com");
    EXPECT_EQ(SenderNormalizer::normalizeDomain("example.com.."), "example.com.");
    EXPECT_EQ(SenderNormalizer::normalizeDomain(u"Cafe\u0301.fr"_s), u"caf\u00e9.fr"_s);
    for (const QString& bad :
         {QStringLiteral(""), QStringLiteral("."), QStringLiteral("   "), QStringLiteral("a@b"),
          QStringLiteral("a b.com"), QStringLiteral(".example.com"), QStringLiteral("a..b")})
        EXPECT_EQ(SenderNormalizer::normalizeDomain(bad), std::nullopt) << bad.toStdString();
}

TEST(SubjectNormalizerForms, PrefixesWhiteSpaceAndFolding) {
    struct Row {
        QString subject, expected;
    };
    // Prefixes are stripped repeatedly, with or without a space after them: the first row loses
    // four, and its remaining run of spaces and tab becomes one space. The colon must follow
    // directly, so "Re :" and "Re[2]:" stay, as does a prefix in mid-subject.
    const Row rows[] = {
        {"RE: Fwd:fw:  Re:Offer   \t Letter", "offer letter"},
        {"Re: RE: fwd: FW:", ""},
        {"AW: Angebot", "aw: angebot"},
        {"Offer re: details", "offer re: details"},
        {"Re : Offer", "re : offer"},
        {"Re[2]: Offer", "re[2]: offer"},
        {u"Re: Stra\u00dfe"_s, "strasse"},
        {u"Re: \u0130stanbul"_s, u"i\u0307stanbul"_s},
        {u"Re: Cafe\u0301"_s, u"caf\u00e9"_s},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SubjectNormalizer::normalize(row.subject), row.expected) << row.subject.toStdString();
    EXPECT_EQ(SubjectNormalizer::normalize("Offer\nletter"), SubjectNormalizer::normalize("Offer letter"));
    EXPECT_EQ(SubjectNormalizer::prefixes(), (QStringList{"re:", "fwd:", "fw:"}));
}
