// The editor bound to the note editor model: the draft follows every change byte for byte,
// another note replaces the text and its undo history, and outside changes of the same note
// keep the caret and wait for a composition to end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "AwaitTask.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Doubles/ManualTimers.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Views/NoteDraftBinding.h"
#include "Support/Timers.h"

using namespace vantel;

namespace {

// The message ID comes from the name alone, so `storeNote` and `select` reach the same note when
// given the same name.
SelectedMessage message(const QString& name) {
    SelectedMessage m;
    m.messageID = Field<QString>::value(name + QStringLiteral("@example.com"));
    m.accountID = Field<QString>::value(QStringLiteral("account-1"));
    m.subject = Field<QString>::value(QStringLiteral("Subject ") + name);
    return m;
}

// Members are built in the order written and destroyed in reverse. The clock and timers therefore
// come before the store and model that are given them, the editor before the reference to its
// view, and the binding last, so that it goes away while the model and editor it ties together
// still exist. Time stands still unless a test advances the timers.
struct BoundEditor : ::testing::Test {
    ManualClock clock;
    ManualTimers timers;
    InMemoryNoteStore store{clock};
    NoteEditorModel model{store, MessageIdentityService(), clock, timers};
    MarkdownEditor editor;
    MarkdownTextView& view = *editor.textView();
    std::unique_ptr<NoteDraftBinding> binding;

    BoundEditor() {
        editor.resize(480, 360);
        binding = std::make_unique<NoteDraftBinding>(model, editor);
    }

    // Writes to the store directly, past the model, as if the note had been saved earlier. It has
    // to run before `select` for the same name, and the name must give a message that resolves,
    // because the identity is dereferenced unchecked.
    void storeNote(const QString& name, const QString& content) {
        const ResolvedIdentity identity = *MessageIdentityService().resolve(message(name)).identity();
        [[maybe_unused]] auto done = store.save(content, identity);
    }
    // Goes through the model and never touches the editor, so text that appears in the view has
    // come through the binding.
    void select(const QString& name) {
        model.selectionChanged({MailAccess::message(message(name)), 0.1, clock.now()});
    }
    // The events are processed so that showing and focusing are over before a test sends its first
    // key.
    void show() {
        editor.show();
        QApplication::setActiveWindow(&editor);
        view.setFocus();
        QApplication::processEvents();
    }
    // Delivers finished text as an input method does, without key events. If a composition is
    // running, this ends it.
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(&view, &event);
    }
    // Preedit text is shown at the caret but is not part of the document, so the raw text stays as
    // it was until something is committed.
    void compose(const QString& preedit) {
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(&view, &event);
    }
};

TEST_F(BoundEditor, TheDraftEqualsTheViewByteForByte) {
    // `QTextDocument::toPlainText` turns U+2028 into a line feed and a no-break space into a plain
    // space, so a draft taken from it would alter this note. The sample mixes those with a lone
    // CR, a CR LF and a surrogate pair.
    const QString stored = QStringLiteral("CR\rCRLF\r\nLS\u2028NBSP\u00A0emoji 😀");
    storeNote(QStringLiteral("a"), stored);
    select(QStringLiteral("a"));
    ASSERT_EQ(view.rawText(), stored);
    show();

    // Position 2 is just before the lone CR, so the typed character has to land between the
    // letters and a terminator that must survive.
    view.setSelectedRange({2, 0});
    QTest::keyClicks(&view, QStringLiteral("!"));
    EXPECT_EQ(model.draft(), QStringLiteral("CR!\rCRLF\r\nLS\u2028NBSP\u00A0emoji 😀"));

    view.setSelectedRange({view.rawText().size(), 0});
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    commit(QStringLiteral("\u00A0🎉\r\n"));
    EXPECT_EQ(model.draft(), view.rawText());
    // Return adds a line feed and Shift+Return adds U+2028. The comparison stops before the line
    // break that was committed last; that part is covered by the check that draft and view agree.
    EXPECT_TRUE(
        view.rawText().startsWith(QStringLiteral("CR!\rCRLF\r\nLS\u2028NBSP\u00A0emoji 😀\n\u2028\u00A0🎉")));
    // Only the lengths can be compared, since the plain text has other characters in some places.
    // Equal lengths mean that a CR LF takes two positions in the document as well, so positions in
    // both count alike.
    EXPECT_EQ(view.document()->toPlainText().size(), view.rawText().size());

    // The echo through the model changes nothing in the view.
    EXPECT_FALSE(editor.hasDeferredReplacement());
    EXPECT_TRUE(model.isDirty());
}

