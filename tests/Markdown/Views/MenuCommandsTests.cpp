// The Format and Notes commands act on the focused Markdown editor, follow the shortcut
// letters and the templates, and enable Save only while the model can save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Doubles/ManualTimers.h"
#include "Markdown/Views/FormatCommands.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Views/NotesCommands.h"
#include "Support/Timers.h"

using namespace vantel;

namespace {

// Runs the Format menu's commands in a real window that holds a menu bar, a plain text field and a
// Markdown editor, because which commands are enabled depends on where the keyboard focus is.
// Tests move the focus between these widgets, then check the enabled state, the shortcuts and the
// resulting note text. The window owns the widgets as their parent and has to be declared before
// them. The last two tests need no window: they check how shortcuts follow the preferences and how
// the Notes commands follow the editor model and the callbacks they are given.
struct CommandsWindow : ::testing::Test {
    QWidget window;
    QMenuBar* bar = new QMenuBar(&window);
    QLineEdit* field = new QLineEdit(&window);
    MarkdownTextView* view = new MarkdownTextView(&window);
    FormatCommands format;

    CommandsWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setMenuBar(bar);
        layout->addWidget(field);
        layout->addWidget(view);
        bar->addMenu(format.menu());
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    // The commands update on focus changes, so pending events are delivered before a test looks at
    // them.
    void focus(QWidget* widget) {
        widget->setFocus();
        QApplication::processEvents();
    }

