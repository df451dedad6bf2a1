// Lines of Markdown read as text: what previews, Today's rows and timelines show.
#include "Markdown/MarkdownPlainText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vantel;

namespace {

TEST(MarkdownPlainText, ShowsALineAsItReadsWithoutMarkup) {
    struct Case {
        QString markdown;
        QString plain;
    };
    for (const Case& row : std::vector<Case>{
             {"task one`x = 1`", "task onex = 1"},
             {"see [site](https://)", "see site"},
             {"see [site](https://example.com) now", "see site now"},
             {"# Sequences window", "Sequences window"},
             {"### Third level", "Third level"},
             {"**VPN** is down", "VPN is down"},
             {"*careful* and _this_", "careful and this"},
             {"~~gone~~ kept", "gone kept"},
             {"- [ ] call back", "call back"},
             {"- [x] called", "called"},
             {"> quoted **bold**", "quoted bold"},
             {"1. first", "first"},
             {"[Interview schedule](message://%3Cid@example%3E)", "Interview schedule"},
             {"Re: [Offer](message://%3Ca@b%3E) and `code`", "Re: Offer and code"},
             {"\\*\\*not bold\\*\\*", "**not bold**"},
             {"a \\# b", "a # b"},
             {"C:\\Users stays", "C:\\Users stays"},
             {"plain words", "plain words"},
             {"---", ""},
         }) {
        const QString plain = MarkdownPlainText::line(row.markdown);
        EXPECT_EQ(plain, row.plain) << row.markdown.toStdString();
    }
}

// A line with nothing the highlighter could take out skips it: each reads as it does when a
// lone "*" at its end (which marks nothing) sends it through the highlighter.
TEST(MarkdownPlainText, PlainLinesReadAsTheHighlighterReadsThem) {
    for (const QString& line :
         {QStringLiteral("Notes on the offer"), QStringLiteral("  two  spaces\tand a tab "),
          QString::fromUtf8("Notizen zur Straße in Zürich: das Angebot kam über GRÜSSE an."),
          QString::fromUtf8("Σημειώσεις για την ΟΔΟ Αθηνών: το offer ήρθε νωρίς."),
          QString::fromUtf8("Notes sur le café de l'Élysée : le cafe\u0301 est arrivé tôt."),
          QString::fromUtf8("non\u00a0breaking, (parens) and \"quotes\" !?"), QStringLiteral("2024 plans"),
          QStringLiteral("1) first"), QStringLiteral("\u0661. Arabic-Indic one"), QStringLiteral("x 1. y"),
          QStringLiteral("C:\\Users"), QStringLiteral("a_b and a-b"), QString()}) {
        SCOPED_TRACE(line.toStdString());
        const QString read = MarkdownPlainText::line(line);
        EXPECT_EQ(read.isEmpty() ? QStringLiteral("*") : read + QStringLiteral(" *"),
                  MarkdownPlainText::line(line + QStringLiteral(" *")));
    }
    // Lines the fast way must not take: markup and list items in any digits.
    EXPECT_EQ(MarkdownPlainText::line(QStringLiteral("1) first")), "first");
    EXPECT_EQ(MarkdownPlainText::line(QStringLiteral("\u0661. one")), "one");
    EXPECT_EQ(MarkdownPlainText::line(QStringLiteral("+ added")), "added");
}

TEST(MarkdownPlainText, LeavesNoMarkupCharactersInNotesWritten) {
    // First lines as people write them: nothing a reader would take for source is left.
    static const QRegularExpression markup(QStringLiteral(R"(\*\*|__|`|\]\(|^#+ |^[-*+] \[[ xX]\]|^> |~~)"));
    for (const QString& note : {QStringLiteral("## Call **Dana** about the `offer`"),
                                QStringLiteral("- [ ] send [portfolio](https://example.com/p) to HR"),
                                QStringLiteral("> **Note:** bring ID"), QStringLiteral("1. ~~old~~ new plan"),
                                QStringLiteral("* [x] *booked* the room"),
                                QStringLiteral("Linked [Re: Interview](message://%3Cx@y.example%3E)")}) {
        const QString plain = MarkdownPlainText::line(note);
        EXPECT_FALSE(plain.contains(markup)) << note.toStdString() << " -> " << plain.toStdString();
        EXPECT_FALSE(plain.isEmpty()) << note.toStdString();
    }
}

}  // namespace
