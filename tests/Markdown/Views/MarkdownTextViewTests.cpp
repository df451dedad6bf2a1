// The text view keeps the note's raw text exactly and runs the Markdown commands as undoable
// changes: typed characters, Return in lists, task-box clicks, links, paste and drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "Markdown/Views/EditorDisplayText.h"
#include "Markdown/Views/LinkOpener.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "TestSupport.h"

using namespace vantel;

namespace {

// Checks that the editor's raw text survives editing character for character, line breaks and
// special characters included. The fixture holds one view and counts its change signals; the tests
// load text, drive the view with key, mouse, input-method or drop events or with direct calls, and
// compare the raw text, often also matching it against the displayed document. Tests that send
// keys or clicks call the show helper first, because focus and character positions depend on a
// visible, laid-out window. A table of URLs at the end checks the link filter by itself.
struct ViewFixture : ::testing::Test {
    MarkdownTextView view;
    // Counts rawTextChanged signals since the view was made. A test that loads text several times
    // sets it back to 0, so that each case counts only its own edit.
    int changes = 0;

    ViewFixture() {
        view.resize(400, 300);
        QObject::connect(&view, &MarkdownTextView::rawTextChanged, [this] { ++changes; });
    }

    // Key clicks and shortcuts need an active window and a focused view. processEvents then
    // delivers the pending show and focus events, so that the layout is settled before pointOf
    // measures it.
    void show() {
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QApplication::processEvents();
    }

    // The document shows exactly the raw text, one character each.
    void expectInLine() const {
        // toRawText keeps the document's own separators, such as U+2029 between blocks, so the raw
        // text goes through shown() before the two can be compared. Because they match one for
        // one, an index into the raw text is also a document position, which pointOf relies on.
        EXPECT_EQ(view.document()->toRawText(), EditorDisplayText::shown(view.rawText()));
    }

    // Sends the string as an input method would, in one event. This gets characters such as U+2028
    // or joined emoji into the view, which simulated key presses can't easily type.
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(&view, &event);
    }

    // The middle of the character at `index`, in viewport coordinates.
    QPoint pointOf(qsizetype index) const {
        QTextCursor cursor(view.document());
        cursor.setPosition(static_cast<int>(index));
        const QRect left = view.cursorRect(cursor);
        cursor.setPosition(static_cast<int>(index + 1));
        const QRect right = view.cursorRect(cursor);
        // Halfway between the caret before the character and the caret after it. Both must lie on
        // the same visual line: for a line break the second caret is on the next row, and the
        // point would no longer fall on the character.
        return QPoint((left.left() + right.left()) / 2, left.center().y());
    }
};

// Keeps the URLs it is given, in order, in place of opening them, so a test can check both how
// many clicks got through and what was passed.
struct RecordingOpener final : LinkOpener {
    QStringList opened;
    void open(const QString& url) override { opened.append(url); }
};

TEST_F(ViewFixture, KeepsEveryLineBreakAndSpecialCharacterOfTheRawText) {
    // Mixes a lone CR, a CR LF pair, U+2028, a no-break space, U+2029, a surrogate pair and a
    // final LF. QTextDocument's plain-text conversion turns several of these into an ordinary LF
    // or space, so the raw text can't simply be read back from it.
    const QString text = QStringLiteral("a\rb\r\nc\u2028d\u00A0e\u2029f 😀\n");
    view.setRawText(text);
    EXPECT_EQ(view.rawText(), text);
    expectInLine();
    // Loading text from code is not an edit and must not be reported as one.
    EXPECT_EQ(changes, 0);

    // Typing between the lines leaves every other character alone.
    view.setSelectedRange({2, 0});
    show();
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(view.rawText(), QStringLiteral("a\rxb\r\nc\u2028d\u00A0e\u2029f 😀\n"));
    expectInLine();
    EXPECT_EQ(changes, 1);
}

