/*
 * Checks how one list of menu commands becomes a Qt menu, a flat list of accessibility actions and
 * a list of titles, and how titles get their mnemonic letters. The command tests share one sample
 * list whose handlers log the names they ran. The page header and the prominent button are tested
 * here too, for their size, their shortened or replaced text and the accessible name they keep.
 */
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuCommand.h"
#include "Appearance/Views/MenuMnemonics.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QMenu>

using namespace vantel;

namespace {

// A command set with every kind of item: a submenu, a separator, a disabled and a
// checked item, a destructive one.
MenuCommands sample(QStringList& ran) {
    // Each handler holds its own copy of the name but only a reference to the log, so the caller's
    // list has to outlive the commands and any menu filled from them.
    auto log = [&ran](const QString& name) { return [&ran, name] { ran << name; }; };
    return {
        MenuCommand::submenu("Colour",
                             {MenuCommand::action("Red", log("Red")).withSymbol("circle.fill", Qt::red),
                              MenuCommand::separator(), MenuCommand::action("None", log("None"))}),
        MenuCommand::action("Rename…", log("Rename…")),
        MenuCommand::action("Archive", log("Archive")).withEnabled(false),
        MenuCommand::action("Compact Rows", log("Compact Rows")).withChecked(true),
        MenuCommand::separator(),
        MenuCommand::action("Delete", log("Delete"), MenuCommand::Role::destructive),
    };
}

}  // namespace

TEST(MenuCommand, MenuHoldsEveryItemInOrderWithItsState) {
    QStringList ran;
    QMenu menu;
    // The command list is a temporary that is gone after this statement, so the triggers at the
    // end work only through what the menu's actions hold themselves.
    fillMenu(&menu, sample(ran));
    const QList<QAction*> actions = menu.actions();
    // Separators count as actions: four plain items, one submenu and one separator make six.
    ASSERT_EQ(actions.size(), 6);
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_EQ(actions[0]->text(), "&Colour");
    const QList<QAction*> colours = actions[0]->menu()->actions();
    ASSERT_EQ(colours.size(), 3);
    EXPECT_FALSE(colours[0]->icon().isNull());
    EXPECT_TRUE(colours[1]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "&Rename…");
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isCheckable());
    EXPECT_TRUE(actions[3]->isChecked());
    // An item that was given no checked state is not checkable at all, which differs from being
    // checkable and unchecked.
    EXPECT_FALSE(actions[1]->isCheckable());
    EXPECT_TRUE(actions[4]->isSeparator());
    // The destructive role travels as a dynamic property on the action. Reading it from an action
    // that lacks it gives an invalid variant, which converts to false.
    EXPECT_TRUE(actions[5]->property("vantelDestructive").toBool());
    EXPECT_FALSE(actions[1]->property("vantelDestructive").toBool());

    colours[2]->trigger();
    actions[5]->trigger();
    EXPECT_EQ(ran, (QStringList{"None", "Delete"}));
}

TEST(MenuCommand, AccessibilityActionsAreTheEnabledActionsFlattened) {
    QStringList ran;
    const MenuCommands commands = sample(ran);
    QStringList names;
    for (const AccessibilityAction& action : accessibilityActions(commands)) names << action.name;
    // Flattening drops the submenu's heading, the separators and the disabled Archive, but lifts
    // Red and None out of their submenu in menu order.
    EXPECT_EQ(names, (QStringList{"Red", "None", "Rename…", "Compact Rows", "Delete"}));
    // The title list leaves nothing out: disabled items stay, a separator becomes a dash, and a
    // submenu's entries carry their parent's title in front.
    EXPECT_EQ(menuTitles(commands), (QStringList{"Colour", "Colour ▸ Red", "Colour ▸ —", "Colour ▸ None",
                                                 "Rename…", "Archive", "Compact Rows", "—", "Delete"}));

    // A command inside a submenu is found by its bare title, without the parent's.
    EXPECT_TRUE(runMenuCommand(commands, "None"));
    EXPECT_FALSE(runMenuCommand(commands, "Archive"));  // disabled
    EXPECT_FALSE(runMenuCommand(commands, "Colour"));   // a submenu is not an action
    EXPECT_EQ(ran, (QStringList{"None"}));
}

TEST(PageHeader, TextsChangeInPlaceAndAnEmptySubtitleTakesNoRoom) {
    VantelPageHeader header("home", "Waiting", QString());
    ViewSnapshot::render(header, {400, 0});
    EXPECT_EQ(header.eyebrowLabel()->text(), "HOME");
    // An empty string passed as the subtitle is held as no subtitle, not as an empty one.
    EXPECT_FALSE(header.subtitle().has_value());
    EXPECT_TRUE(header.subtitleLabel()->isHidden());
    // This height without a subtitle is the baseline for both comparisons below.
    const int bare = header.sizeHint().height();

    header.setSubtitle(QStringLiteral("12 emails"));
    EXPECT_EQ(header.subtitle(), QStringLiteral("12 emails"));
    EXPECT_GT(header.sizeHint().height(), bare);
    // The accessible name joins the texts as they were given, so it says "home" where the label
    // shows "HOME".
    EXPECT_EQ(header.textColumn()->accessibleName(), "home, Waiting, 12 emails");

    header.setSubtitle(QString());
    // Equal to the pixel, so a removed subtitle leaves neither its line nor any spacing behind.
    EXPECT_EQ(header.sizeHint().height(), bare);
    EXPECT_EQ(header.textColumn()->accessibleName(), "home, Waiting");
}

