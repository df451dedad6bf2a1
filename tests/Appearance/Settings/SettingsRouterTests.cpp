// The page names, the router's table of factories and the sidebar's rows.
#include "SettingsFixture.h"

#include "Appearance/Settings/GeneralSettingsTab.h"
#include "Appearance/Settings/SettingsPage.h"
#include "Appearance/Settings/SettingsSidebar.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace vantel;
using namespace vantel::test;

namespace {

using Tab = SettingsTab;
// Two sets to resolve stored names against. builtToday matches the pages the fixture's own
// factories make; everyPage adds Writing, Rules and Teams, which tests supply with placeholders.
const std::set<Tab> everyPage{Tab::general, Tab::appearance, Tab::writing, Tab::rules,
                              Tab::data,    Tab::teams,      Tab::account};
const std::set<Tab> builtToday{Tab::general, Tab::appearance, Tab::data, Tab::account};

// The object name lets a test find the widget inside the page with findChild. It is made without a
// parent, so whoever calls the factory takes it over.
QWidget* placeholder(const QString& name) {
    auto* label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

}  // namespace

TEST(SettingsPageInfo, StoredNamesMapToPages) {
    struct Row {
        const char* stored;
        Tab withEveryPage;
        Tab withTodaysPages;
    };
    // The middle column is the page a name means, the last one the page shown when some are
    // absent. "teams" falls back to Account, while "writing" and "rules" fall back to General;
    // "templates" first becomes Writing and then General. Matching is exact: "Rules" and "backup"
    // are not known names and give General.
    const Row rows[] = {
        {"shortcuts", Tab::general, Tab::general},
        {"templates", Tab::writing, Tab::general},
        {"snippets", Tab::writing, Tab::general},
        {"privacy", Tab::data, Tab::data},
        {"backups", Tab::data, Tab::data},
        {"about", Tab::account, Tab::account},
        {"teams", Tab::teams, Tab::account},
        {"general", Tab::general, Tab::general},
        {"appearance", Tab::appearance, Tab::appearance},
        {"writing", Tab::writing, Tab::general},
        {"rules", Tab::rules, Tab::general},
        {"data", Tab::data, Tab::data},
        {"account", Tab::account, Tab::account},
        {"Rules", Tab::general, Tab::general},
        {"", Tab::general, Tab::general},
        {"backup", Tab::general, Tab::general},
    };
    for (const Row& row : rows) {
        // Called without a set, shown() must agree with the call that passes everyPage.
        EXPECT_EQ(SettingsPageInfo::shown(row.stored), row.withEveryPage) << row.stored;
        EXPECT_EQ(SettingsPageInfo::shown(row.stored, everyPage), row.withEveryPage) << row.stored;
        EXPECT_EQ(SettingsPageInfo::shown(row.stored, builtToday), row.withTodaysPages) << row.stored;
    }
}

TEST(SettingsPageInfo, TitlesSymbolsTintsAndGroups) {
    EXPECT_EQ(SettingsPageInfo::title(Tab::data), "Data & Privacy");
    EXPECT_EQ(SettingsPageInfo::title(Tab::teams), "Teams");
    EXPECT_EQ(SettingsPageInfo::symbol(Tab::teams), "person.2.fill");
    EXPECT_EQ(SettingsPageInfo::tint(Tab::teams), SettingsTint::plum);
    EXPECT_EQ(SettingsPageInfo::tint(Tab::appearance), SettingsTint::highlight);
    EXPECT_EQ(SettingsPageInfo::tint(Tab::account), SettingsTint::ink);
    const auto& groups = SettingsPageInfo::groups();
    ASSERT_EQ(groups.size(), 3u);
    // The first group has no title, which is why the sidebar tests below expect at most two
    // headers for three groups.
    EXPECT_EQ(groups[0].title, std::nullopt);
    EXPECT_EQ(groups[2].pages, (std::vector<Tab>{Tab::data, Tab::teams, Tab::account}));
}

TEST(SettingsView, ShowStoresThePageAndOnlyWritingsHalf) {
    InMemoryDefaults defaults;
    // Starts as false so that a wrong write would show. Showing Data with true must leave it
    // alone; showing Writing with true changes it.
    defaults.set(SettingsView::snippetsKey, false);
    SettingsView::show(Tab::data, true, defaults);
    EXPECT_EQ(defaults.string(SettingsView::tabKey), "data");
    EXPECT_EQ(defaults.storedBoolean(SettingsView::snippetsKey), false);
    SettingsView::show(Tab::writing, true, defaults);
    EXPECT_EQ(defaults.string(SettingsView::tabKey), "writing");
    EXPECT_EQ(defaults.storedBoolean(SettingsView::snippetsKey), true);
}

TEST(SettingsView, SidebarRowsFollowFactoriesAdvancedOrganisingAndRules) {
    struct Row {
        const char* name;
        bool rulesFactory;
        bool advanced;
        bool rule;
        std::vector<Tab> rows;
    };
    const std::vector<Tab> plain{Tab::general, Tab::appearance, Tab::writing,
                                 Tab::data,    Tab::teams,      Tab::account};
    const std::vector<Tab> withRules{Tab::general, Tab::appearance, Tab::writing, Tab::rules,
                                     Tab::data,    Tab::teams,      Tab::account};
    // The Rules row needs a factory for the page and also either the advanced switch or an
    // existing rule. The last case has both the switch and a rule but no factory, and gets no row.
    const Row rows[] = {
        {"advanced off, no rule", true, false, false, plain},
        {"advanced on", true, true, false, withRules},
        {"one rule", true, false, true, withRules},
        {"no rules page", false, true, true, plain},
    };
    for (const Row& row : rows) {
        SettingsFixture f;
        // The fixture's table lacks Writing, Teams and Rules, so placeholders are added before the
        // window is built. Rules is left out where the case says so.
        SettingsView::Pages pages = f.pages();
        pages[Tab::writing] = [] { return placeholder("writing page"); };
        pages[Tab::teams] = [] { return placeholder("teams page"); };
        if (row.rulesFactory) pages[Tab::rules] = [] { return placeholder("rules page"); };
        f.defaults.set(GeneralSettingsTab::advancedOrganisingKey, row.advanced);
        bool rule = row.rule;
        auto view = f.window(pages, [&rule] { return rule; });
        EXPECT_EQ(view->sidebar()->rows(), row.rows) << row.name;
        EXPECT_EQ(view->sidebar()->headers(), (QStringList{"Notes", "Vantel"})) << row.name;
    }
}

TEST(SettingsView, TodaysWindowHasNoDeadRows) {
    SettingsFixture f;
    // Set so that the missing factory is the one reason left for having no Rules row.
    f.defaults.set(GeneralSettingsTab::advancedOrganisingKey, true);
    f.defaults.set(SettingsView::tabKey, "teams");
    auto view = f.window();
    EXPECT_EQ(view->sidebar()->rows(),
              (std::vector<Tab>{Tab::general, Tab::appearance, Tab::data, Tab::account}));
    // "Notes" is gone because its group has no page to list, and a header without rows is not
    // drawn.
    EXPECT_EQ(view->sidebar()->headers(), QStringList{"Vantel"});
    // The stored "teams" has no factory here, so the window opens on Account.
    EXPECT_EQ(view->currentTab(), Tab::account);
    EXPECT_EQ(view->page()->header()->titleLabel()->text(), "Account");
    EXPECT_EQ(view->page()->header()->eyebrowLabel()->text(), "SETTINGS");
}

TEST(SettingsView, RulesRowFollowsTheSwitchAndTheRulesWhileShown) {
    SettingsFixture f;
    SettingsView::Pages pages = f.pages();
    pages[Tab::rules] = [] { return placeholder("rules page"); };
    bool rule = true;
    f.defaults.set(SettingsView::tabKey, "rules");
    auto view = f.window(pages, [&rule] { return rule; });
    ASSERT_EQ(view->currentTab(), Tab::rules);
    EXPECT_EQ(view->sidebar()->highlighted(), Tab::rules);

    rule = false;  // the last rule deleted elsewhere
    // The view reads the rules through a function and cannot see the variable change, so it has to
    // be told.
    view->rulesChanged();
    EXPECT_EQ(view->sidebar()->row(Tab::rules), nullptr);
    // The row goes but the open page stays, so that it does not vanish under the user. With no row
    // to mark, the highlight is empty.
    EXPECT_EQ(view->sidebar()->highlighted(), std::nullopt);
    EXPECT_EQ(view->currentTab(), Tab::rules);
    EXPECT_NE(view->page()->findChild<QLabel*>("rules page"), nullptr);

    // No call to the view is needed: it follows the defaults, so the row and its highlight return
    // with this write.
    f.defaults.set(GeneralSettingsTab::advancedOrganisingKey, true);
    ASSERT_NE(view->sidebar()->row(Tab::rules), nullptr);
    EXPECT_EQ(view->sidebar()->highlighted(), Tab::rules);
}

TEST(SettingsView, ChoosingARowStoresItsRawNameAndBuildsThePageAfresh) {
    SettingsFixture f;
    // An older name for the Data page. Opening the window shows that page but does not rewrite the
    // stored name, as the check after the empty click confirms.
    f.defaults.set(SettingsView::tabKey, "backups");
    auto view = f.window();
    view->show();
    EXPECT_EQ(view->currentTab(), Tab::data);
    EXPECT_EQ(view->sidebar()->highlighted(), Tab::data);

    // A click where there is no row keeps the page.
    QTest::mouseClick(view->sidebar(), Qt::LeftButton, {}, QPoint(100, view->sidebar()->height() - 5));
    EXPECT_EQ(view->currentTab(), Tab::data);
    EXPECT_EQ(f.defaults.string(SettingsView::tabKey), "backups");

    // Data is already open, yet choosing its row still stores the current name "data" over
    // "backups".
    view->sidebar()->row(Tab::data)->click();
    EXPECT_EQ(f.defaults.string(SettingsView::tabKey), "data");

    view->sidebar()->row(Tab::appearance)->click();
    EXPECT_EQ(f.defaults.string(SettingsView::tabKey), "appearance");
    EXPECT_EQ(view->currentTab(), Tab::appearance);
    // Kept for its address alone. Choosing the same row again must build a new page, and the two
    // addresses can be compared because a replaced page is not deleted at once.
    QWidget* first = view->page();
    view->sidebar()->row(Tab::appearance)->click();
    EXPECT_NE(view->page(), first);

    // Another part stores a page while the window is open.
    SettingsView::show(Tab::account, false, f.defaults);
    EXPECT_EQ(view->currentTab(), Tab::account);
    EXPECT_EQ(view->sidebar()->highlighted(), Tab::account);
}

TEST(SettingsView, APageReplacedFromItsOwnHandlerLivesUntilTheHandlerReturns) {
    SettingsFixture f;
    // QPointer turns null when its object is deleted, which lets the test ask whether the button
    // is still alive without touching freed memory.
    QPointer<QPushButton> button;
    bool aliveAfterTheSwitch = false;
    SettingsView::Pages pages = f.pages();
    pages[Tab::teams] = [&] {
        auto* made = new QPushButton(QStringLiteral("About"));
        // Showing Account replaces the page while the button's own clicked signal is still being
        // sent. Deleting the page on the spot would destroy the sender in the middle of its call,
        // so the flag is read straight after the switch, still inside the handler.
        QObject::connect(made, &QPushButton::clicked, made, [&] {
            SettingsView::show(Tab::account, false, f.defaults);
            aliveAfterTheSwitch = !button.isNull();
        });
        button = made;
        return made;
    };
    auto view = f.window(std::move(pages));
    view->show();
    SettingsView::show(Tab::teams, false, f.defaults);
    ASSERT_TRUE(button);

    button->click();
    EXPECT_EQ(view->currentTab(), Tab::account);
    EXPECT_TRUE(aliveAfterTheSwitch);
    // The old button is alive but already hidden and out of the view, so the user sees the new
    // page at once.
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(view->isAncestorOf(button));
    // A deferred deletion waits for the event loop, and none is running here. This delivers the
    // waiting ones, after which the pointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(button);
}

TEST(SettingsWindow, APageWiderThanTheWindowWidensItRatherThanBeingCutOff) {
    SettingsFixture f;
    QPointer<QWidget> wide;
    SettingsView::Pages pages = f.pages();
    pages[Tab::teams] = [&wide] {
        auto* page = new QWidget;
        page->setMinimumWidth(300);
        wide = page;
        return page;
    };
    auto view = f.window(std::move(pages));
    view->show();
    SettingsView::show(Tab::teams, false, f.defaults);
    QCoreApplication::processEvents();
    ASSERT_TRUE(wide);
    // The page grows after it shows (a sign-in brings rows of buttons).
    wide->setMinimumWidth(900);
    // A layout change travels upwards through posted events, so several passes let it reach the
    // window's minimum width.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // Strictly more than 900, because the sidebar needs room beside the page.
    EXPECT_GT(view->minimumWidth(), 900);
    // Shrinks the window as far as it allows, the tightest case, where the page must still get its
    // full 900.
    view->resize(view->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_GE(wide->width(), 900);
}