    // Reads the actions afresh on each call, as setTemplates changes the menu's contents.
    QStringList templateTitles() const {
        QStringList titles;
        for (const QAction* action : format.templatesMenu()->actions()) titles.append(action->text());
        return titles;
    }
};

TEST_F(CommandsWindow, FormattingKeysActOnlyOnTheFocusedEditor) {
    view->setRawText(QStringLiteral("word"), {0, 4});
    focus(field);
    EXPECT_FALSE(format.bold()->isEnabled());
    // The editor has its word selected, so a shortcut that ignored the focus would show up as
    // added asterisks.
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(view->rawText(), QStringLiteral("word"));

    focus(view);
    EXPECT_TRUE(format.bold()->isEnabled());
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(view->rawText(), QStringLiteral("**word**"));

    // Ctrl+K inserts a link; Shift+Ctrl+K opens the email link panel.
    int panels = 0;
    format.setEmailLinkPanel([&] { ++panels; });
    view->setSelectedRange({8, 0});
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(view->rawText(), QStringLiteral("**word**[](https://)"));
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // The panel opened once, so the plain Ctrl+K before it did not also trigger the panel's
    // command.
    EXPECT_EQ(panels, 1);
}

TEST_F(CommandsWindow, TheMenuBarTakingTheKeyboardKeepsTheEditorsCommands) {
    // Alt+O gives the keyboard to the menu bar while Format is open: the same items as with
    // the mouse, acting on the editor the user was in.
    view->setRawText(QStringLiteral("word"), {0, 4});
    focus(view);
    bar->setFocus(Qt::MenuBarFocusReason);
    QApplication::processEvents();
    // If the focus had stayed in the editor, the checks below would pass without testing anything,
    // so the test stops here.
    ASSERT_EQ(QApplication::focusWidget(), bar);
    // Emitted by hand, this gives the commands their chance to refresh without opening a popup,
    // which would take over the keyboard.
    Q_EMIT format.menu()->aboutToShow();
    EXPECT_TRUE(format.bold()->isEnabled());
    EXPECT_TRUE(format.checklist()->isEnabled());
    format.bold()->trigger();
    EXPECT_EQ(view->rawText(), QStringLiteral("**word**"));

    // From another field the menu bar offers nothing for the editor.
    focus(field);
    // The menu bar has the focus, as before; only the widget that had it earlier differs. The
    // commands therefore depend on where the focus came from, and the editor used before the field
    // must not be picked up again.
    bar->setFocus(Qt::MenuBarFocusReason);
    QApplication::processEvents();
    Q_EMIT format.menu()->aboutToShow();
    EXPECT_FALSE(format.bold()->isEnabled());
}

TEST_F(CommandsWindow, AReadOnlyEditorDisablesFormattingButNotTheCalendar) {
    focus(view);
    view->setEditable(false);
    // The focus has not moved since the editor became read-only, so the commands have to follow
    // the editable state as well as the focus.
    EXPECT_FALSE(format.bold()->isEnabled());
    EXPECT_FALSE(format.checklist()->isEnabled());
    // Adding a line to the calendar only reads the note, so it stays available.
    EXPECT_TRUE(format.addLineToCalendar()->isEnabled());
    view->setEditable(true);
    EXPECT_TRUE(format.heading(2)->isEnabled());
}

TEST_F(CommandsWindow, TheTemplateMenuListsTemplatesOrAHint) {
    // With no templates, the menu holds a single entry that tells the user where to add one.
    EXPECT_EQ(templateTitles(),
              QStringList{QStringLiteral("No templates yet: add one in Settings ▸ Writing")});
    // The new list replaces the hint; it is not added below it.
    format.setTemplates({{QStringLiteral("Interview"), QStringLiteral("## Interview\n")},
                         {QStringLiteral("Offer"), QStringLiteral("Offer: ")}});
    EXPECT_EQ(templateTitles(), (QStringList{QStringLiteral("Interview"), QStringLiteral("Offer")}));
    focus(view);
    // Entry 1 is the second template, "Offer". The editor starts empty, so its text afterwards is
    // exactly the template's body.
    format.templatesMenu()->actions().at(1)->trigger();
    EXPECT_EQ(view->rawText(), QStringLiteral("Offer: "));
}

TEST(CommandLetters, AreAltCtrlWithTheLetterLowerCased) {
    // Upper and lower case letters give the same kind of key sequence, and Shift is not part of
    // it. A digit gives no shortcut.
    EXPECT_EQ(commandLetterShortcut(QStringLiteral("C")), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    EXPECT_EQ(commandLetterShortcut(QStringLiteral("q")), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
    EXPECT_TRUE(commandLetterShortcut(QStringLiteral("")).isEmpty());
    EXPECT_TRUE(commandLetterShortcut(QStringLiteral("7")).isEmpty());

    FormatCommands format;
    const auto preferences = PreferencesStore::ephemeral();
    // The shortcuts are set from the store at once and updated whenever it changes: Code starts on
    // C and moves to E below without a second call.
    format.followPreferences(*preferences);
    EXPECT_EQ(format.code()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    ShortcutLetters letters;
    letters.code = QStringLiteral("E");
    preferences->setShortcuts(letters);
    EXPECT_EQ(format.code()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
}

TEST(NotesCommands, SaveFollowsTheModelAndTheInspectorTitleFollowsTheFlag) {
    ManualClock clock;
    ManualTimers timers;
    InMemoryNoteStore store{clock};
    // The model is built on the store, the clock and the timers, so they are declared first and
    // destroyed after it.
    NoteEditorModel model{store, MessageIdentityService(), clock, timers};
    const auto preferences = PreferencesStore::ephemeral();
    bool inspector = false;
    int searches = 0;
    int quickNotes = 0;
    // The callbacks are matched by position: the second counts searches, the third flips the
    // inspector flag, the fourth reports it and the sixth counts quick notes. A callback added in
    // the middle would shift those after it.
    NotesCommands commands(preferences.get(), &model,
                           {{},
                            [&] { ++searches; },
                            [&] { inspector = !inspector; },
                            [&] { return inspector; },
                            {},
                            [&] { ++quickNotes; }});

    // There is no selected message and no draft yet, so there is nothing to save.
    EXPECT_FALSE(commands.save()->isEnabled());
    SelectedMessage message;
    message.messageID = Field<QString>::value(QStringLiteral("a@example.com"));
    message.accountID = Field<QString>::value(QStringLiteral("account"));
    // The draft needs a message to belong to, so the selection is set before the text.
    model.selectionChanged({MailAccess::message(message), 0.1, clock.now()});
    model.setDraft(QStringLiteral("typed"));
    EXPECT_TRUE(commands.save()->isEnabled());
    commands.save()->trigger();
    // The save is finished when trigger returns; the test does not advance the timers for it.
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(commands.save()->isEnabled());

    EXPECT_EQ(commands.inspector()->text(), QStringLiteral("Show Inspector"));
    // The callback flips the flag, and the command then asks for it again to choose its title.
    commands.inspector()->trigger();
    EXPECT_EQ(commands.inspector()->text(), QStringLiteral("Hide Inspector"));

    EXPECT_EQ(commands.search()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    // Every letter of the shortcuts page has its command in the windows' menus.
    EXPECT_EQ(commands.home()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H));
    EXPECT_EQ(commands.quickNote()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    commands.quickNote()->trigger();
    EXPECT_EQ(quickNotes, 1);
    ShortcutLetters letters;
    letters.note = QStringLiteral("M");
    preferences->setShortcuts(letters);
    // Only the letter for the note differs from the defaults, and the command picks it up while it
    // already exists.
    EXPECT_EQ(commands.showNoteWindow()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    // Search still runs after the shortcuts have been reassigned.
    commands.search()->trigger();
    EXPECT_EQ(searches, 1);
}

}  // namespace
