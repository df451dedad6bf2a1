/*
 * Checks the menu bars that the application's windows carry: which menus each window has, their
 * entries, their mnemonics and when items are enabled. The helpers turn actions into plain titles,
 * find a menu by title and walk submenus for missing or repeated mnemonics. The bars share their
 * actions, so a test can trigger an item in one window and read the result in another. Content
 * factories in the inputs decide which windows exist, so they must be set before build().
 */
#include "WindowsFixture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>

namespace vantel::test {
namespace {

// Separators become "-" and each "&" is removed, so "&Save" reads "Save". A doubled "&&" vanishes
// too, so a title with a real ampersand is compared without it.
QStringList titles(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* action : actions)
        out << (action->isSeparator() ? QStringLiteral("-")
                                      : QString(action->text()).remove(QLatin1Char('&')));
    return out;
}

// Returns null for a menu the bar lacks, which the callers use to skip Edit and Format where a
// window has none.
QMenu* menu(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions())
        if (QString(action->text()).remove(QLatin1Char('&')) == title) return action->menu();
    return nullptr;
}

// Another part's contribution to the Help menu.
class HelpMenu final : public MenuSectionProvider {
public:
    // Only the address of report goes into the section; the action itself stays a member and lives
    // as long as this object.
    QList<MenuSection> menuSections() override { return {{MenuPlace::help, {&report}}}; }
    QAction report{QStringLiteral("Contributed Help Item")};
};

class MenuTest : public WindowsFixture {};

// The items of a menu bar, its menus and their submenus without a mnemonic ("none: Save")
// or with one another item of the same menu has ("clash: Search…").
QStringList mnemonicProblems(const QList<QAction*>& actions) {
    QStringList problems;
    // Starts empty in each call, so a letter may be used again in a submenu but not twice in the
    // same menu.
    QSet<QChar> used;
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        const QString text = action->text();
        // Finds the first "&" followed by another character. In "&Save" that is position 0 and the
        // letter is S. Letters are compared in lower case, so "Re&set" in the same menu would
        // clash with it.
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        const QString title = QString(text).remove(QLatin1Char('&'));
        if (at < 0)
            problems << QStringLiteral("none: ") + title;
        else if (used.contains(text[at + 1].toLower()))
            problems << QStringLiteral("clash: ") + title;
        else
            used.insert(text[at + 1].toLower());
        if (action->menu()) problems += mnemonicProblems(action->menu()->actions());
    }
    return problems;
}

