/*
 * Drives the quick-open palette and the Customize Today editor through their widgets, and checks
 * what they show, store and announce. Palette behaviour is tested alone with numbered entries
 * whose callbacks write to one log, so a single list shows what happened and in which order. The
 * entry builder, the search and the editor run against the home view fixture's models and scene
 * settings. Where work finishes later, a test calls settle() or processEvents() before it looks at
 * the result.
 */
#include "HomeViewFixture.h"

#include "Home/Views/CustomizeTodayView.h"
#include "Home/Views/HomePaletteItems.h"
#include "Home/Views/QuickOpenPalette.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace vantel;
using namespace vantel::test;

namespace {

// Entries get the ids company-0, company-1 and so on, with the titles Acme 0, Acme 1. Running one
// appends "run " and its title to `ran`. The closures keep the bare pointer, so the list must
// outlive the entries and the palette that holds them.
std::vector<PaletteItem> numbered(int count, QStringList* ran) {
    std::vector<PaletteItem> out;
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("Acme %1").arg(i);
        out.push_back({QStringLiteral("company-%1").arg(i), title, QStringLiteral("Company"),
                       QStringLiteral("building.2"),
                       [ran, title] { ran->push_back(QStringLiteral("run ") + title); }});
    }
    return out;
}

class PaletteTest : public ::testing::Test {
protected:
    // Recent choices live outside the palette object, so an entry picked in one test would still
    // be there in the next. They are cleared on both sides of a test.
    PaletteTest() { PaletteRecents::clear(); }
    ~PaletteTest() override { PaletteRecents::clear(); }

    // Every callback writes to the same `log`, which lets a test compare the order of closing,
    // running and searching. Close only logs, so the palette object survives a choice and can take
    // more keys afterwards.
    QuickOpenPalette& make(int count) {
        palette = std::make_unique<QuickOpenPalette>(
            numbered(count, &log), [this](const QString& text) { log << QStringLiteral("search ") + text; },
            [this] { log << QStringLiteral("close"); }, &announcer);
        palette->show();
        return *palette;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(palette->field(), Qt::Key(k), modifiers);
    }

    // Members are destroyed in reverse order: the palette goes first, while the log and the
    // announcer it points to still exist. Keep it last.
    QStringList log;
    RecordingAnnouncer announcer;
    std::unique_ptr<QuickOpenPalette> palette;
};

}  // namespace

TEST_F(PaletteTest, ShowsEightWithTheOverflowAndTheSearchEntryLast) {
    // One entry more than the eight rows that fit, so the overflow line has to count exactly 1.
    make(9);
    EXPECT_EQ(palette->rows().size(), 8u);
    EXPECT_FALSE(palette->overflow()->isHidden());
    EXPECT_EQ(palette->overflow()->text(), QString::fromUtf8("1 more — keep typing"));
    // The spaces around the word are dropped both in the entry's title and in the text handed to
    // the search callback.
    palette->field()->setText(QStringLiteral("  note "));
    // Nothing matches: only the email search, and no overflow.
    ASSERT_EQ(palette->results().size(), 1u);
    EXPECT_EQ(palette->results()[0].title, QString::fromUtf8("Search emails for “note”"));
    EXPECT_TRUE(palette->overflow()->isHidden());
    key(Qt::Key_Return);
    // The palette closes before the search starts; the list comparison fixes that order.
    EXPECT_EQ(log, (QStringList{"close", "search note"}));
    // The email search is never a recent choice.
    EXPECT_TRUE(PaletteRecents::ids().isEmpty());
}