// Edits the document directly through a QTextCursor, past the view's key handling, so the view has
// to work out the raw text from the change the document reports.
TEST_F(ViewFixture, EditsOfAnyReachKeepTheRawTextInLine) {
    const QString text = QStringLiteral("a\r\nb\rc\n\u00A0d\n");
    struct Case {
        const char* name;
        int from;
        int to;
        QString inserted;
        bool boldFirst;  // a format change at the start joins the edit, widening what is reported
        QString expected;
    };
    // Positions count UTF-16 units in the ten-character text: a is 0, CR LF is 1 and 2, b is 3,
    // the lone CR is 4, c is 5, LF is 6, the no-break space is 7, d is 8 and the last LF is 9.
    // Replacing 3 to 7 therefore takes out b, CR, c and LF and keeps the no-break space.
    const Case cases[] = {
        {"delete a CR LF", 1, 3, {}, false, QStringLiteral("ab\rc\n\u00A0d\n")},
        {"replace across lines", 3, 7, QStringLiteral("y\nz"), false, QStringLiteral("a\r\ny\nz\u00A0d\n")},
        {"append", 10, 10, QStringLiteral("!"), false, QStringLiteral("a\r\nb\rc\n\u00A0d\n!")},
        {"insert after a lone CR", 5, 5, QStringLiteral("x"), true, QStringLiteral("a\r\nb\rxc\n\u00A0d\n")},
        {"replace everything", 0, 10, QStringLiteral("new"), true, QStringLiteral("new")},
    };
    for (const Case& edit : cases) {
        view.setRawText(text);
        changes = 0;
        QTextCursor cursor(view.document());
        // The edit block joins the format change and the text change into one reported change,
        // which is why a single signal is expected below.
        cursor.beginEditBlock();
        if (edit.boldFirst) {
            cursor.setPosition(0);
            cursor.setPosition(1, QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            // Only the format of the first character changes. With the insert at 5, the reported
            // range then starts at 0, and the unchanged characters in between must keep their raw
            // form, including the CR LF at 1 and 2.
            bold.setFontWeight(QFont::Bold);
            cursor.mergeCharFormat(bold);
        }
        cursor.setPosition(edit.from);
        cursor.setPosition(edit.to, QTextCursor::KeepAnchor);
        if (edit.inserted.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(edit.inserted);
        cursor.endEditBlock();
        EXPECT_EQ(view.rawText(), edit.expected) << edit.name;
        expectInLine();
        EXPECT_EQ(changes, 1) << edit.name;
    }
}

TEST_F(ViewFixture, OnlyTheBlockBeingTypedInKeepsItsShapedText) {
    view.setRawText(QStringLiteral("one\ntwo\nthree\n"));
    show();
    // Looks the block up by number on each call, since edits can remove blocks and a stored handle
    // would go stale.
    const auto cached = [this](int number) {
        return view.document()->findBlockByNumber(number).layout()->cacheEnabled();
    };
    // Position 5 is between the t and the w of "two", so the x lands in block 1 and makes it
    // "txwo".
    view.setSelectedRange({5, 0});
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_TRUE(cached(1));
    EXPECT_FALSE(cached(0));
    // The block goes away: typing elsewhere must not reach its old handle.
    view.setSelectedRange({4, 5});
    // Removes positions 4 to 8, which are "txwo" and its line break. The block that was typed in
    // last is gone, and "three" is now block 1.
    QTest::keyClick(&view, Qt::Key_Backspace);
    view.setSelectedRange({0, 0});
    QTest::keyClicks(&view, QStringLiteral("y"));
    EXPECT_EQ(view.rawText(), QStringLiteral("yone\nthree\n"));
    EXPECT_TRUE(cached(0));
    EXPECT_FALSE(cached(1));
    expectInLine();
}

TEST_F(ViewFixture, TypedCharactersArriveAsTheyWereTyped) {
    show();
    commit(QStringLiteral("one\u2028two\u00A0three 😀"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    commit(QStringLiteral("👩‍👩‍👧"));
    // Return adds an LF, while Shift+Return adds U+2028, a line break inside the same paragraph.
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
    // Select-all and the three typed letters count as one change: a single undo brings back the
    // old text with its CR LF and lone CR, not just "ne".
    view.selectAll();
    QTest::keyClicks(&view, QStringLiteral("new"));
    EXPECT_EQ(view.rawText(), QStringLiteral("new"));
    view.undoChange();
    EXPECT_EQ(view.rawText(), text);
    expectInLine();
    view.redoChange();
    EXPECT_EQ(view.rawText(), QStringLiteral("new"));
    // The shortcut has to take the same path as undoChange; an undo by the document alone would
    // not know the raw line breaks.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.rawText(), text);
}

TEST_F(ViewFixture, CopyGivesTheRawText) {
    view.setRawText(QStringLiteral("a\r\nb"));
    view.selectAll();
    view.copy();
    // The document separates blocks with U+2029, so the copy has to be taken from the raw text for
    // the CR LF to reach the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\r\nb"));
}

TEST_F(ViewFixture, ReturnContinuesListsAndEndsThemOnAnEmptyItem) {
    show();
    struct Row {
        QString text;
        QString after;
    };
    // A number goes up by one and keeps its delimiter, so "9)" is followed by "10)". A ticked item
    // is followed by an unticked one at the same indent. On an empty item, Return removes the
    // marker and adds no line break, which ends the list.
    const Row rows[] = {
        {QStringLiteral("- milk"), QStringLiteral("- milk\n- ")},
        {QStringLiteral("9) nine"), QStringLiteral("9) nine\n10) ")},
        {QStringLiteral("  - [x] done"), QStringLiteral("  - [x] done\n  - [ ] ")},
        {QStringLiteral("- "), QString()},
        {QStringLiteral("plain"), QStringLiteral("plain\n")},
    };
    for (const Row& row : rows) {
        // The caret goes to the end of the line, as list continuation is tested from there.
        view.setRawText(row.text, {row.text.size(), 0});
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(view.rawText(), row.after) << row.text.toStdString();
    }
    // With text selected Return replaces it with a plain line break.
    view.setRawText(QStringLiteral("- milk"), {2, 4});
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.rawText(), QStringLiteral("- \n"));
    // Tab inserts a tab, also in a list item.
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.rawText(), QStringLiteral("- \n\t"));
}

TEST_F(ViewFixture, AClickOnATaskBoxTicksItAndUndoUnticksIt) {
    view.setRawText(QStringLiteral("- [ ] call Bob"));
    show();
    // In "- [ ] call Bob" the brackets are at 2 and 4, and 3 is the space between them.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(3));
    EXPECT_EQ(view.rawText(), QStringLiteral("- [x] call Bob"));
    // The caret ends up just after the "]", at 5, not where the click landed.
    EXPECT_EQ(view.selectedRange(), (TextRange{5, 0}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(4));  // the "]"
    EXPECT_EQ(view.rawText(), QStringLiteral("- [ ] call Bob"));
    // Each click is its own undo step: the first undo takes back the unticking, the second the
    // ticking.
    view.undoChange();
    EXPECT_EQ(view.rawText(), QStringLiteral("- [x] call Bob"));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.rawText(), QStringLiteral("- [ ] call Bob"));

    // The item's text, a Shift-click and a read-only view do not tick.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(8));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointOf(3));
    view.setEditable(false);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(3));
    EXPECT_EQ(view.rawText(), QStringLiteral("- [ ] call Bob"));
}

TEST_F(ViewFixture, ACtrlClickOnALinkToAnEmailHandsItsURLToTheOpener) {
    const QString text =
        QStringLiteral("See [the offer](message://%3Cid@example.com%3E) and [web](https://example.com)");
    view.setRawText(text);
    RecordingOpener opener;
    view.setLinkOpener(&opener);
    show();
    // Index 6 is the h of "the", inside the link's label, so a click on the label is enough; the
    // address itself need not be hit.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(6));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QStringLiteral("message://%3Cid@example.com%3E"));

    // The right half of the closing parenthesis still counts; so does a read-only view.
    view.setEditable(false);
    const qsizetype close = text.indexOf(u')');
    // Two pixels right of the middle, the nearest caret position is the one after the parenthesis.
    // A check based on that caret alone would take the click as outside the link.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(close) + QPoint(2, 0));
    EXPECT_EQ(opener.opened.size(), 2);

    // A web link and a plain click open nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pointOf(text.indexOf(QStringLiteral("web"))));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(6));
    // The count is still 2 from the clicks before. Only the message link reaches the opener; the
    // https one is not handed on even with Ctrl held.
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(view.rawText(), text);
}

TEST_F(ViewFixture, PasteInsertsPlainTextOrHandsFilesOn) {
    view.setRawText(QStringLiteral("ab"), {1, 0});
    show();
    // Offers HTML and plain text together. The plain text must win, with its CR LF kept and no
    // formatting taken over. The clipboard takes ownership of the QMimeData, so the test never
    // deletes it.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>bold</b> <i>text</i>"));
    rich->setText(QStringLiteral("bold\r\ntext"));
    QApplication::clipboard()->setMimeData(rich);
    view.paste();
    EXPECT_EQ(view.rawText(), QStringLiteral("abold\r\ntextb"));
    expectInLine();
    // The whole paste is one undo step.
    view.undoChange();
    EXPECT_EQ(view.rawText(), QStringLiteral("ab"));

    QList<IncomingFile> received;
    view.onFiles = [&](const QList<IncomingFile>& files) { received = files; };
    auto* image = new QMimeData;
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    // Image data has no file name of its own, so the view supplies one and passes the picture to
    // onFiles; the note's text does not change.
    image->setImageData(pixel);
    QApplication::clipboard()->setMimeData(image);
    view.paste();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().name, QStringLiteral("Pasted Image.png"));
    EXPECT_EQ(view.rawText(), QStringLiteral("ab"));

    view.setEditable(false);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // Pasting into a read-only view leaves the text alone.
    view.paste();
    EXPECT_EQ(view.rawText(), QStringLiteral("ab"));
}

