/*
 * Checks how a message id becomes a message: URL, how a title and that URL make a Markdown link,
 * and how text holding such links is cut back to its titles. The tests build on each other: the
 * link targets have the form the URL test fixes, and the last test feeds the links markdown makes
 * into titlesOnly.
 */
#include "Notes/MessageURL.h"
#include "Notes/NoteLink.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace Qt::StringLiterals;

TEST(NoteLinkMessageURL, PercentEncodesAllButPathCharacters) {
    EXPECT_EQ(messageURL(QStringLiteral("abc.123@mail.example.com")),
              "message://%3Cabc.123@mail.example.com%3E");
    // A literal % becomes %25, so an id that already holds something like %3C is not mistaken for
    // an encoded character.
    EXPECT_EQ(messageURL(QStringLiteral("a/b?c#d%e<f>g h")), "message://%3Ca%2Fb%3Fc%23d%25e%3Cf%3Eg%20h%3E");
    EXPECT_EQ(messageURL(QStringLiteral("!$&'()*+,-.:;=@_~")), "message://%3C!$&'()*+,-.:;=@_~%3E");
    // Encoding works on UTF-8 bytes: é gives two, and the emoji, a surrogate pair in the QString,
    // gives four.
    EXPECT_EQ(messageURL(u"caf\u00e9\U0001F600"_s), "message://%3Ccaf%C3%A9%F0%9F%98%80%3E");
    EXPECT_EQ(messageURL(QStringLiteral("[x]\"")), "message://%3C%5Bx%5D%22%3E");
    EXPECT_EQ(messageURL(QString()), std::nullopt);
    EXPECT_EQ(messageURL(std::nullopt), std::nullopt);
    // A lone surrogate has no UTF-8 form, so there is no URL.
    EXPECT_EQ(messageURL(QString(QChar(0xD800))), std::nullopt);
}

TEST(NoteLinkMarkdown, TitleFallbackEscapingAndTarget) {
    EXPECT_EQ(NoteLink::markdown(std::nullopt, "a@b"), "[Email](message://%3Ca@b%3E)");
    EXPECT_EQ(NoteLink::markdown(QString(), "a@b"), "[Email](message://%3Ca@b%3E)");
    EXPECT_EQ(NoteLink::markdown(QStringLiteral(" \n\t "), "a@b"), "[Email](message://%3Ca@b%3E)");
    EXPECT_EQ(NoteLink::markdown(QStringLiteral(" [x]\\y "), "a@b"), "[\\[x\\]\\\\y](message://%3Ca@b%3E)");
    // An id without a URL still keeps its title, over the bare target.
    EXPECT_EQ(NoteLink::markdown(QStringLiteral("T"), QString()), "[T](message:)");
}

TEST(NoteLinkTitlesOnly, RoundTripsAndLeavesOtherLinks) {
    for (const QString& title :
         {QStringLiteral("Offer (final) [v2]"), QStringLiteral("a\\b\\\\c"), QStringLiteral("]("),
          QStringLiteral("x\\"), QStringLiteral("\\]"), u"Caf\u00e9 \U0001F600"_s}) {
        EXPECT_EQ(NoteLink::titlesOnly(NoteLink::markdown("  " + title + "\n", "id@x")), title)
            << title.toStdString();
    }
    // With two links in one text, a match running on to the last "](" would swallow " and ".
    const QString two = "See " + NoteLink::markdown(QStringLiteral("One"), "1@x") + " and " +
                        NoteLink::markdown(QStringLiteral("Two"), "2@x") + ".";
    EXPECT_EQ(NoteLink::titlesOnly(two), "See One and Two.");
    // An escaped "]" followed by "(" inside the title: the title ends at the last "](".
    EXPECT_EQ(NoteLink::titlesOnly(QStringLiteral("[a\\](b](message://%3Cx%3E)")), "a](b");

    // Each fails one condition: another scheme, a line break in the title, a space in the target,
    // no "//" after the scheme, no link.
    for (const QString& unchanged :
         {QStringLiteral("[web](https://example.com)"), QStringLiteral("[two\nlines](message://%3Cx%3E)"),
          QStringLiteral("[t](message://%3Cx %3E)"), QStringLiteral("[t](message:)"),
          QStringLiteral("plain")}) {
        EXPECT_EQ(NoteLink::titlesOnly(unchanged), unchanged) << unchanged.toStdString();
    }
}