TEST_F(PaletteTest, KeysMoveTheHighlightWithoutWrapping) {
    make(3);
    // The highlight starts on row 0, so Up has nowhere to go. The moves then run 0, 1, 2, stay at
    // 2 on the last Down, and return to 1.
    key(Qt::Key_Up);
    EXPECT_EQ(palette->highlighted(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_Down);
    EXPECT_EQ(palette->highlighted(), 2);
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(palette->highlighted(), 1);
    // Control-Shift-N is not Control-N.
    key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(palette->highlighted(), 1);
    // Only real moves are announced: the Up at the top, the Down at the bottom and Control-Shift-N
    // add nothing.
    EXPECT_EQ(announcer.texts(), (QStringList{"Acme 1", "Acme 2", "Acme 1"}));
    // Typing puts the highlight back on the first row.
    palette->field()->setText(QStringLiteral("acme"));
    EXPECT_EQ(palette->highlighted(), 0);
    key(Qt::Key_Return);
    // The choice is also noted under the entry's id, not its title.
    EXPECT_EQ(log, (QStringList{"close", "run Acme 0"}));
    EXPECT_EQ(PaletteRecents::ids(), QStringList{"company-0"});
    // The last log entry was "run Acme 0", so a "close" at the end can only come from this Escape.
    key(Qt::Key_Escape);
    EXPECT_EQ(log.back(), QStringLiteral("close"));
}

// A screen reader meets the rows as a list's items, the highlighted one selected, as the
// screen shows them; they were check boxes, checked or not.
TEST_F(PaletteTest, RowsReadAsListItemsSelectedWhileHighlighted) {
    make(3);
    // Moves the highlight to row 1, the one index the loop expects to be selected.
    key(Qt::Key_Down);
    for (PaletteRow* row : palette->rows()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::ListItem) << row->index();
        EXPECT_FALSE(element->state().checkable) << row->index();
        EXPECT_TRUE(element->state().selectable) << row->index();
        EXPECT_EQ(element->state().selected, row->index() == 1) << row->index();
    }
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(palette->rows()[1]);
    // Pressing through accessibility has to take the same path as Return: close first, then run.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(log, (QStringList{"close", "run Acme 1"}));
}