TEST_F(ViewFixture, DroppedFilesWithinTheLimitAreHandedOn) {
    test::TemporaryFolder folder;
    auto write = [&](const QString& name, qint64 size) {
        QFile file(folder.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // resize gives the file its length without the test having to write megabytes of data.
        EXPECT_TRUE(file.resize(size));
        return QUrl::fromLocalFile(file.fileName());
    };
    // The sizes sit around the limit: 12 MiB is over it, 2 MiB is under it, and one file is
    // exactly sizeLimit bytes, which is still accepted.
    const QUrl large = write(QStringLiteral("large.bin"), 12 * 1024 * 1024);
    const QUrl pdf = write(QStringLiteral("offer.pdf"), 2 * 1024 * 1024);
    const QUrl limit = write(QStringLiteral("limit.bin"), IncomingFile::sizeLimit);
    const QUrl folderURL = QUrl::fromLocalFile(folder.path());

    show();
    QList<QList<IncomingFile>> drops;
    view.onFiles = [&](const QList<IncomingFile>& files) { drops.append(files); };
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // A drop follows a drag-enter, as in a real drag, so the view gets to accept the data
        // first.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &event);
    };
    drop({large});
    // When no file qualifies, onFiles is not called at all, not even with an empty list.
    EXPECT_TRUE(drops.isEmpty());
    // The folder and the oversized file are left out without spoiling the rest: the PDF and the
    // limit file arrive in one call, in the order they were dropped.
    drop({pdf, folderURL, large, limit});
    ASSERT_EQ(drops.size(), 1);
    ASSERT_EQ(drops.first().size(), 2);
    EXPECT_EQ(drops.first()[0].name, QStringLiteral("offer.pdf"));
    // The file holds no PDF content, so its type has to come from its name.
    EXPECT_EQ(drops.first()[0].type, QStringLiteral("application/pdf"));
    EXPECT_EQ(drops.first()[0].data.size(), 2 * 1024 * 1024);
    EXPECT_EQ(drops.first()[1].data.size(), IncomingFile::sizeLimit);
}

