// The cost of one keystroke in the note editor against the highlighter's full analysis of the
// same text, for notes of 10k to 1M characters. A keystroke is a key event sent to the editor's
// text view, as the application receives it: the view takes the change, the editor brings its
// Markdown analysis up to date and restyles what changed, and the document is laid out in full
// again before the next key. The keystroke's figure should stay within twice the analysis, and
// both should grow linearly: the per-character figures stay flat.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "../MixedMarkdown.h"
#include "Markdown/MarkdownHighlighter.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Support/Allocator.h"

using namespace vantel;
using vantel::bench::distinctMarkdown;
using vantel::bench::mixedMarkdown;

namespace {

// The document lays long texts out a piece at a time while idle; here it finishes at once, so
// every keystroke is timed with the layout it causes.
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
    std::vector<double> keys;  // microseconds, for the slow keys the mean hides
    keys.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (insert)
            sendKey(view, Qt::Key_X, QStringLiteral("x"));
        else
            sendKey(view, Qt::Key_Backspace);
        layOutWhole(document);
        keys.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        insert = !insert;
    }
    perCharacter(state, length - 1);
    if (!keys.empty()) {
        std::sort(keys.begin(), keys.end());
        state.counters["p90_us"] = keys[std::min(keys.size() - 1, keys.size() * 9 / 10)];
    }
}

void analyzeNote(benchmark::State& state) {
    const QString text = mixedMarkdown(state.range(0));
    for (auto _ : state) {
        qint64 work = 0;
        benchmark::DoNotOptimize(MarkdownHighlighter::analyze(text, work));
    }
    perCharacter(state, text.size());
}

// The cost of one keystroke in the note editor, on a note whose lines do not repeat, so the
// spell checker's per-line results are really looked up and made.
void typeOneCharacter(benchmark::State& state) {
    const QString text = distinctMarkdown(state.range(0));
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
    // The allocator settings of the application's main.
    keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
