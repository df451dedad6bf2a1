#include "WindowsFixture.h"

#include <QAction>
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

// Stands in for the Format and Notes commands.
class NotesMenus final : public MenuSectionProvider {
public:
    QList<MenuSection> menuSections() override {
        return {{MenuPlace::fileAfterNew, {&showNote, &search}},
                {MenuPlace::fileSave, {&save}},
                {MenuPlace::view, {&inspector}},
                {MenuPlace::format, {&bold}}};
    }
    QAction showNote{QStringLiteral("Show Note Window")};
    QAction search{QStringLiteral("Search…")};
    QAction save{QStringLiteral("Save")};
    QAction inspector{QStringLiteral("Show Inspector")};
    QAction bold{QStringLiteral("Bold")};
};

class MenuTest : public WindowsFixture {};

TEST_F(MenuTest, EveryWindowCarriesTheSameMenus) {
    NotesMenus notes;
    auto in = inputs();
    in.menus = {&notes};
    in.homeContent = [] { return new QLabel(QStringLiteral("home")); };
    build(std::move(in));
    launch();
    setup->windows().show(AppWindows::homeID);

    for (const QString& id : {AppWindows::mainID, AppWindows::homeID}) {
        auto* window = qobject_cast<QMainWindow*>(setup->scenes().window(id));
        ASSERT_TRUE(window) << id.toStdString();
        QMenuBar* bar = window->menuBar();
        EXPECT_EQ(titles(bar->actions()), (QStringList{"File", "View", "Format", "Help"}));
        EXPECT_EQ(
            titles(menu(bar, "File")->actions()),
            (QStringList{"Show Note Window", "Search…", "-", "Save", "-", "Settings…", "-", "Quit Vantel"}));
        EXPECT_EQ(titles(menu(bar, "View")->actions()), QStringList{"Show Inspector"});
        EXPECT_EQ(titles(menu(bar, "Help")->actions()), QStringList{"Mail Connection Diagnostics…"});
        EXPECT_EQ(menu(bar, "File")->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    // A contributor's change shows in every window: the actions are shared.
    notes.save.setEnabled(false);
    notes.inspector.setText(QStringLiteral("Hide Inspector"));
    for (const QString& id : {AppWindows::mainID, AppWindows::homeID}) {
        QMenuBar* bar = qobject_cast<QMainWindow*>(setup->scenes().window(id))->menuBar();
        EXPECT_FALSE(menu(bar, "File")->actions()[3]->isEnabled());
        EXPECT_EQ(titles(menu(bar, "View")->actions()), QStringList{"Hide Inspector"});
    }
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
    EXPECT_EQ(settings->window()->size(), QSize(760, 560));
    ASSERT_TRUE(setup->windows().openSettings()) << "demo mode opens Settings through AppWindows";
}

}  // namespace
}  // namespace vantel::test
