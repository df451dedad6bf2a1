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
