// The note text of the Markdown benchmarks: `size` characters of typical lines in a cycle.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel::bench {

// A note of `size` characters built from a cycle of typical lines: headings, paragraphs with
// emphasis, code and links, lists, tasks, quotes, rules and fenced code.
// `distinct`: every line of text ends in a made-up word of its own, so no two lines are alike.
inline QString mixedMarkdown(qsizetype size, bool distinct = false) {
    const QStringList lines = {
        "# Interview with **Acme** on Friday",
        "Thanks for the call — we talked about the *platform* team and the `deploy` pipeline.",
        "- [ ] Send the **portfolio** link to [Dana](https://example.com/dana)",
        "- [x] Call **Bob** about ~~Tuesday~~ Thursday",
        "1. Prepare the take-home _exercise_ and a short __summary__",
        "2) Ask about the notice period and `on-call`",
        "> Looking forward to hearing from you, and please *do* reply by email.",
        "",
        "Plain text without any markup at all, just words that go on for a while longer.",
        "Some a_b_c snake_case and 2*3*4 arithmetic, a stray [bracket and a ``code ` span``.",
        "---",
        "```swift",
        "let answer = 42 // **not bold** inside a fence",
        "```",
        "  * nested bullet with ***strong emphasis*** and a [link](message:%3Cid@example.com%3E)",
        "## Next steps",
    };
    QString text;
    text.reserve(size + 200);
    static const char* const syllables[] = {"ba", "ke", "lo", "mi", "nu", "ra", "si", "to"};
    for (int i = 0; text.size() < size; ++i) {
        const QString& line = lines[i % lines.size()];
        text += line;
        if (distinct && !line.isEmpty() && line != QLatin1String("---") &&
            !line.startsWith(QLatin1String("```"))) {
            text += QLatin1Char(' ');
            for (int n = i + 8; n > 0; n /= 8) text += QLatin1String(syllables[n % 8]);
        }
        text += i % 7 == 6 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    text.truncate(size);
    return text;
}

inline QString distinctMarkdown(qsizetype size) {
    return mixedMarkdown(size, true);
}

}  // namespace vantel::bench