TEST_F(PaletteTest, APointerAtRestDoesNotTakeTheHighlight) {
    make(3);
    // Gives the palette a first pointer position to compare later ones with. Row 0 is highlighted
    // already, so nothing visible changes.
    palette->pointerAt(0, {10, 10});
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    palette->pointerAt(1, {10.4, 10.5});  // redrawn under a resting pointer
    EXPECT_EQ(palette->highlighted(), 2);
    // A move of about two units down is a real one, unlike the half unit before it, so the row
    // under the pointer takes the highlight from row 2.
    palette->pointerAt(1, {10, 12});
    EXPECT_EQ(palette->highlighted(), 1);
    // Out of range: nothing noted, nothing closed.
    palette->activate(7);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(HomeViewTest, PaletteEntriesListPlacesActionsSettingsAndRecords) {
    const auto kinds = [](const std::vector<PaletteItem>& items) {
        QStringList out;
        for (const PaletteItem& item : items) out << item.kind;
        return out;
    };
    HomeViewSettings settings(scene);
    // Models with nothing behind them leave only the fixed entries: 4 places, 5 actions and 5
    // Settings pages, 14 in all.
    InternshipsModel none{nullptr};
    HomeModel empty(nullptr, announcer);
    bool rules = false;
    HomeAppActions app;
    // Captured by reference so the test can flip the answer between builds. The count follows the
    // flip with the same context, so the builder has to ask again each time.
    app.hasEmailRules = [&rules] { return rules; };
    HomePageContext bare{empty, none, settings, nullptr, nullptr, {}, {}, nullptr, {}, {}, nullptr, &app};
    EXPECT_EQ(kinds(HomePaletteItems::build(bare)),
              (QStringList{"Place", "Place", "Place", "Place", "Action", "Action", "Action", "Action",
                           "Action", "Settings", "Settings", "Settings", "Settings", "Settings"}));
    rules = true;
    EXPECT_EQ(HomePaletteItems::build(bare).size(), 15u);
    rules = false;
    // Either reason is enough for the Rules page: existing rules, or advanced organising without
    // any. Places take 0 to 3 and actions 4 to 8, so index 12 is the fourth Settings page.
    scene.set(HomeViewSettings::advancedOrganisingKey, true);
    const auto advanced = HomePaletteItems::build(bare);
    ASSERT_EQ(advanced.size(), 15u);
    EXPECT_EQ(advanced[12].id, QStringLiteral("settings-rules"));
    EXPECT_EQ(advanced[12].title, QStringLiteral("Settings: Rules"));

    // Records after the fixed entries; a company without a domain reads "Company".
    HomePageContext full{*model, trackers, settings, nullptr, nullptr, {},
                         {},     nullptr,  {},       {},      nullptr, &app};
    const auto items = HomePaletteItems::build(full);
    QStringList tail;
    // Advanced organising is still on, so the fixed entries fill 0 to 14 and the records start at
    // 15.
    for (std::size_t i = 15; i < items.size(); ++i) tail << items[i].title + "/" + items[i].kind;
    EXPECT_EQ(tail, (QStringList{"Applications/Tracker", "Grants/Tracker", "Acme/Company", "Birch/Company"}));

    // A place, tracker or company chosen during a search ends the search; actions and
    // Settings pages leave it.
    QStringList searched;
    full.search = [&searched](const QString& text) { searched << text; };
    // The list is built again now that `search` is set. Five entries are run: one place, two
    // companies, one action and one Settings page.
    for (const PaletteItem& item : HomePaletteItems::build(full)) {
        if (item.id == QLatin1String("place-Today") || item.id.startsWith(QLatin1String("company-")) ||
            item.id == QLatin1String("settings-general") || item.id == QLatin1String("new-note"))
            item.run();
    }
    // Ending a search means searching for empty text, so three of the five runs leave an empty
    // string.
    EXPECT_EQ(searched, (QStringList{QString(), QString(), QString()}));  // Today, Acme and Birch
    settle();  // the companies' loads hold calls in the queued caller; finish them

    // Companies while a company is open: the list of all companies.
    model->setSection(HomeModel::Section::threads);
    model->setSelectedThread(acmeThread);
    // Index 3 is the last of the four places.
    items[3].run();
    EXPECT_FALSE(model->selectedThread().has_value());
    // Index 5 is the second action. It runs from the companies' page, so it must turn to Today as
    // well as start customizing.
    items[5].run();  // Customize Today…
    EXPECT_EQ(model->section(), HomeModel::Section::today);
    EXPECT_TRUE(model->customizingToday());
    settle();
}

TEST_F(HomeViewTest, PaletteFindsTrackerItemsAndOpensTheirPage) {
    const QUuid item =
        applications.newApplication(std::nullopt, "northwind", "Northwind Studio", "Product Designer", {});
    // The application was created directly in the store; the refresh comes before the entries are
    // built so that they can include it.
    run(model->refresh());
    HomeViewSettings settings(scene);
    HomePageContext context{*model, trackers, settings, nullptr, nullptr, {},
                            {},     nullptr,  {},       {},      nullptr, nullptr};
    const auto items = HomePaletteItems::build(context);
    // The word occurs only in the role half of the title, and in lower case, so the match covers
    // the whole title and ignores case.
    const auto found = PaletteMatch::search(items, QStringLiteral("designer"), 8, {}).shown;
    ASSERT_EQ(found.size(), 1u);
    // QUuid writes lower-case hex digits, while the entry's id carries them in upper case.
    EXPECT_EQ(found[0].id, QStringLiteral("item-") + item.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(found[0].title, QString::fromUtf8("Northwind Studio · Product Designer"));
    EXPECT_EQ(found[0].kind, QStringLiteral("Applications"));
    // Domain and company name both contain this word, yet the item is listed once.
    EXPECT_EQ(PaletteMatch::search(items, QStringLiteral("northwind"), 8, {}).shown.size(), 1u);

    // Chosen from another page: the tracker's page with the item selected.
    trackers.setTrackerID(custom.id);
    found[0].run();
    settle();
    EXPECT_EQ(model->section(), HomeModel::Section::tracker);
    EXPECT_EQ(trackers.trackerID(), std::optional<QUuid>(TrackerInfo::internshipsID()));
    EXPECT_EQ(trackers.selected(), std::optional<QUuid>(item));
}

TEST_F(HomeViewTest, CustomizeTodayWritesTheNormalFormAndRestoresDefaults) {
    HomeViewSettings settings(scene);
    {
        // Constructing the view is enough to write the full list of sections. A leading minus
        // marks a hidden one: "-pinned" is at index 6, and that row is unchecked.
        CustomizeTodayView view(settings);
        EXPECT_EQ(
            scene.object(HomeViewSettings::todaySectionsKey).toString(),
            QStringLiteral(
                "reminders,due,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet"));
        EXPECT_EQ(view.list()->item(6)->checkState(), Qt::Unchecked);
    }
    // An unknown name and a repeated one. The first "quiet" keeps its place at the top, and the
    // sections left out follow it.
    scene.set(HomeViewSettings::todaySectionsKey, QStringLiteral("quiet,bogus,quiet"));
    scene.set(HomeViewSettings::todayItemsPerSectionKey, qint64(7));
    CustomizeTodayView view(settings);
    EXPECT_EQ(view.list()->item(0)->text(), QStringLiteral("Quiet for Two Weeks"));
    EXPECT_EQ(view.list()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(view.limitBox()->currentIndex(), -1);  // 7 is no choice; Today keeps using it
    EXPECT_EQ(settings.todayItemsPerSection(), 7);
    // The target is a gap between rows, not a row: with nine sections, 9 is the gap after the
    // last, so the first row goes to the end.
    view.move(0, 9);
    EXPECT_TRUE(
        scene.object(HomeViewSettings::todaySectionsKey).toString().endsWith(QStringLiteral(",quiet")));
    // A drag moves the list's own rows; the order is read back from them.
    ASSERT_TRUE(view.list()->model()->moveRow(QModelIndex(), 8, QModelIndex(), 0));
    // The new order is written from the event loop, not inside moveRow(), so the events have to
    // run before the setting is read.
    processEvents();
    EXPECT_TRUE(
        scene.object(HomeViewSettings::todaySectionsKey).toString().startsWith(QStringLiteral("quiet,")));
    // Sends "quiet" back to the end, which makes "reminders" row 0 for the next step.
    view.move(0, 9);
    view.list()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(
        scene.object(HomeViewSettings::todaySectionsKey).toString().startsWith(QStringLiteral("-reminders")));
    // Restoring covers both settings: the order with its hidden marks, and the limit, which goes
    // from 7 back to 5.
    view.restoreButton()->click();
    EXPECT_EQ(scene.object(HomeViewSettings::todaySectionsKey).toString(),
              QStringLiteral(
                  "reminders,due,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet"));
    EXPECT_EQ(settings.todayItemsPerSection(), 5);
    EXPECT_EQ(view.limitBox()->currentText(), QStringLiteral("5 per section"));
}

TEST_F(HomeViewTest, CustomizeTodayHangsFromTheToolbarWhileASearchHidesItsButton) {
    pages.registerPage(HomePageFactory::Kind::customizeToday, [](const HomePageContext& c) {
        return HomePage{new CustomizeTodayView(c.settings), {}};
    });
    make();
    view->toolbar()->searchField()->setText(QStringLiteral("acme"));
    // Lets the search take effect first, so the popup is asked for while the toolbar is already in
    // its search state.
    settle();
    model->setCustomizingToday(true);
    settle();
    EXPECT_NE(view->customizePopup(), nullptr);
}

TEST_F(HomeViewTest, ClosingThePaletteGivesTheKeyboardBackWhereItWas) {
    QStringList ran;
    pages.registerPage(HomePageFactory::Kind::palette, [&ran](const HomePageContext& c) {
        return HomePage{new QuickOpenPalette(numbered(3, &ran), c.search, c.close), {}};
    });
    make();
    // Qt gives a widget the keyboard focus only in an active window, so the window is activated
    // before setFocus() and the focus checks.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    QLineEdit* search = view->toolbar()->searchField();
    search->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), search);

    // Escape and a chosen entry both return the keyboard to the search field.
    for (const bool choose : {false, true}) {
        model->setShowingPalette(true);
        settle();
        // Looked up afresh in each round, because every opening builds a new palette through the
        // factory. The pointer must not be used once the palette has closed.
        auto* palette = view->findChild<QuickOpenPalette*>();
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), palette->field());
        QTest::keyClick(palette->field(), choose ? Qt::Key_Return : Qt::Key_Escape);
        settle();
        EXPECT_EQ(view->palettePanel(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), search) << (choose ? "chosen" : "escape");
        EXPECT_EQ(QApplication::activeWindow(), view.get());
    }
    EXPECT_EQ(ran, QStringList{"run Acme 0"});

    // Opened while nothing of the window had the keyboard: the sidebar takes it.
    search->clearFocus();
    model->setShowingPalette(true);
    settle();
    QTest::keyClick(view->findChild<QuickOpenPalette*>()->field(), Qt::Key_Escape);
    settle();
    // With no earlier holder to return to, the list gets the focus, so the keyboard still has a
    // target in the window.
    EXPECT_EQ(QApplication::focusWidget(), view->sidebar()->list());
}