TEST_F(BoundEditor, AnotherNoteClearsUndoAndPutsTheCaretAtTheStart) {
    storeNote(QStringLiteral("a"), QStringLiteral("first note"));
    storeNote(QStringLiteral("b"), QStringLiteral("second note"));
    select(QStringLiteral("a"));
    show();
    view.setSelectedRange({5, 0});
    QTest::keyClicks(&view, QStringLiteral("xyz"));
    ASSERT_TRUE(view.canUndo());

    select(QStringLiteral("b"));
    EXPECT_EQ(view.rawText(), QStringLiteral("second note"));
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 0}));
    EXPECT_FALSE(view.canUndo());
    // Tries the shortcut as well as the flag: an undo step left over from the first note would put
    // its text into the second one.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.rawText(), QStringLiteral("second note"));
}

TEST_F(BoundEditor, AnotherNoteReplacesTheTextOnceWithoutPassingThroughAnEmptyEditor) {
    storeNote(QStringLiteral("a"), QStringLiteral("first note"));
    storeNote(QStringLiteral("b"), QStringLiteral("second note"));
    select(QStringLiteral("a"));
    show();
    QStringList texts;
    QObject::connect(view.document(), &QTextDocument::contentsChanged, [&] {
        const QString text = view.document()->toPlainText();
        // `contentsChanged` also fires when only formats change, so repeats of the same text are
        // folded into one entry. What remains is the sequence of different texts the document went
        // through.
        if (texts.isEmpty() || texts.back() != text) texts.push_back(text);
    });
    // Typed and taken back: undo history, and a clean note that needs no save to switch.
    QTest::keyClicks(&view, QStringLiteral("!"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    ASSERT_TRUE(view.canUndo());
    ASSERT_FALSE(model.isDirty());
    // Drops the texts recorded while typing, so the list covers the switch alone. A document
    // cleared first and filled afterwards would leave an empty entry ahead of the new text.
    texts.clear();

    select(QStringLiteral("b"));
    EXPECT_EQ(texts, QStringList{QStringLiteral("second note")});
    EXPECT_FALSE(view.canUndo());
}

TEST_F(BoundEditor, AnOutsideChangeOfTheSameNoteKeepsTheCaretWithinTheText) {
    storeNote(QStringLiteral("a"), QString(50, u'a'));
    select(QStringLiteral("a"));
    show();
    view.setSelectedRange({40, 0});

    MarkdownEditor::Values values;
    values.text = QString(30, u'b');
    // The unchanged session ID is what marks this as the same note. A new one would count as
    // another note and send the caret to the start.
    values.sessionID = editor.sessionID();
    values.style = editor.style();
    editor.update(values);
    EXPECT_EQ(view.rawText(), QString(30, u'b'));
    // The caret was at 40 and the new text has 30 characters, so it is held to the end of the
    // text, 30.
    EXPECT_EQ(view.selectedRange(), (TextRange{30, 0}));
    EXPECT_FALSE(view.canUndo());
}

TEST_F(BoundEditor, AnOutsideChangeWaitsForTheCompositionToEnd) {
    storeNote(QStringLiteral("a"), QStringLiteral("note"));
    select(QStringLiteral("a"));
    show();
    view.setSelectedRange({4, 0});
    compose(QStringLiteral("ka"));
    ASSERT_TRUE(view.isComposing());

    MarkdownEditor::Values values{
        QStringLiteral("reverted"), editor.sessionID(), editor.style(), {}, true, false, 0};
    editor.update(values);
    // Replacing the text now would break off the composition, so the view keeps the old note and
    // the editor remembers that a replacement is due.
    EXPECT_EQ(view.rawText(), QStringLiteral("note"));
    EXPECT_TRUE(editor.hasDeferredReplacement());

    commit(QStringLiteral("か"));  // replaced by the outside text, never reported as typing
    QApplication::processEvents();
    EXPECT_EQ(view.rawText(), QStringLiteral("reverted"));
    // The outside text was given to the editor directly, so the model still holds its own draft.
    // This shows that neither the committed character nor the late replacement was reported back
    // as an edit.
    EXPECT_EQ(model.draft(), QStringLiteral("note"));
    EXPECT_FALSE(editor.hasDeferredReplacement());
}

TEST_F(BoundEditor, AHalfComposedWordIsDroppedWhenAnotherNoteIsShown) {
    storeNote(QStringLiteral("a"), QStringLiteral("one"));
    storeNote(QStringLiteral("b"), QStringLiteral("two"));
    select(QStringLiteral("a"));
    show();
    compose(QStringLiteral("ka"));
    select(QStringLiteral("b"));
    // Unlike a change of the same note, a switch doesn't wait: the composition belongs to the old
    // note, and letting it finish would put its text into the new one.
    EXPECT_FALSE(view.isComposing());
    EXPECT_EQ(view.rawText(), QStringLiteral("two"));
    EXPECT_EQ(model.draft(), QStringLiteral("two"));
}

TEST_F(BoundEditor, TypingRestylesTheLineAndItsParagraph) {
    storeNote(QStringLiteral("a"), QStringLiteral("x"));
    select(QStringLiteral("a"));
    show();
    // Selects the "x", so the first typed character replaces it and the line ends up as exactly "-
    // item".
    view.setSelectedRange({0, 1});
    QTest::keyClicks(&view, QStringLiteral("- item"));
    const QTextBlock block = view.document()->firstBlock();
    EXPECT_GT(block.blockFormat().leftMargin(), 0);
    // A first-line indent that cancels the left margin makes a hanging indent: the marker stands
    // at the edge and wrapped lines align with the item's text.
    EXPECT_EQ(block.blockFormat().textIndent(), -block.blockFormat().leftMargin());
    bool accented = false;
    // The highlighting lives in the block layout's formats, not in the document's character
    // formats, so it has to be looked up here. A range that starts at 0 covers the list marker.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        accented =
            accented || (range.start == 0 && range.format.foreground().color() == editor.colors().accent);
    EXPECT_TRUE(accented);
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Delete);  // "- item" is no list item any more
    EXPECT_EQ(view.document()->firstBlock().blockFormat().leftMargin(), 0);
}

TEST_F(BoundEditor, IsReadOnlyWhileADeleteIsPending) {
    storeNote(QStringLiteral("a"), QStringLiteral("note"));
    select(QStringLiteral("a"));
    EXPECT_TRUE(view.isEditable());
    [[maybe_unused]] auto deleting = model.deleteNoteUndoably();
    // Read straight after the call with no events processed in between, so the view has to be
    // locked by the time the delete call returns.
    EXPECT_FALSE(view.isEditable());
    EXPECT_EQ(view.placeholder(), QStringLiteral("Write a private note about this message…"));
}

// Every Return acts once, however fast they come and whether or not a save falls between them.
TEST_F(BoundEditor, EveryReturnActsOncePerPress) {
    struct Case {
        const char* name;
        QString start;
        QString typedAfter;
        QString stored;
    };
    // Traced for "9) nine": the first Return adds "\n10) ", the second removes that empty marker
    // and leaves one line break, and the other three add a break each. That makes four breaks
    // before the typed text, against five for a plain line.
    const std::vector<Case> cases{
        // Plain lines: five breaks, four of them on empty lines.
        {"empty lines", QStringLiteral("alpha"), QStringLiteral("beta"),
         QStringLiteral("alpha\n\n\n\n\nbeta")},
        // The item continues, the empty item ends the list, then three plain breaks.
        {"list item", QStringLiteral("- one"), QStringLiteral("two"), QStringLiteral("- one\n\n\n\ntwo")},
        {"task item", QStringLiteral("- [x] done"), QStringLiteral("next"),
         QStringLiteral("- [x] done\n\n\n\nnext")},
        {"numbered item", QStringLiteral("9) nine"), QStringLiteral("x"), QStringLiteral("9) nine\n\n\n\nx")},
    };
    // The delay equals the step by which the timers are advanced below, so one advance after a
    // press is enough to bring the autosave due.
    model.setAutosaveDelay(std::chrono::seconds(1));
    int note = 0;
    for (const bool apart : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (apart ? ", one second apart" : ", in a burst"));
            // The counter runs on through both passes, giving n1 to n8, so no case starts from a
            // note that an earlier one has changed.
            const QString name = QStringLiteral("n%1").arg(++note);
            storeNote(name, c.start);
            select(name);
            show();
            view.setSelectedRange({c.start.size(), 0});
            for (int press = 0; press < 5; ++press) {
                QTest::keyClick(&view, Qt::Key_Return);
                if (apart) {
                    timers.advance(std::chrono::seconds(1));  // the autosave runs between presses
                    QApplication::processEvents();
                }
            }
            QTest::keyClicks(&view, c.typedAfter);
            EXPECT_EQ(view.rawText(), c.stored);
            // In the burst pass this is the first time the clock moves for the note, so a single
            // save has to carry all five presses and the typed text.
            timers.advance(std::chrono::seconds(1));
            QApplication::processEvents();
            const ResolvedIdentity identity = *MessageIdentityService().resolve(message(name)).identity();
            // Reads the note back from the store rather than from the model, so a save that ran
            // too early or wrote an older draft is noticed.
            const std::optional<Note> saved = test::await(store.note(identity));
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(saved->content, c.stored);
        }
    }
}

