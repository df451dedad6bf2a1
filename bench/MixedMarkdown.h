// The note text of the Markdown benchmarks: `size` characters of typical lines in a cycle.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel::bench {

// A note of `size` characters built from a cycle of typical lines: headings, paragraphs with
// emphasis, code and links, lists, tasks, quotes, rules and fenced code.
inline QString mixedMarkdown(qsizetype size) {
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
    for (int i = 0; text.size() < size; ++i) {
        text += lines[i % lines.size()];
        text += i % 7 == 6 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    text.truncate(size);
    return text;
}

}  // namespace vantel::bench
