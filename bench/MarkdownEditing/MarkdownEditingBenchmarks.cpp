// The cost of one keystroke in the note editor against the highlighter's full analysis of the
// same text, for notes of 10k to 1M characters. A keystroke is a key event sent to the editor's
// text view, as the application receives it: the view takes the change, the editor brings its
// Markdown analysis up to date and restyles what changed, and the document is laid out in full
// again before the next key. The keystroke's figure should stay within twice the analysis, and
// both should grow linearly: the per-character figures stay flat.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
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

void sendKey(QTextEdit& view, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &release);
}

// One character typed in the middle of the note and taken back with Backspace, each a key
// event of its own, each followed by the layout of the whole document.
void typeAndTakeBack(benchmark::State& state, QTextEdit& view) {
    QTextDocument& document = *view.document();
    const int length = document.characterCount();
    QTextCursor caret(&document);
    caret.setPosition((length - 1) / 2);
    view.setTextCursor(caret);
    sendKey(view, Qt::Key_X, QStringLiteral("x"));
    const bool typed = document.characterCount() == length + 1;
    sendKey(view, Qt::Key_Backspace);
    if (!typed || document.characterCount() != length) {
        state.SkipWithError("the keys did not type and take back a character");
        return;
    }
    layOutWhole(document);
    bool insert = true;
    for (auto _ : state) {
        if (insert)
            sendKey(view, Qt::Key_X, QStringLiteral("x"));
        else
            sendKey(view, Qt::Key_Backspace);
        layOutWhole(document);
        insert = !insert;
    }
    perCharacter(state, length - 1);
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
    editor.textView()->setFocus();
    QApplication::processEvents();
    typeAndTakeBack(state, *editor.textView());
}

// A full restyle with nothing to change: the spans of the kept analysis and the comparison of
// every block.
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
    edit.setFocus();
    QApplication::processEvents();
    typeAndTakeBack(state, edit);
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
