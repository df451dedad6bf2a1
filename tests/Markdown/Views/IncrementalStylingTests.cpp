// The editor restyles only what an edit touched; after every edit, typed, made by a command or
// taken back, each block must look exactly as in an editor that styled the same text afresh.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDebug>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <random>

#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Markdown/Views/SpellChecker.h"

using namespace vantel;

namespace {

// Knows a few words, so that prose has misspelled words to mark.
struct FewWords final : SpellChecker {
    bool isCorrect(const QString& word) override {
        return word == QStringLiteral("word") || word == QStringLiteral("call");
    }
    QStringList suggestions(const QString&) override { return {}; }
};

const QStringList pieces = {
    "# ",   "- ",   "1. ", "> ", "- [ ] ", "- [x] ", "---", "```",    "~~~",    "`",
    "**",   "*",    "_",   "~~", "[",      "](",     ")",   "[a](b)", " ",      "word",
    "call", "tpyo", "x",   "\n", "\n",     "\r\n",   "\r",  "\u2028", "\u2029",
};

QString randomText(std::mt19937& random, int count) {
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString text;
    for (int i = 0; i < count; ++i) text += pieces[pick(random)];
    return text;
}

MarkdownEditor::Values note(const QString& text) {
    MarkdownEditor::Values values;
    values.text = text;
    values.sessionID = QUuid::createUuid();
    return values;
}

// Each block's paragraph format and display formats, one line per block.
QStringList looks(const MarkdownEditor& editor) {
    QStringList result;
    const QTextDocument& document = *editor.textView()->document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        QDebug out(&line);
        out << block.position() << block.blockFormat().properties();
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            out << range.start << range.length << range.format.properties();
        result.append(line);
    }
    return result;
}

// Where each block and each of its lines is laid out, one line per block.
QStringList layouts(const MarkdownEditor& editor) {
    QStringList result;
    QTextDocument& document = *editor.textView()->document();
    document.documentLayout()->documentSize();  // the whole document laid out
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        QDebug out(&line);
        const QTextLayout& layout = *block.layout();
        out << block.position() << layout.position();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine text = layout.lineAt(i);
            out << text.textStart() << text.textLength() << text.position() << text.naturalTextWidth();
        }
        result.append(line);
    }
    return result;
}

void expectSame(const QStringList& shown, const QStringList& expected, int step) {
    ASSERT_EQ(shown.size(), expected.size()) << "step " << step;
    for (qsizetype i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i].toStdString(), expected[i].toStdString()) << "step " << step << ", block " << i;
}

TEST(IncrementalStyling, EveryEditLooksAsAFreshStyleOfTheSameText) {
    MarkdownEditor editor;
    editor.setSpellChecker(std::make_unique<FewWords>());
    editor.resize(480, 360);
    MarkdownEditor fresh;
    fresh.setSpellChecker(std::make_unique<FewWords>());
    fresh.resize(480, 360);
    MarkdownTextView& view = *editor.textView();

    std::mt19937 random(1215);
    editor.update(note(randomText(random, 150)));
    editor.show();
    fresh.show();
    view.setFocus();
    QApplication::processEvents();

    for (int step = 0; step < 300; ++step) {
        const QString& text = view.rawText();
        std::uniform_int_distribution<qsizetype> where(0, text.size());
        const qsizetype location = where(random);
        switch (step % 6) {
            case 0:
            case 1:
                view.setSelectedRange({location, 0});
                QTest::keyClicks(&view, pieces[step % pieces.size()].trimmed());
                break;
            case 2: {
                // Half of these keys go just after a carriage return, which a typed line feed
                // joins and a deletion may bring next to one.
                const qsizetype carriageReturn = text.indexOf(u'\r', location);
                const bool besideReturn = (step / 6) % 2 == 0 && carriageReturn >= 0;
                view.setSelectedRange({besideReturn ? carriageReturn + 1 : location, 0});
                const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete};
                QTest::keyClick(&view, keys[(step / 12) % 3]);
                break;
            }
            case 3:
            case 4: {
                const qsizetype length = std::min<qsizetype>(where(random) % 8, text.size() - location);
                const QString replacement = randomText(random, 1 + step % 3);
                view.perform({{location, length}, replacement, {location + replacement.size(), 0}});
                break;
            }
            case 5:
                view.undoChange();
                break;
        }
        fresh.update(note(view.rawText()));
        QApplication::processEvents();  // a scroll bar that comes or goes changes the width
        expectSame(looks(editor), looks(fresh), step);
        // Every block the edit restyled was laid out again, and no other needed to be.
        expectSame(layouts(editor), layouts(fresh), step);
        if (HasFatalFailure()) return;
    }
}

// A key typed inside a line lays out and repaints that line alone, though the typing shifts its
// formats: the line below keeps its layout.
TEST(IncrementalStyling, AKeyTypedInsideALineLaysOutThatLineAlone) {
    MarkdownEditor editor;
    editor.setSpellChecker(std::make_unique<FewWords>());
    editor.resize(480, 360);
    editor.update(note(QStringLiteral("one **two** tpyo\nfour *five* six tpyo\nseven eight\n")));
    editor.show();
    MarkdownTextView& view = *editor.textView();
    view.setFocus();
    QApplication::processEvents();
    QTextDocument& document = *view.document();
    const QTextBlock below = document.findBlockByNumber(2);
    QList<QRectF> repainted;
    QObject::connect(document.documentLayout(), &QAbstractTextDocumentLayout::update,
                     [&](const QRectF& rect) { repainted.append(rect); });

    const QString before = looks(editor)[1];
    view.setSelectedRange({20, 0});  // inside "four", before "*five*"
    QTest::keyClicks(&view, QStringLiteral("x"));
    ASSERT_EQ(view.rawText().mid(17, 6), QStringLiteral("fouxr "));
    EXPECT_NE(looks(editor)[1], before);  // the formats after the key moved along
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(looks(editor)[1], before);

    ASSERT_FALSE(repainted.isEmpty());
    for (const QRectF& rect : repainted)
        EXPECT_LE(rect.bottom(), below.layout()->position().y()) << rect.top() << " to " << rect.bottom();
}

}  // namespace