// The empty note's placeholder is drawn in the ink of the moment: it kept the old one across
// a live light/dark switch and vanished into the new background.
TEST(MarkdownEditorPlaceholder, FollowsLiveLightAndDarkSwitches) {
    MarkdownEditor editor;
    MarkdownEditor::Values values;
    values.placeholder = MarkdownEditor::notePlaceholder();
    editor.update(values);
    const MarkdownTextView& view = *editor.textView();
    EXPECT_EQ(view.placeholder(), MarkdownEditor::notePlaceholder());
    std::vector<QColor> inks;
    // Going back to light at the end shows that the ink is worked out from the current appearance
    // and doesn't depend on the switches before it.
    for (bool dark : {false, true, false}) {
        KitEnvironment::setAppearance(&editor, ThemeAppearance{dark, false});
        QEvent change(QEvent::ApplicationPaletteChange);
        // The palette event is sent by hand after the appearance is set, and the ink is read only
        // once the editor has handled it.
        QApplication::sendEvent(&editor, &change);
        const QColor ink = view.placeholderColor();
        EXPECT_EQ(ink.rgb(), editor.colors().text.rgb()) << (dark ? "dark" : "light");
        // The placeholder uses the text colour at 55 percent opacity. `rgb()` leaves the alpha
        // out, so it is checked separately, with a tolerance because `QColor` stores it rounded.
        EXPECT_NEAR(ink.alphaF(), 0.55, 0.01);
        inks.push_back(ink);
    }
    EXPECT_NE(inks[0].rgb(), inks[1].rgb());
    EXPECT_EQ(inks[0].rgb(), inks[2].rgb());
    // A later update keeps the switched ink.
    KitEnvironment::setAppearance(&editor, ThemeAppearance{true, false});
    QEvent change(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(&editor, &change);
    editor.update(values);
    EXPECT_EQ(view.placeholderColor().rgb(), inks[1].rgb());
}

TEST(MarkdownEditorFont, AMissingOwnFontIsSaidAboveTheTextInSerif) {
    MarkdownEditor editor;
    // Each call starts from fresh values, so nothing but the font style and the name differs
    // between the steps.
    auto styled = [&](FontStyle fontStyle, std::optional<QString> name) {
        MarkdownEditor::Values values;
        values.style.fontStyle = fontStyle;
        values.style.ownFontName = std::move(name);
        editor.update(values);
    };
    styled(FontStyle::own, QStringLiteral("No Such Family Anywhere"));
    ASSERT_NE(editor.fontNotice(), nullptr);
    // The editor is never shown in this test, so `isVisible` would be false whatever the notice
    // does. `isHidden` tells whether the notice itself was hidden.
    EXPECT_FALSE(editor.fontNotice()->isHidden());
    EXPECT_EQ(editor.fontNotice()->text(), QStringLiteral("Your font file is missing"));
    EXPECT_EQ(editor.fontNotice()->accessibleName(), QStringLiteral("Your font file is missing"));
    // Having no name at all counts as missing too, just like a name that matches no family.
    styled(FontStyle::own, std::nullopt);
    EXPECT_FALSE(editor.fontNotice()->isHidden());
    // The name still matches nothing, but serif doesn't use it, so the notice has to go away.
    styled(FontStyle::serif, QStringLiteral("No Such Family Anywhere"));
    EXPECT_TRUE(editor.fontNotice()->isHidden());
}

}  // namespace
