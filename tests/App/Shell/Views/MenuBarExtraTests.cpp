/*
 * Drives a tray menu through its live QMenu: entries are flattened to strings for comparison,
 * looked up by title and triggered. The tray reads its Inputs through a callback, so a test
 * changes its own copy, calls invalidate() and lets the event loop turn before it looks at the
 * menu again. Where actions matter, their callbacks append to a list, which shows both what ran
 * and in what order.
 */
#include "App/Shell/Views/MenuBarExtra.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace vantel;

namespace {

// A disabled entry gets a leading "~ " and a shortcut follows in brackets, so a disabled "Pause"
// with Ctrl+P would read "~ Pause [Ctrl+P]". Only a separator without text becomes "---".
QStringList titles(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator() && action->text().isEmpty()) {
            result << "---";
            continue;
        }
        QString line = action->text();
        if (!action->shortcut().isEmpty()) line += " [" + action->shortcut().toString() + "]";
        if (!action->isEnabled()) line = "~ " + line;
        result << line;
    }
    return result;
}

// Matches the bare text, without the marks titles() adds, and returns null when no entry has it.
QAction* find(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

// Several passes, since work done in one may queue more, such as an action that calls
// invalidate().
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(MenuBarExtra, RendersTheEntriesAndRunsTheirActionsAfterTheMenuIsDone) {
    MenuBarMenu::Inputs inputs;
    inputs.snippets = {{QUuid::createUuid(), "Thanks", "Thank you!"}};
    QStringList calls;
    MenuBarActions actions;
    actions.openWindow = [&](const QString& id) { calls << "open " + id; };
    actions.quit = [&] { calls << "quit"; };
    // Declared ahead of the tray because copySnippet captures it; it must be set before that entry
    // is triggered.
    MenuBarExtra* extra = nullptr;
    actions.copySnippet = [&](const QUuid& id) {
        calls << "copy";
        // The snippet goes away while its own entry is still being handled.
        inputs.snippets.erase(std::remove_if(inputs.snippets.begin(), inputs.snippets.end(),
                                             [&](const NoteTemplateRecord& s) { return s.id == id; }),
                              inputs.snippets.end());
        extra->invalidate();
    };
    MenuBarExtra tray([&] { return inputs; }, actions);
    extra = &tray;

    EXPECT_EQ(titles(tray.menu()),
              QStringList({"Show Note Window [Ctrl+Alt+N]", "Open Home [Ctrl+Alt+H]", "---", "Copy Snippet",
                           "---", "About Vantel", "Settings… [Ctrl+,]", "---", "Quit Vantel [Ctrl+Q]"}));

    find(tray.menu(), "Show Note Window")->trigger();
    EXPECT_TRUE(calls.isEmpty()) << "actions wait for the next turn of the event loop";
    settle();
    find(tray.menu(), "Quit Vantel")->trigger();
    settle();
    EXPECT_EQ(calls, QStringList({"open main", "quit"}));

    QMenu* snippets = find(tray.menu(), "Copy Snippet")->menu();
    ASSERT_NE(snippets, nullptr);
    EXPECT_EQ(titles(*snippets), QStringList({"Thanks", "---", "Edit Snippets…"}));
    find(*snippets, "Thanks")->trigger();
    settle();
    EXPECT_EQ(calls.last(), "copy");
    // The submenu is looked up again, since the rebuild may have replaced the one held in
    // snippets.
    EXPECT_EQ(titles(*find(tray.menu(), "Copy Snippet")->menu()), QStringList({"Make a Snippet…"}));
}

TEST(MenuBarExtra, RebuildsWhileOpen) {
    MenuBarMenu::Inputs inputs;
    MenuBarExtra tray([&] { return inputs; }, {});
    tray.menu().popup(QPoint(10, 10));
    settle();
    ASSERT_TRUE(tray.menu().isVisible());

    inputs.scan = ScanLine::scanning(3, 40);
    tray.invalidate();
    tray.invalidate();  // one rebuild for both
    settle();
    EXPECT_TRUE(tray.menu().isVisible());
    EXPECT_TRUE(titles(tray.menu()).contains("~ Scanning… 3 of 40"));
    EXPECT_NE(find(tray.menu(), "Pause"), nullptr);

    inputs.scan.reset();
    tray.invalidate();
    settle();
    EXPECT_EQ(find(tray.menu(), "Pause"), nullptr);
    tray.menu().hide();
}
