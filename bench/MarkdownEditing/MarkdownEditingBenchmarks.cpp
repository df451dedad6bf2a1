// The cost of one keystroke in the note editor (the view takes the change, the whole note is
// highlighted and restyled) against the highlighter's analysis of the same text alone, for
// notes of 10k to 1M characters. The keystroke's figure should stay within twice the
// analysis, and both should grow linearly: the per-character figures stay flat.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

#include "Markdown/MarkdownHighlighter.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"

using namespace vantel;

namespace {

// A note of `size` characters built from a cycle of typical lines.
QString mixedMarkdown(qsizetype size) {
    const QStringList lines = {
        "# Interview with **Acme** on Friday",
        "Thanks for the call — we talked about the *platform* team and the `deploy` pipeline.",
        "- [ ] Send the **portfolio** link to [Dana](https://example.com/dana)",
        "- [x] Call **Bob** about ~~Tuesday~~ Thursday",
        "1. Prepare the take-home _exercise_ and a short __summary__",
        "> Looking forward to hearing from you, and please *do* reply by email.",
        "",
        "Plain text without any markup at all, just words that go on for a while longer.",
        "---",
        "```",
        "let answer = 42 // **not bold** inside a fence",
        "```",
        "  * nested bullet with ***strong emphasis*** and a [link](message://%3Cid@example.com%3E)",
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

// The document lays long texts out a piece at a time while idle; the keystrokes are timed on
// a text laid out in full.
void layOutWhole(QTextDocument& document) {
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
}

void perCharacter(benchmark::State& state, qsizetype characters) {
    state.counters["ns_per_char"] =
        benchmark::Counter(static_cast<double>(characters) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One character typed in the middle of the document and taken back, each a change of its own,
// on a text laid out in full.
void typeAndTakeBack(benchmark::State& state, QTextDocument& document) {
    layOutWhole(document);
    const int middle = (document.characterCount() - 1) / 2;
    bool insert = true;
    for (auto _ : state) {
        QTextCursor cursor(&document);
        cursor.setPosition(middle);
        if (insert)
            cursor.insertText(QStringLiteral("x"));
        else
            cursor.deleteChar();
        insert = !insert;
    }
    perCharacter(state, document.characterCount() - 1);
}

void analyzeNote(benchmark::State& state) {
    const QString text = mixedMarkdown(state.range(0));
    for (auto _ : state) {
        qint64 work = 0;
        benchmark::DoNotOptimize(MarkdownHighlighter::analyze(text, work));
    }
    perCharacter(state, text.size());
}

// The cost of one keystroke in the note editor.
void typeOneCharacter(benchmark::State& state) {
    const QString text = mixedMarkdown(state.range(0));
    MarkdownEditor editor;
    if (state.range(1) == 0) editor.setSpellChecker(nullptr);
    editor.resize(640, 720);
    MarkdownEditor::Values values;
    values.text = text;
    values.sessionID = QUuid::createUuid();
    editor.update(values);
    editor.show();
    QApplication::processEvents();
    typeAndTakeBack(state, *editor.textView()->document());
}

// A restyle with nothing to change: the analysis plus the comparison of every block.
void restyleUnchanged(benchmark::State& state) {
    const QString text = mixedMarkdown(state.range(0));
    MarkdownEditor editor;
    editor.setSpellChecker(nullptr);
    MarkdownEditor::Values values;
    values.text = text;
    values.sessionID = QUuid::createUuid();
    editor.update(values);
    for (auto _ : state) editor.restyle();
    perCharacter(state, text.size());
}

// The same keystroke in a plain text edit that neither highlights nor styles: what the text
// document's own layout costs.
void typeIntoPlainTextEdit(benchmark::State& state) {
    const QString text = mixedMarkdown(state.range(0));
    QTextEdit edit;
    edit.resize(640, 720);
    edit.setPlainText(text);
    edit.show();
    QApplication::processEvents();
    typeAndTakeBack(state, *edit.document());
}

}  // namespace

BENCHMARK(restyleUnchanged)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(typeIntoPlainTextEdit)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(analyzeNote)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
// The second argument: 1 with the system's spell checker (when there is one), 0 without.
BENCHMARK(typeOneCharacter)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep freed pages, so every call does not fault its span list in afresh.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