TEST_F(ViewFixture, FormattingCommandsAreUndoableAndDoNothingWhileReadOnly) {
    view.setRawText(QStringLiteral("word"), {0, 4});
    view.toggleBold();
    EXPECT_EQ(view.rawText(), QStringLiteral("**word**"));
    // The selection moves along with the word, from 0 to 2, past the new asterisks, so a further
    // command still applies to "word".
    EXPECT_EQ(view.selectedRange(), (TextRange{2, 4}));
    view.makeHeading2();
    EXPECT_EQ(view.rawText(), QStringLiteral("## **word**"));
    // One signal for each command, and likewise one undo step each, so two undos restore the plain
    // word.
    EXPECT_EQ(changes, 2);
    view.undoChange();
    view.undoChange();
    EXPECT_EQ(view.rawText(), QStringLiteral("word"));

    view.setEditable(false);
    view.toggleItalic();
    view.makeChecklist();
    EXPECT_EQ(view.rawText(), QStringLiteral("word"));
    QString line;
    view.onCalendarLine = [&](const QString& text) { line = text; };
    // Sending the line to the calendar doesn't change the note, so it still works while the view
    // is read-only.
    view.addLineToCalendar();
    EXPECT_EQ(line, QStringLiteral("word"));
}

TEST_F(ViewFixture, TemplatesReplaceTheSelectionSnappedToWholeCharacters) {
    // The emoji takes positions 1 and 2, so 2 would split it. The insertion point moves forward to
    // 3, and after the one-letter template the caret is at 4.
    view.setRawText(QStringLiteral("a👍b"), {2, 0});  // inside the emoji's surrogate pair
    view.insertTemplate(QStringLiteral("T"));
    EXPECT_EQ(view.rawText(), QStringLiteral("a👍Tb"));
    EXPECT_EQ(view.selectedRange(), (TextRange{4, 0}));
}

}  // namespace

namespace {

TEST(LinkOpener, AcceptsOnlyURLCharacters) {
    // Accepted text needs a scheme that starts with a letter, and every percent sign needs two hex
    // digits: "%3" at the end has only one. Spaces, double quotes and backticks are refused.
    const std::pair<const char*, bool> rows[] = {
        {"message://%3Cid@example.com%3E", true},
        {"https://example.com/a?b=c#d", true},
        {"message://%3Cid@example.com%3", false},  // a cut escape
        {"message://a b", false},
        {"message://a\"$(rm)", false},
        {"message://a`b", false},
        {"://no-scheme", false},
        {"1http://digit-first", false},
    };
    for (const auto& [text, accepted] : rows)
        EXPECT_EQ(LinkOpener::isURL(QString::fromUtf8(text)), accepted) << text;
}

}  // namespace