TEST_F(MenuTest, EveryWindowCarriesTheSameMenus) {
    HelpMenu help;
    auto in = inputs();
    in.menus = {&help};
    in.homeContent = [] { return new QLabel(QStringLiteral("home")); };
    in.settingsContent = [] { return new QLabel(QStringLiteral("settings")); };
    in.diagnosticsContent = [] { return new QLabel(QStringLiteral("diagnostics")); };
    build(std::move(in));
    launch();
    setup->windows().show(AppWindows::homeID);
    setup->windows().show(AppWindows::diagnosticsID);
    setup->commands().settingsAction()->trigger();

    // Uses the window without a check, so the scene must be open; the loop below asserts that
    // before calling it.
    const auto barOf = [this](const QString& id) {
        return qobject_cast<QMainWindow*>(setup->scenes().window(id))->menuBar();
    };
    // Edit where there is text, Format where there is a note to format.
    const struct {
        QString id;
        QStringList menus;
    } windows[] = {
        {AppWindows::mainID, {"File", "Edit", "View", "Format", "Help"}},
        {AppWindows::homeID, {"File", "Edit", "View", "Help"}},
        {Scenes::settingsID, {"File", "Edit", "View", "Help"}},
        {AppWindows::diagnosticsID, {"File", "View", "Help"}},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.id.toStdString());
        ASSERT_TRUE(setup->scenes().window(window.id));
        QMenuBar* bar = barOf(window.id);
        EXPECT_EQ(titles(bar->actions()), window.menus);
        EXPECT_EQ(mnemonicProblems(bar->actions()), QStringList());
        EXPECT_EQ(titles(menu(bar, "File")->actions()),
                  (QStringList{"Show Note Window", "Open Home", "Search…", "Quick Note…", "-", "Save", "-",
                               "Settings…", "-", "Quit Vantel"}));
        EXPECT_EQ(titles(menu(bar, "View")->actions()), QStringList{"Show Inspector"});
        // The list of menus compared above already settles which windows must have Edit and
        // Format, so a missing one can be passed over here without hiding a failure.
        if (QMenu* edit = menu(bar, "Edit"))
            EXPECT_EQ(titles(edit->actions()),
                      (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All", "-", "Find…"}));
        // Only the first four entries are compared; others may follow them.
        if (QMenu* format = menu(bar, "Format"))
            EXPECT_EQ(titles(format->actions()).mid(0, 4),
                      (QStringList{"Bold", "Italic", "Strikethrough", "Code"}));
        EXPECT_EQ(
            titles(menu(bar, "Help")->actions()),
            (QStringList{"Mail Connection Diagnostics…", "Report a Problem…", "-", "Contributed Help Item"}));
        EXPECT_EQ(menu(bar, "File")->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Separators count in the index: four items at 0 to 3, a separator at 4, then Save at 5.
        EXPECT_FALSE(menu(bar, "File")->actions()[5]->isEnabled()) << "nothing to save";
    }

    // The actions are shared: a change shows in every window at once.
    typeDraft("unsaved");
    // Triggered through the note window's action, then read from the bars of both windows.
    setup->noteWindow()->inspectorAction()->trigger();
    for (const QString& id : {AppWindows::mainID, AppWindows::homeID}) {
        QMenuBar* bar = barOf(id);
        EXPECT_TRUE(menu(bar, "File")->actions()[5]->isEnabled()) << id.toStdString();
        EXPECT_EQ(titles(menu(bar, "View")->actions()), QStringList{"Hide Inspector"});
    }
    // The other direction: the item in Home's menu hides the inspector again, and the note
    // window's help text follows.
    menu(barOf(AppWindows::homeID), "View")->actions()[0]->trigger();
    EXPECT_FALSE(defaults.boolean(AppWindows::inspectorKey));
    EXPECT_EQ(setup->noteWindow()->inspectorAction()->toolTip(),
              QStringLiteral("Show Inspector (Ctrl+Alt+I)"));
}

TEST_F(MenuTest, ItemsForWindowsThisBuildLacksAreDisabled) {
    build();
    // Without a content factory there is no window to open, so both items are disabled; Quit needs
    // none.
    EXPECT_FALSE(setup->commands().settingsAction()->isEnabled());
    EXPECT_FALSE(setup->commands().diagnosticsAction()->isEnabled());
    EXPECT_TRUE(setup->commands().quitAction()->isEnabled());

    auto in = inputs();
    QLabel* settings = nullptr;
    // Keeps the pointer as well as returning it, so the test can reach the window that the content
    // ends up in.
    in.settingsContent = [&] { return settings = new QLabel(QStringLiteral("settings")); };
    in.diagnosticsContent = [] { return new QLabel(QStringLiteral("diagnostics")); };
    build(std::move(in));
    launch();
    EXPECT_TRUE(setup->commands().settingsAction()->isEnabled());
    EXPECT_TRUE(setup->commands().diagnosticsAction()->isEnabled());
    setup->commands().diagnosticsAction()->trigger();
    EXPECT_TRUE(setup->scenes().window(AppWindows::diagnosticsID));
    setup->commands().settingsAction()->trigger();
    ASSERT_TRUE(settings);
    // 760 by 560 under the menu bar.
    auto* main = qobject_cast<QMainWindow*>(settings->window());
    ASSERT_TRUE(main && main->menuWidget());
    // 560 is the height of the content alone, so the menu bar comes on top: a bar 22 high would
    // make the window 760 by 582.
    EXPECT_EQ(settings->window()->size(), QSize(760, 560 + main->menuWidget()->sizeHint().height()));
    ASSERT_TRUE(setup->windows().openSettings()) << "demo mode opens Settings through AppWindows";
}

}  // namespace
}  // namespace vantel::test