TEST(PageHeader, ALongTitleIsCutToOneLineAndNeverWidensThePage) {
    // 25 characters repeated eight times make 200, far more than a 300 pixel page can show on one
    // line.
    const QString longTitle = QString("A very long company name ").repeated(8);
    VantelPageHeader header("Companies", longTitle);
    ViewSnapshot::render(header, {300, 0});
    EXPECT_LT(header.minimumSizeHint().width(), 300);
    // U+2026 is the ellipsis. Only the label's text is cut; title() and the tooltip still give the
    // whole name.
    EXPECT_TRUE(header.titleLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(header.title(), longTitle);
    EXPECT_EQ(header.titleLabel()->toolTip(), longTitle);
}

TEST(ProminentButton, ARoundSymbolButtonIsACircleNamedByItsText) {
    VantelProminentButton button("New Note");
    // Measured before the button turns round, to show below that the text no longer takes part in
    // the width.
    const QSize withText = button.sizeHint();
    button.setRound(true);
    button.setSymbol("plus", true);
    EXPECT_EQ(button.sizeHint().width(), button.sizeHint().height());
    EXPECT_LT(button.sizeHint().width(), withText.width());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "New Note");
}

TEST(MenuCommand, AUsersNameWithAnAmpersandShowsAsTyped) {
    // "Later & Soon" would show as "Later _Soon", with S as its mnemonic.
    QMenu menu;
    // Callers pass names as typed. Filling the menu doubles their ampersands first, so that the
    // single one added for the mnemonic stays distinct.
    fillMenu(&menu, {MenuCommand::submenu("Add to Later & Soon", {MenuCommand::action("R&D", [] {})}),
                     MenuCommand::action("Later & Soon", [] {})});
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    // The name's ampersand stays doubled beside the item's mnemonic.
    EXPECT_EQ(actions[0]->text(), "&Add to Later && Soon");
    // R is the mnemonic and the name's own ampersand is doubled, so "R&D" becomes "&R&&D".
    EXPECT_EQ(actions[0]->menu()->actions().value(0)->text(), "&R&&D");
    EXPECT_EQ(actions[1]->text(), "&Later && Soon");
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence());
    EXPECT_EQ(actions[1]->iconText(), "Later & Soon");  // what is read out
}

TEST(MenuMnemonics, EachItemGetsALetterNoOtherItemOfItsMenuHas) {
    struct Row {
        const char* name;
        QStringList titles;
        QStringList expected;
    };
    const Row rows[] = {
        {"word starts first",
         {"Show Note Window", "Search…", "Save"},
         {"&Show Note Window", "S&earch…", "S&ave"}},
        {"a later word's start before an inner letter",
         {"Open Home", "Quick Note…", "Quit Vantel"},
         {"&Open Home", "&Quick Note…", "Quit &Vantel"}},
        {"a given mnemonic is kept and taken",
         {"Sa&ve", "Settings…", "&Quit"},
         {"Sa&ve", "&Settings…", "&Quit"}},
        {"a name's doubled ampersand stays one character",
         {"Backup && Export Notes…", "Bold"},
         {"&Backup && Export Notes…", "B&old"}},
        {"no letter left: the title as it is", {"A", "a"}, {"&A", "a"}},
    };
    // In the first row Show takes S, so Search falls to its e and Save to its a. In the second,
    // Quit finds Q taken and tries the start of Vantel before its own u. In the last, letters
    // compare without case: "A" leaves nothing for "a".
    for (const Row& row : rows) EXPECT_EQ(MenuMnemonics::assigned(row.titles), row.expected) << row.name;
}

TEST(MenuMnemonics, FollowedMenusGiveChangedTitlesALetterAgain) {
    QMenu menu;
    QAction* inspector = menu.addAction("Show Inspector");
    QMenu* heading = menu.addMenu("Heading");
    heading->addAction("Heading 1");
    // Letters are given at once, and separately for each menu: H serves the Heading submenu's
    // title here and also "Heading 1" inside it.
    MenuMnemonics::follow(&menu);
    EXPECT_EQ(inspector->text(), "&Show Inspector");
    EXPECT_EQ(heading->actions()[0]->text(), "&Heading 1");
    inspector->setText("Hide Inspector");
    // The signal is emitted by hand in place of opening the menu, since following menus reassign
    // their letters at that moment.
    Q_EMIT menu.aboutToShow();
    // Heading comes later in the menu but already holds H from the first round, and a letter
    // already given is kept. The new title therefore moves on to the start of its second word.
    EXPECT_EQ(inspector->text(), "Hide &Inspector") << "H is the submenu's";
}
