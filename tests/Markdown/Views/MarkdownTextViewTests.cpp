// The text view keeps the note's raw text exactly and runs the Markdown commands as undoable
// changes: typed characters, Return in lists, task-box clicks, links, paste and drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>

#include "Markdown/Views/EditorDisplayText.h"
#include "Markdown/Views/MarkdownTextView.h"

using namespace vantel;

namespace {

struct ViewFixture : ::testing::Test {
    MarkdownTextView view;
    int changes = 0;

    ViewFixture() {
        view.resize(400, 300);
        QObject::connect(&view, &MarkdownTextView::rawTextChanged, [this] { ++changes; });
    }

    void show() {
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QApplication::processEvents();
    }

    // The document shows exactly the raw text, one character each.
    void expectInLine() const {
        EXPECT_EQ(view.document()->toRawText(), EditorDisplayText::shown(view.rawText()));
    }

    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(&view, &event);
    }
};

TEST_F(ViewFixture, KeepsEveryLineBreakAndSpecialCharacterOfTheRawText) {
    const QString text = QStringLiteral("a\rb\r\nc\u2028d\u00A0e\u2029f 😀\n");
    view.setRawText(text);
    EXPECT_EQ(view.rawText(), text);
    expectInLine();
    EXPECT_EQ(changes, 0);

    // Typing between the lines leaves every other character alone.
    view.setSelectedRange({2, 0});
    show();
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(view.rawText(), QStringLiteral("a\rxb\r\nc\u2028d\u00A0e\u2029f 😀\n"));
    expectInLine();
    EXPECT_EQ(changes, 1);
}

TEST_F(ViewFixture, TypedCharactersArriveAsTheyWereTyped) {
    show();
    commit(QStringLiteral("one\u2028two\u00A0three 😀"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    commit(QStringLiteral("👩‍👩‍👧"));
    EXPECT_EQ(view.rawText(), QStringLiteral("one\u2028two\u00A0three 😀\n\u2028👩‍👩‍👧"));
    expectInLine();
}

TEST_F(ViewFixture, DeletingNextToCarriageReturnsRemovesTheRightCharacter) {
    view.setRawText(QStringLiteral("a\n\rb\r\nc"), {2, 0});
    show();
    QTest::keyClick(&view, Qt::Key_Backspace);  // the LF before the lone CR
    EXPECT_EQ(view.rawText(), QStringLiteral("a\rb\r\nc"));
    expectInLine();

    // A CR LF pair goes as one line break, from either side.
    view.setSelectedRange({3, 0});
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.rawText(), QStringLiteral("a\rbc"));
    view.setRawText(QStringLiteral("b\r\nc"), {3, 0});
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.rawText(), QStringLiteral("bc"));
    expectInLine();

    // Typing between the CR and the LF (a caret placed there moves past the pair) never splits it.
    view.setRawText(QStringLiteral("b\r\nc"), {2, 0});
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(view.rawText(), QStringLiteral("b\r\nxc"));
    expectInLine();
}

TEST_F(ViewFixture, UndoAndRedoGiveBackTheRawCharacters) {
    const QString text = QStringLiteral("x\r\ny\rz");
    view.setRawText(text);
    show();
    view.selectAll();
    QTest::keyClicks(&view, QStringLiteral("new"));
    EXPECT_EQ(view.rawText(), QStringLiteral("new"));
    view.undoChange();
    EXPECT_EQ(view.rawText(), text);
    expectInLine();
    view.redoChange();
    EXPECT_EQ(view.rawText(), QStringLiteral("new"));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.rawText(), text);
}

TEST_F(ViewFixture, CopyGivesTheRawText) {
    view.setRawText(QStringLiteral("a\r\nb"));
    view.selectAll();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\r\nb"));
}

}  // namespace
