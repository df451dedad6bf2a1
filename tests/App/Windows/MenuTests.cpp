#include "WindowsFixture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vantel::test {
namespace {

QStringList titles(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* action : actions)
        out << (action->isSeparator() ? QStringLiteral("-")
                                      : QString(action->text()).remove(QLatin1Char('&')));
    return out;
}

QMenu* menu(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions())
        if (QString(action->text()).remove(QLatin1Char('&')) == title) return action->menu();
    return nullptr;
}

// Another part's contribution to the Help menu.
class HelpMenu final : public MenuSectionProvider {
public:
    QList<MenuSection> menuSections() override { return {{MenuPlace::help, {&report}}}; }
    QAction report{QStringLiteral("Contributed Help Item")};
};

class MenuTest : public WindowsFixture {};

TEST_F(MenuTest, EveryWindowCarriesTheSameMenus) {
    HelpMenu help;
    auto in = inputs();
    in.menus = {&help};
    in.homeContent = [] { return new QLabel(QStringLiteral("home")); };
    build(std::move(in));
    launch();
    setup->windows().show(AppWindows::homeID);

    const auto barOf = [this](const QString& id) {
        return qobject_cast<QMainWindow*>(setup->scenes().window(id))->menuBar();
    };
    for (const QString& id : {AppWindows::mainID, AppWindows::homeID}) {
        SCOPED_TRACE(id.toStdString());
        QMenuBar* bar = barOf(id);
        EXPECT_EQ(titles(bar->actions()), (QStringList{"File", "View", "Format", "Help"}));
        EXPECT_EQ(titles(menu(bar, "File")->actions()),
                  (QStringList{"Show Note Window", "Open Home", "Search…", "Quick Note…", "-", "Save", "-",
                               "Settings…", "-", "Quit Vantel"}));
        EXPECT_EQ(titles(menu(bar, "View")->actions()), QStringList{"Show Inspector"});
        EXPECT_EQ(titles(menu(bar, "Format")->actions()).mid(0, 4),
                  (QStringList{"Bold", "Italic", "Strikethrough", "Code"}));
        EXPECT_EQ(
            titles(menu(bar, "Help")->actions()),
            (QStringList{"Mail Connection Diagnostics…", "Report a Problem…", "-", "Contributed Help Item"}));
        EXPECT_EQ(menu(bar, "File")->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        EXPECT_FALSE(menu(bar, "File")->actions()[5]->isEnabled()) << "nothing to save";
    }

    // The actions are shared: a change shows in every window at once.
    typeDraft("unsaved");
    setup->noteWindow()->inspectorAction()->trigger();
    for (const QString& id : {AppWindows::mainID, AppWindows::homeID}) {
        QMenuBar* bar = barOf(id);
        EXPECT_TRUE(menu(bar, "File")->actions()[5]->isEnabled()) << id.toStdString();
        EXPECT_EQ(titles(menu(bar, "View")->actions()), QStringList{"Hide Inspector"});
    }
    menu(barOf(AppWindows::homeID), "View")->actions()[0]->trigger();
    EXPECT_FALSE(defaults.boolean(AppWindows::inspectorKey));
    EXPECT_EQ(setup->noteWindow()->inspectorAction()->toolTip(),
              QStringLiteral("Show Inspector (Ctrl+Alt+I)"));
}

TEST_F(MenuTest, ItemsForWindowsThisBuildLacksAreDisabled) {
    build();
    EXPECT_FALSE(setup->commands().settingsAction()->isEnabled());
    EXPECT_FALSE(setup->commands().diagnosticsAction()->isEnabled());
    EXPECT_TRUE(setup->commands().quitAction()->isEnabled());

    auto in = inputs();
    QLabel* settings = nullptr;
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
    EXPECT_EQ(settings->window()->size(), QSize(760, 560 + main->menuWidget()->sizeHint().height()));
    ASSERT_TRUE(setup->windows().openSettings()) << "demo mode opens Settings through AppWindows";
}

}  // namespace
}  // namespace vantel::test
