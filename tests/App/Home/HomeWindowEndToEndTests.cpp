// The Home window as the application opens it, over a live environment on a database
// seeded with the demo data (and a tag and a list added through the store): the note
// window's Home action opens it on Today at its size, a tile, a recent company, a
// tracker row and a tag row each show their page and title, a search shows "Search" and
// clearing it returns, entering the tracker reloads the tracker model, and the window
// never gets smaller than its minimum.
#include "App/Demo/DemoSeeding.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Views/Emails/SmartListPages.h"
#include "Home/Views/Timelines/ThreadListView.h"
#include "Home/Views/Timelines/ThreadTimelineView.h"

#include <map>

#include <QListWidget>
#include "../../Home/Views/AnsweringDialogs.h"
#include "App/Environment/AppEnvironment.h"
#include "App/Home/HomeViewCommands.h"
#include "App/Home/HomeWindowContent.h"
#include "App/Windows/WindowsSetup.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Home/Sidebar/HomeSidebarRows.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/CustomizeTodayView.h"
#include "Home/Views/EditSidebarView.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/HomeEmptyState.h"
#include "Home/Views/HomePlaceTile.h"
#include "Home/Views/HomeSidebar.h"
#include "Home/Views/HomeSidebarCommands.h"
#include "Home/Views/HomeToolbar.h"
#include "Home/Views/HomeView.h"
#include "Home/Views/QuickOpenPalette.h"
#include "Home/Views/Timelines/CompanySummaryView.h"
#include "Home/Views/TodayView.h"
#include "Home/Views/Tracker/ApplicationKindTabs.h"
#include "Home/Views/Tracker/ApplicationListView.h"
#include "Home/Views/Tracker/TrackerBoardView.h"
#include "Home/Views/Tracker/TrackerNameSheet.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownFindBar.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Views/NoteEditorView.h"
#include "TestSupport.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vantel;
using Section = HomeModel::Section;

namespace {

bool untilShown(const std::function<bool()>& done, int milliseconds = 60'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    return true;
}

template <typename T>
T waitForHome(QFuture<T> future) {
    untilShown([&] { return future.isFinished(); });
    return future.result();
}

class HomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", folder.file("data").toUtf8());
        ViewSnapshot::pinFont();
        start(true);
    }
    // The application over the database and the defaults: seeded the first time.
    void start(bool seed) {
        const QString path = folder.file("data/Vantel/Notes/vantel.sqlite");
        AppEnvironment::LiveSetup setup;
        setup.databasePath = path;
        setup.defaults = defaults;
        setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
        setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
        setup.bridgePort = 0;
        setup.environment = {};
        environment = AppEnvironment::live(std::move(setup));
        AppEnvironment& env = *environment;
        env.preferences().setSetupVersion(1);
        env.preferences().setMailUsage(MailUsage::jobs);  // the built-in tracker is listed

        ASSERT_NE(env.threads(), nullptr);
        if (seed) {
            const Clock::WallTime now = Clock::system().now();
            QFuture<void> seeding = DemoSeeding::start(path, env.noteStore(), now);
            untilShown([&] { return seeding.isFinished(); });
            waitForHome(env.threads()->call([](OrganizerStore& store) {
                store.createTag(QStringLiteral("Urgent"), QStringLiteral("#FF3B30"));
                store.createChain(QStringLiteral("Apply soon"), std::nullopt);
                return true;
            }));
        }

        WindowsSetup::Inputs inputs;
        inputs.preferences = &env.preferences();
        inputs.sceneDefaults = &env.defaults();
        inputs.editor = &env.editor();
        inputs.monitor = &env.monitor();
        inputs.noteContent = [&env](QWidget* parent) -> QWidget* {
            return new NoteEditorView(env.editor(), env.preferences(), {}, {}, parent);
        };
        inputs.closeEndsApplication = [] { return false; };
        inputs.terminate = [] {};
        auto created = std::make_shared<WindowsSetup*>(nullptr);
        HomeViewCommands::Hooks hooks;
        hooks.show = [created](const QString& id) {
            if (*created) (*created)->windows().show(id);
        };
        hooks.resumeSnapping = [this] { ++snapResumes; };
        commands = std::make_unique<HomeViewCommands>(env.home(), env.internships(), env.preferences(),
                                                      env.defaults(), std::move(hooks));
        inputs.menus.push_back(commands.get());
        inputs.homeContent = HomeWindowContent::factory(env, [created] {
            if (*created) (*created)->windows().show(AppWindows::mainID);
        });
        windows = WindowsSetup::create(std::move(inputs));
        *created = windows.get();
        windows->launch();
        QApplication::processEvents();
    }
    void TearDown() override {
        stop();
        qunsetenv("XDG_DATA_HOME");
    }
    void stop() {
        // Searches and reloads still in flight end before the models go.
        untilShown([] { return false; }, 500);
        windows.reset();
        commands.reset();
        environment.reset();
    }
    // Quits and starts again: the defaults come back with only what was stored in them.
    void restart() {
        stop();
        const QVariantMap stored = defaults->dictionaryRepresentation();
        defaults = std::make_shared<InMemoryDefaults>();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) defaults->set(it.key(), it.value());
        start(false);
    }

    HomeView* openHome() {
        ContentView* note = windows->noteWindow();
        if (!note) return nullptr;
        note->homeAction()->trigger();
        HomeView* view = nullptr;
        untilShown([&] {
            QWidget* window = windows->scenes().window(AppWindows::homeID);
            view = window ? window->findChild<HomeView*>() : nullptr;
            return view && window->isVisible() && !environment->home().threads().empty() &&
                   !environment->home().tags().empty();
        });
        return view;
    }
    HomeModel& home() { return environment->home(); }
    HomeView* shownHome() {
        QWidget* window = windows->scenes().window(AppWindows::homeID);
        HomeView* view = window ? window->findChild<HomeView*>() : nullptr;
        return view && window->isVisible() ? view : nullptr;
    }
    QAction* item(const char* title) {
        QAction* found = commands->action(QString::fromUtf8(title));
        EXPECT_NE(found, nullptr) << title;
        return found;
    }

    // The first row of a section, by kind.
    QModelIndex firstRow(HomeSidebar& sidebar, SidebarSection::Kind kind) {
        for (std::size_t s = 0; s < sidebar.sections().size(); ++s)
            if (sidebar.sections()[s].kind == kind && !sidebar.sections()[s].rows.empty())
                return sidebar.indexOf(int(s), 0);
        return {};
    }
    void click(HomeSidebar& sidebar, const QModelIndex& index) {
        sidebar.list()->scrollTo(index);
        QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {},
                          sidebar.list()->visualRect(index).center());
    }
    // After the page's fade has run.
    void snapshot(HomeView& view, const QString& name) {
        untilShown([] { return false; }, 400);
        ViewSnapshot::save(*view.window(), name, view.window()->size());
    }

    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<WindowsSetup> windows;

    std::unique_ptr<HomeViewCommands> commands;
    int snapResumes = 0;
};

}  // namespace

TEST_F(HomeWindowTest, TheHomeRoadThroughTheRunningWindows) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    QWidget* window = view->window();
    // Its default content size under the menu bar, shrunk only as far as its frame needs to fit the screen.
    auto* main = qobject_cast<QMainWindow*>(window);
    ASSERT_TRUE(main && main->menuWidget());
    const QSize wanted(860, 560 + main->menuWidget()->sizeHint().height());
    const QSize chrome = window->frameGeometry().size() - window->size();
    EXPECT_EQ(window->size(), wanted.boundedTo(window->screen()->availableGeometry().size() - chrome));
    EXPECT_EQ(home().section(), Section::today);
    EXPECT_EQ(window->windowTitle(), "Today");
    snapshot(*view, "home-today");

    HomeSidebar& sidebar = *view->sidebar();
    // The Companies tile.
    HomePlaceTile* companies = nullptr;
    for (HomePlaceTile* tile : sidebar.tileButtons())
        if (tile->tile().title == "Companies") companies = tile;
    ASSERT_NE(companies, nullptr);
    QTest::mouseClick(companies, Qt::LeftButton);
    ASSERT_TRUE(untilShown([&] { return window->windowTitle() == "Companies"; }));
    EXPECT_EQ(home().section(), Section::threads);
    // The demo's companies, newest mail first, as the model lists them.
    auto* list = qobject_cast<ThreadListView*>(view->pageWidget());
    ASSERT_NE(list, nullptr);
    // The header's row, then one per company.
    const QAbstractItemModel& companyRows = *list->list()->model();
    ASSERT_EQ(companyRows.rowCount(), int(home().threads().size()) + 1);
    EXPECT_GT(companyRows.rowCount(), 2);
    EXPECT_EQ(companyRows.index(1, 0).data().toString(), home().threads().front().name);
    snapshot(*view, "home-companies");

    // A recent company.
    const QModelIndex recent = firstRow(sidebar, SidebarSection::Kind::recent);
    ASSERT_TRUE(recent.isValid());
    const QString company = recent.data().toString();
    click(sidebar, recent);
    ASSERT_TRUE(untilShown([&] { return window->windowTitle() == company; })) << company.toStdString();
    EXPECT_TRUE(home().selectedThread().has_value());
    EXPECT_EQ(view->toolbar()->pageItem(), HomePageRules::PageItem::companyReturn);
    // Its timeline: one row per email, oldest mail first.
    auto* timeline = qobject_cast<ThreadTimelineView*>(view->pageWidget());
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(
        untilShown([&] { return timeline->timeline()->rows()->rows().size() == home().items().size(); }));
    const auto& rows = timeline->timeline()->rows()->rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i - 1].date && rows[i].date) {
            EXPECT_LE(*rows[i - 1].date, *rows[i].date);
        }
    }
    snapshot(*view, "home-company-timeline");

    // Another company keeps the page and its selection mode, with nothing chosen.
    timeline->setSelecting(true);
    timeline->selectAll();
    ASSERT_FALSE(timeline->chosen().isEmpty());
    const QUuid shownFirst = *home().selectedThread();
    QUuid other;
    for (const ThreadSummary& thread : home().threads())
        if (thread.id != shownFirst) other = thread.id;
    const auto show = [](HomeModel& model, QUuid id) -> QCoro::Task<void> {
        auto showing = model.showThread(id);
        co_await showing;
    };
    show(home(), other);
    ASSERT_TRUE(untilShown(
        [&] { return home().items().size() > 0 && timeline->thread() && timeline->thread()->id == other; }));
    EXPECT_EQ(view->pageWidget(), timeline) << "the same page";
    EXPECT_TRUE(timeline->selecting());
    EXPECT_TRUE(timeline->chosen().isEmpty());
    EXPECT_EQ(timeline->actionsMenu()->thread().id, other) << "the company actions act on the shown company";
    timeline->setSelecting(false);
    show(home(), shownFirst);
    ASSERT_TRUE(untilShown([&] { return timeline->thread() && timeline->thread()->id == shownFirst; }));

    // Entering the tracker section (as the View menu does) reloads the tracker model: a
    // tracker added to the store since the first load appears.
    waitForHome(environment->threads()->call(
        [](OrganizerStore& store) { return store.addTracker(QStringLiteral("Grants")); }));
    home().setSection(Section::tracker);
    ASSERT_TRUE(untilShown([&] {
        for (const TrackerInfo& info : environment->internships().trackers())
            if (info.name == "Grants") return true;
        return false;
    }));
    home().setSection(Section::threads);

    // A tracker row: the tracker page with its items.
    const QModelIndex tracker = firstRow(sidebar, SidebarSection::Kind::trackers);
    ASSERT_TRUE(tracker.isValid());
    const QString trackerName = tracker.data().toString();
    click(sidebar, tracker);
    ASSERT_TRUE(untilShown([&] {
        return window->windowTitle() == trackerName && !environment->internships().groups().empty();
    })) << trackerName.toStdString();
    EXPECT_EQ(home().section(), Section::tracker);
    ASSERT_NE(view->pageHeader(), nullptr);
    EXPECT_TRUE(view->pageHeader()->subtitle().value_or("").endsWith(" items"));
    snapshot(*view, "home-tracker");

    // A tag row.
    const QModelIndex tag = firstRow(sidebar, SidebarSection::Kind::tags);
    ASSERT_TRUE(tag.isValid());
    const QString tagName = tag.data().toString();
    click(sidebar, tag);
    ASSERT_TRUE(untilShown([&] { return window->windowTitle() == tagName; })) << tagName.toStdString();
    EXPECT_EQ(home().section(), Section::tags);

    // A typed word shows "Search"; clearing returns.
    QLineEdit* search = view->toolbar()->searchField();
    QTest::keyClicks(search, "Harbor");
    ASSERT_TRUE(untilShown([&] { return window->windowTitle() == "Search"; }));
    snapshot(*view, "home-search");
    search->clear();
    ASSERT_TRUE(untilShown([&] { return window->windowTitle() == tagName; }));

    // The window stays at least 640 by 420.
    window->resize(300, 200);
    QApplication::processEvents();
    EXPECT_GE(window->width(), 640);
    EXPECT_GE(window->height(), 420);
}

// Today and a company summary through the real models on the demo data: the day's rows
// stand in their sections (email sections in the shared list), double-clicking a tracker
// item row opens the item on the tracker page, and a summary typed on a company's page is
// stored.
TEST_F(HomeWindowTest, TodayAndACompanySummaryThroughTheRealModels) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    TodayView* today = nullptr;
    QStringList keys;
    // The day's sections fill in over several passes: wait for every row used below, not
    // the first item and email rows.
    ASSERT_TRUE(untilShown([&] {
        today = qobject_cast<TodayView*>(view->pageWidget());
        keys = today ? today->rowKeys() : QStringList();
        return today && !keys.filter(QRegularExpression("^item:deadline\\|")).isEmpty() &&
               !keys.filter(QRegularExpression("^email:Waiting Over a Week\\|")).isEmpty() &&
               today->rowTexts().contains("DEADLINES THIS WEEK") &&
               today->findChild<HomeEmailList*>("todayEmails-waitingLong") != nullptr;
    })) << keys.join("\n").toStdString();
    auto* waiting = today->findChild<HomeEmailList*>("todayEmails-waitingLong");
    ASSERT_NE(waiting, nullptr) << "the demo's long wait stands in the shared email list";
    EXPECT_FALSE(waiting->isWindow());
    snapshot(*view, "home-today-demo");

    // Return on an email row opens its panel beside the row.
    const QString email = keys.filter(QRegularExpression("^email:Waiting Over a Week\\|")).value(0);
    ASSERT_FALSE(email.isEmpty());
    ASSERT_TRUE(today->select(email));
    EXPECT_TRUE(today->pressReturn());
    ASSERT_TRUE(untilShown([&] { return waiting->panelPopover() && waiting->panelPopover()->isVisible(); }));
    waiting->panelPopover()->close();
    ASSERT_TRUE(untilShown([&] { return !today->editing(); }));

    // Double-clicking a deadline row opens its item on the tracker page.
    const QString deadline = keys.filter(QRegularExpression("^item:deadline\\|")).value(0);
    const QUuid item(deadline.section('|', 2));
    QTest::mouseDClick(today->rowWidget(deadline), Qt::LeftButton);
    ASSERT_TRUE(untilShown([&] {
        return home().section() == Section::tracker && environment->internships().selected() == item;
    }));

    // A summary typed on a company's page is stored, trimmed.
    HomeSidebar& sidebar = *view->sidebar();
    const QModelIndex recent = firstRow(sidebar, SidebarSection::Kind::recent);
    ASSERT_TRUE(recent.isValid());
    const QString company = recent.data().toString();
    click(sidebar, recent);
    ASSERT_TRUE(untilShown([&] { return view->window()->windowTitle() == company; }));
    auto* timeline = qobject_cast<ThreadTimelineView*>(view->pageWidget());
    ASSERT_NE(timeline, nullptr);
    CompanySummaryView* summary = timeline->summary();
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(summary->isVisible());
    summary->beginEditing();
    summary->editor()->setPlainText(QStringLiteral("  Met them at the fair \n"));
    summary->save();
    const QUuid thread = *home().selectedThread();
    ASSERT_TRUE(untilShown([&] { return !summary->editing(); }));
    EXPECT_EQ(waitForHome(environment->threads()->call(
                  [thread](OrganizerStore& store) { return store.companyNote(thread).value_or(QString()); })),
              QStringLiteral("Met them at the fair"));
    EXPECT_EQ(summary->summaryLabel()->text(), QStringLiteral("Met them at the fair"));
    snapshot(*view, "home-company-summary");
}

TEST_F(HomeWindowTest, ScreenshotsOfTheSidebarPagesAndNotices) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    struct Shot {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Shot> shots{
        {"home-waiting", [&] { home().setSection(Section::waiting); }},
        {"home-pinned", [&] { home().setSection(Section::pinned); }},
        {"home-lists-empty", [&] { home().setSection(Section::collections); }},
        {"home-tags-empty", [&] { home().setSection(Section::tags); }},
        {"home-views-empty", [&] { home().setSection(Section::views); }},
        {"home-notice-load",
         [&] {
             home().setSection(Section::today);
             environment->internships().setFailed(true);
         }},
        {"home-notice-write", [&] { home().setActionFailed(true); }},
        {"home-tags-collapsed",
         [&] {
             home().setActionFailed(false);
             environment->internships().setFailed(false);
             view->settings().setTagsExpanded(false);
         }},
        {"home-tiles-dark",
         [&] { KitEnvironment::setAppearance(view->window(), ThemeAppearance{true, false}); }},
        {"home-tiles-contrast",
         [&] { KitEnvironment::setAppearance(view->window(), ThemeAppearance{false, true}); }},
        {"home-three-tiles",
         [&] {
             KitEnvironment::setAppearance(view->window(), ThemeAppearance{false, false});
             view->settings().hide(SidebarPlace{SidebarPlace::Case::pinned});
         }},
    };
    for (const Shot& shot : shots) {
        shot.arrange();
        view->window()->update();
        snapshot(*view, shot.name);
    }
    EXPECT_EQ(view->sidebar()->tiles().size(), 3u);
}

// The smart-list pages and the saved-view notices in the running window, in light, dark
// and increased contrast; a damaged and a newer view made by writing their stored form.
TEST_F(HomeWindowTest, ScreenshotsOfTheSmartListAndSavedViewPages) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    struct Views {
        QUuid everything, none, newer, damaged;
    };
    const Views made = waitForHome(environment->threads()->call([](OrganizerStore& store) {
        SavedViewDefinition nothing;
        nothing.text = QStringLiteral("nothing-like-it");
        Views out{store.createSavedView(QStringLiteral("Everything"), SavedViewDefinition{}).id,
                  store.createSavedView(QStringLiteral("Nothing here"), nothing).id,
                  store.createSavedView(QStringLiteral("From a newer Vantel"), SavedViewDefinition{}).id,
                  store.createSavedView(QStringLiteral("Damaged"), SavedViewDefinition{}).id};
        store.database().run(QStringLiteral("UPDATE saved_views SET definition = ? WHERE name = ?"),
                             {QStringLiteral("{\"version\": 9}"), QStringLiteral("From a newer Vantel")});
        store.database().run(QStringLiteral("UPDATE saved_views SET definition = ? WHERE name = ?"),
                             {QStringLiteral("{not json"), QStringLiteral("Damaged")});
        return out;
    }));
    const auto show = [this](std::function<QCoro::Task<void>(HomeModel&)> step) {
        [](HomeModel& model, std::function<QCoro::Task<void>(HomeModel&)> body) -> QCoro::Task<void> {
            auto running = body(model);
            co_await running;
        }(home(), std::move(step));
    };
    const auto smart = [&](SmartFilter::Case which) {
        show([which](HomeModel& m) { return m.showSmart({which}); });
        ASSERT_TRUE(
            untilShown([&] { return home().selectedSmart() && home().selectedSmart()->which == which; }));
    };
    // Waits for the view's own emails: some for `everything`, none for the others.
    const auto saved = [&](QUuid id) {
        show([id](HomeModel& m) { return m.showView(id); });
        ASSERT_TRUE(untilShown([&] {
            return home().selectedView() == id && qobject_cast<SavedViewEmailsView*>(view->pageWidget()) &&
                   home().viewItems().empty() == (id != made.everything);
        }));
    };
    const std::vector<std::pair<QString, ThemeAppearance>> looks{
        {"light", {false, false}}, {"dark", {true, false}}, {"contrast", {false, true}}};
    for (const auto& [look, appearance] : looks) {
        KitEnvironment::setAppearance(view->window(), appearance);
        for (auto which : {SmartFilter::Case::weeklyReview, SmartFilter::Case::notedNotTagged}) {
            smart(which);
            auto* page = qobject_cast<SmartFilterEmailsView*>(view->pageWidget());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->pageHeader()->title(), SmartFilter{which}.title());
            snapshot(*view, QStringLiteral("home-smart-%1-%2").arg(SmartFilter{which}.rawValue(), look));
        }
        const std::vector<std::pair<QUuid, QString>> views{{made.everything, "everything"},
                                                           {made.none, "no-match"},
                                                           {made.newer, "newer"},
                                                           {made.damaged, "damaged"}};
        for (const auto& [id, name] : views) {
            saved(id);
            auto* page = qobject_cast<SavedViewEmailsView*>(view->pageWidget());
            ASSERT_NE(page, nullptr);
            if (id == made.newer) {
                EXPECT_EQ(page->notice()->text(),
                          "This view was made by a newer Vantel, so it shows nothing here.");
                // The line sits right under the header, not in the middle of the empty page.
                const int headerBottom =
                    page->pageHeader()->mapTo(page, QPoint(0, page->pageHeader()->height())).y();
                EXPECT_LE(page->notice()->mapTo(page, QPoint(0, 0)).y(), headerBottom + 8);
            }
            if (id == made.damaged) {
                EXPECT_TRUE(page->notice()->text().contains("damaged"));
            }
            if (id == made.everything) {
                EXPECT_FALSE(page->notice()->isVisibleTo(page));
                EXPECT_FALSE(page->list()->items().empty());
            }
            snapshot(*view, QStringLiteral("home-view-%1-%2").arg(name, look));
        }
    }
    KitEnvironment::setAppearance(view->window(), ThemeAppearance{false, false});
}

TEST_F(HomeWindowTest, HomeCommandsThroughTheRunningWindows) {
    // "Open Quickly…" from the menu bar with only the note window open: Home with the palette.
    item("Open Quickly…")->trigger();
    HomeView* view = nullptr;
    ASSERT_TRUE(untilShown([&] {
        view = shownHome();
        return view && view->palettePanel() && !home().threads().empty();
    }));
    auto* palette = view->findChild<QuickOpenPalette*>();
    ASSERT_NE(palette, nullptr);
    palette->field()->setText(QStringLiteral("Fernway"));
    ASSERT_FALSE(palette->results().empty());
    EXPECT_EQ(palette->results().front().title, QStringLiteral("Fernway Studio"));
    snapshot(*view, "home-palette-typed");
    QTest::keyClick(palette->field(), Qt::Key_Return);
    ASSERT_TRUE(untilShown([&] { return view->window()->windowTitle() == "Fernway Studio"; }));
    EXPECT_FALSE(home().showingPalette());
    EXPECT_TRUE(item("Back")->isEnabled());

    // Ctrl+4 returns to the list of companies although the section does not change.
    item("Companies")->trigger();
    ASSERT_TRUE(untilShown([&] { return view->window()->windowTitle() == "Companies"; }));
    EXPECT_FALSE(home().selectedThread().has_value());
    EXPECT_FALSE(item("Back")->isEnabled());

    // Colour ▸ Blue on a tag row reaches the database.
    HomeSidebar& sidebar = *view->sidebar();
    // The tags come with the sidebar's own load, which a busy machine can finish later.
    untilShown([&] { return firstRow(sidebar, SidebarSection::Kind::tags).isValid(); });
    const QModelIndex tagIndex = firstRow(sidebar, SidebarSection::Kind::tags);
    ASSERT_TRUE(tagIndex.isValid());
    std::optional<SidebarRow> tagRow;
    for (const SidebarSection& section : sidebar.sections())
        if (section.kind == SidebarSection::Kind::tags) tagRow = section.rows.front();
    ASSERT_TRUE(tagRow);
    ASSERT_TRUE(runMenuCommand(sidebar.commandsFor(*tagRow, false), QStringLiteral("Blue")));
    const auto stored = [&] {
        return waitForHome(environment->threads()->call([name = tagRow->title](OrganizerStore& store) {
            for (const TagRecord& tag : store.tags())
                if (tag.name == name) return tag.color.value_or(QString());
            return QString();
        }));
    };
    ASSERT_TRUE(untilShown([&] { return stored() == QStringLiteral("#007AFF"); }));

    // "New List…" makes an empty list.
    test::AnsweringNames names;
    sidebar.dialogs.names = &names;
    names.answers = {QStringLiteral("Reading pile")};
    ASSERT_TRUE(runMenuCommand(sidebar.addMenu(), QString::fromUtf8("New List…")));
    ASSERT_TRUE(untilShown([&] {
        for (const ChainRecord& list : home().collections())
            if (list.name == "Reading pile") return list.itemCount == 0;
        return false;
    }));

    // "New Tracker…" opens the name sheet; its name makes the tracker.
    ASSERT_TRUE(runMenuCommand(sidebar.addMenu(), QString::fromUtf8("New Tracker…")));
    TrackerNameSheet* naming = nullptr;
    ASSERT_TRUE(untilShown([&] {
        return (naming = QApplication::activeModalWidget()
                             ? QApplication::activeModalWidget()->findChild<TrackerNameSheet*>()
                             : nullptr) != nullptr;
    }));
    naming->setName(QStringLiteral("Fellowships"));
    ASSERT_TRUE(naming->canSubmit());
    QCoro::waitFor(naming->save());
    ASSERT_TRUE(untilShown([&] {
        for (const TrackerInfo& info : environment->internships().trackers())
            if (info.name == QStringLiteral("Fellowships")) return true;
        return false;
    }));
    ASSERT_TRUE(untilShown([&] { return !sidebar.presentation().naming.has_value(); }));

    // Customize Today with the Home window closed opens it, then the popover.
    view->window()->close();
    ASSERT_TRUE(untilShown([&] { return shownHome() == nullptr; }));
    item("Customize Today…")->trigger();
    ASSERT_TRUE(untilShown([&] {
        view = shownHome();
        return view && view->customizePopup() != nullptr;
    }));
    view->customizePopup()->close();
    ASSERT_TRUE(untilShown([&] { return !home().customizingToday(); }));
    item("Companies")->trigger();

    // Customize Today from the menu while Companies shows: Today, with the popover.
    item("Customize Today…")->trigger();
    ASSERT_TRUE(untilShown([&] { return view->customizePopup() != nullptr; }));
    EXPECT_EQ(home().section(), Section::today);
    EXPECT_EQ(defaults->object(HomeViewSettings::todaySectionsKey).toString(),
              QStringLiteral(
                  "reminders,due,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet"));
    view->customizePopup()->close();
    ASSERT_TRUE(untilShown([&] { return !home().customizingToday(); }));

    // The snap menu where windows can't be moved (the offscreen platform): it says so and
    // offers nothing.
    EXPECT_FALSE(item("Left")->isEnabled());
    EXPECT_TRUE(commands->action(MailSnapping::unavailableNotice())->isVisible());
    // The row switches and the snap menu on a desktop where snapping works.
    MailSnapping::setAvailableForTesting(true);
    item("Compact Rows")->trigger();
    EXPECT_TRUE(view->settings().rowsCompact());
    EXPECT_FALSE(commands->action(MailSnapping::unavailableNotice())->isVisible());
    EXPECT_FALSE(item("Snap Back to Mail Stand-in")->isEnabled());
    item("Left")->trigger();
    EXPECT_EQ(environment->preferences().mailSnap(), MailSnapSide::left);
    EXPECT_TRUE(item("Snap Back to Mail Stand-in")->isEnabled());
    EXPECT_EQ(snapResumes, 1);
    item("Off")->trigger();
    MailSnapping::setAvailableForTesting(std::nullopt);
}

TEST_F(HomeWindowTest, ADragInListsSurvivesARestart) {
    waitForHome(environment->threads()->call([](OrganizerStore& store) {
        store.createSavedView(QStringLiteral("Big ones"), {});
        return true;
    }));
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    bool loaded = false;
    auto loading = [](HomeModel& model, bool& done) -> QCoro::Task<void> {
        co_await model.refresh();
        done = true;
    }(home(), loaded);
    ASSERT_TRUE(untilShown([&] { return loaded; }));
    const auto listRows = [](HomeSidebar& sidebar) {
        QStringList titles;
        for (const SidebarSection& section : sidebar.sections())
            if (section.kind == SidebarSection::Kind::lists)
                for (const SidebarRow& row : section.rows)
                    if (row.draggable) titles << row.title;
        return titles;
    };
    HomeSidebar* sidebar = view->sidebar();
    ASSERT_TRUE(untilShown([&] { return listRows(*sidebar) == QStringList({"Apply soon", "Big ones"}); }))
        << listRows(*sidebar).join(", ").toStdString();

    // The smart list dropped on the upper half of the list above it.
    int section = -1;
    for (std::size_t s = 0; s < sidebar->sections().size(); ++s)
        if (sidebar->sections()[s].kind == SidebarSection::Kind::lists) section = int(s);
    const QModelIndex target = sidebar->indexOf(section, 0);
    sidebar->list()->scrollTo(target);
    const auto drop =
        sidebar->list()->dropAt(sidebar->list()->visualRect(target).center() - QPoint(0, 4), section);
    ASSERT_TRUE(drop.has_value());
    sidebar->list()->onMove(drop->section, {1}, drop->destination);
    ASSERT_TRUE(untilShown([&] { return listRows(*sidebar) == QStringList({"Big ones", "Apply soon"}); }));
    const QString order = defaults->object(HomeViewSettings::listOrderKey).toString();
    EXPECT_EQ(order.count(QLatin1Char(',')), 1) << order.toStdString();

    restart();
    view = openHome();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(untilShown([&] {
        return listRows(*view->sidebar()) == QStringList({"Big ones", "Apply soon"});
    })) << listRows(*view->sidebar()).join(", ").toStdString();
    EXPECT_EQ(defaults->object(HomeViewSettings::listOrderKey).toString(), order);
}

TEST_F(HomeWindowTest, ScreenshotsOfThePaletteSheetsAndCustomizeToday) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    for (const auto& [suffix, look] :
         {std::pair{"light", ThemeAppearance{false, false}}, std::pair{"dark", ThemeAppearance{true, false}},
          std::pair{"contrast", ThemeAppearance{false, true}}}) {
        KitEnvironment::setAppearance(view->window(), look);
        home().setShowingPalette(true);
        ASSERT_TRUE(untilShown([&] { return view->palettePanel() != nullptr; }));
        snapshot(*view, QStringLiteral("home-palette-") + suffix);
        home().setShowingPalette(false);
        home().setEditingSidebar(true);
        ASSERT_TRUE(untilShown([&] { return view->sidebar()->sidebarSheet() != nullptr; }));
        untilShown([] { return false; }, 300);
        ViewSnapshot::save(*view->sidebar()->sidebarSheet(), QStringLiteral("home-edit-sidebar-") + suffix);
        view->sidebar()->sidebarSheet()->close();
        ASSERT_TRUE(untilShown([&] { return !home().editingSidebar(); }));
        home().setCustomizingToday(true);
        ASSERT_TRUE(untilShown([&] { return view->customizePopup() != nullptr; }));
        untilShown([] { return false; }, 300);
        ViewSnapshot::save(*view->customizePopup(), QStringLiteral("home-customize-today-") + suffix);
        view->customizePopup()->close();
        ASSERT_TRUE(untilShown([&] { return !home().customizingToday(); }));
        // The tracker confirmations, as the sidebar asks them.
        TrackerInfo jobs{QUuid::createUuid(), "Jobs", false, QStringLiteral("t1")};
        for (const auto& [name, question] :
             {std::pair{"home-delete-tracker-",
                        Confirming::Confirmation{HomeSidebarCommands::deleteQuestion(jobs, "Design", "items"),
                                                 HomeSidebarCommands::deleteMessage(jobs), "Delete", true}},
              std::pair{
                  "home-share-tracker-",
                  Confirming::Confirmation{HomeSidebarCommands::shareQuestion({jobs, {"t1", "Design", true}}),
                                           HomeSidebarCommands::shareMessage(), "Share", false}}}) {
            auto box = Confirming::messageBox(view->window(), question);
            box->show();
            untilShown([] { return false; }, 200);
            ViewSnapshot::save(*box, QString::fromLatin1(name) + suffix);
        }
    }
}

namespace {

QString nameOf(const QWidget* w) {
    if (!w) return QStringLiteral("(none)");
    QString name = w->accessibleName();
    if (name.isEmpty())
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) name = button->text();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + name;
}

// Catches the shortcut events meant for the menus' items, so a pressed key is seen to
// reach its item without the item running (Quit, Settings…).
class ShortcutCatcher final : public QObject {
public:
    struct Press {
        QAction* action;
        bool ambiguous;
    };
    void watch(QAction* action) { action->installEventFilter(this); }
    std::vector<Press> presses;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return false;
        presses.push_back(
            {qobject_cast<QAction*>(watched), static_cast<QShortcutEvent*>(event)->isAmbiguous()});
        return true;
    }
};

// Every item with a key in the bar's menus and their submenus, with its path ("Edit ▸ Find…").
void keyedItems(const QList<QAction*>& actions, const QString& path,
                std::vector<std::pair<QString, QAction*>>& into) {
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        const QString name = path + QString(action->text()).remove(QLatin1Char('&'));
        if (QMenu* menu = action->menu())
            keyedItems(menu->actions(), name + QStringLiteral(" ▸ "), into);
        else if (!action->shortcut().isEmpty())
            into.emplace_back(name, action);
    }
}

// The keyboard on `target` in its window, as a user clicking into it leaves it.
bool keyboardOn(QWidget* target) {
    target->window()->activateWindow();
    target->setFocus(Qt::MouseFocusReason);
    return untilShown([&] { return QApplication::activeWindow() == target->window() && target->hasFocus(); },
                      5'000);
}

}  // namespace

// Each key a menu shows, pressed in each window with that menu while the keyboard is on a
// page rather than in a text, reaches its item, and no other shortcut shares it; Ctrl+F in
// Home puts the keyboard in Search emails, and in the note editor opens its find bar.
TEST_F(HomeWindowTest, EveryKeyAMenuShowsWorksInItsWindow) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    QWidget* note = windows->scenes().window(AppWindows::mainID);
    ASSERT_NE(note, nullptr);
    SelectedMessage shown;
    shown.messageID = Field<QString>::value(QStringLiteral("find@example.com"));
    shown.accountID = Field<QString>::value(QStringLiteral("account-1"));
    shown.subject = Field<QString>::value(QStringLiteral("Find me"));
    environment->editor().selectionChanged({MailAccess::message(shown), 0.1, Clock::system().now()});
    MarkdownEditor* editor = nullptr;
    ASSERT_TRUE(untilShown([&] {
        editor = note->findChild<MarkdownEditor*>();
        return editor && editor->textView()->isVisible();
    }));
    // A place of each window that is not a text: Home's sidebar, the note window itself.
    const std::pair<QWidget*, QWidget*> places[] = {{view->window(), view->sidebar()->list()}, {note, note}};
    for (const auto& [window, place] : places) {
        SCOPED_TRACE(window->objectName().toStdString());
        auto* main = qobject_cast<QMainWindow*>(window);
        ASSERT_TRUE(main && main->menuBar());
        std::vector<std::pair<QString, QAction*>> items;
        keyedItems(main->menuBar()->actions(), QString(), items);
        EXPECT_GE(items.size(), 10u);
        // One key, one item, whatever has the keyboard: two items on a key run neither.
        std::map<QString, QString> owners;
        for (const auto& [name, action] : items) {
            const auto [at, added] = owners.emplace(action->shortcut().toString(), name);
            EXPECT_TRUE(added) << action->shortcut().toString().toStdString() << ": " << name.toStdString()
                               << " and " << at->second.toStdString();
        }
        ShortcutCatcher catcher;
        for (const auto& [name, action] : items) catcher.watch(action);
        int pressed = 0;
        for (const auto& [name, action] : items) {
            ASSERT_TRUE(keyboardOn(place));
            // Enabled as the menus would show it; a disabled item's key is free for the
            // place (a list's own Ctrl+A).
            for (QAction* menu : main->menuBar()->actions())
                if (menu->menu()) Q_EMIT menu->menu()->aboutToShow();
            if (!action->isEnabled() || !action->isVisible()) continue;
            catcher.presses.clear();
            ++pressed;
            QTest::keySequence(QApplication::focusWidget(), action->shortcut());
            ASSERT_EQ(catcher.presses.size(), 1u)
                << name.toStdString() << " " << action->shortcut().toString().toStdString();
            EXPECT_EQ(catcher.presses.front().action, action) << name.toStdString();
            EXPECT_FALSE(catcher.presses.front().ambiguous) << name.toStdString();
        }
        EXPECT_GE(pressed, 8);
    }

    // Ctrl+F from Home's list: the keyboard in the search field, its text chosen.
    QLineEdit* search = view->toolbar()->searchField();
    search->setText(QStringLiteral("Harbor"));
    ASSERT_TRUE(keyboardOn(view->sidebar()->list()));
    QTest::keySequence(view->sidebar()->list(), QKeySequence::Find);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->selectedText(), QStringLiteral("Harbor"));
    search->clear();
    // In the note editor the same key opens the editor's own find bar.
    ASSERT_TRUE(keyboardOn(editor->textView()));
    QTest::keySequence(editor->textView(), QKeySequence::Find);
    EXPECT_TRUE(editor->findBar()->isVisible());
}

namespace {

// The controls the keyboard visits from `start`, pressing `key` until it comes back (at most 60).
QStringList tabCycle(QWidget* start, Qt::Key key) {
    QStringList visited;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (now == start) break;
        visited << nameOf(now);
    }
    return visited;
}

}  // namespace

// The keyboard visits each control of a tracker's page once, the toolbar's layout picker
// and search field and the kind tabs among them, and Shift+Tab goes back the same way; the
// View menu's keys switch the layout, and Return opens the item with the keyboard, on the
// list and on the board.
TEST_F(HomeWindowTest, TrackerPagesByKeyboard) {
    HomeView* view = openHome();
    ASSERT_NE(view, nullptr);
    HomeSidebar& sidebar = *view->sidebar();
    InternshipsModel& trackers = environment->internships();
    const QModelIndex tracker = firstRow(sidebar, SidebarSection::Kind::trackers);
    ASSERT_TRUE(tracker.isValid());
    click(sidebar, tracker);
    ASSERT_TRUE(untilShown(
        [&] { return !trackers.groups().empty() && view->findChild<ApplicationListView*>() != nullptr; }));
    const auto cycles = [&](const QStringList& wanted) {
        ASSERT_TRUE(keyboardOn(sidebar.list()));
        const QStringList forward = tabCycle(sidebar.list(), Qt::Key_Tab);
        ASSERT_TRUE(keyboardOn(sidebar.list()));
        QStringList backward = tabCycle(sidebar.list(), Qt::Key_Backtab);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward.join(" | ").toStdString(), forward.join(" | ").toStdString());
        EXPECT_EQ(QSet<QString>(forward.begin(), forward.end()).size(), forward.size())
            << forward.join(" | ").toStdString();
        for (const QString& name : wanted)
            EXPECT_TRUE(forward.contains(name))
                << name.toStdString() << " in " << forward.join(" | ").toStdString();
    };
    const QString all = QStringLiteral("QPushButton:") +
                        ApplicationKindTabs::segments(trackers.unfiltered()).front().accessibleName;
    cycles({"QToolButton:List", "QToolButton:Board", "QToolButton:Chart", "QLineEdit:Search emails", all,
            "QListView:Items", "QCheckBox:Show Archived", "QPushButton:New Application…"});

    // The kind tabs are one stop; the arrows choose among them.
    auto* tabs = view->findChild<ApplicationKindTabs*>();
    ASSERT_NE(tabs, nullptr);
    QWidget* allTab = nullptr;
    for (QPushButton* button : tabs->findChildren<QPushButton*>())
        if (QStringLiteral("QPushButton:") + button->accessibleName() == all) allTab = button;
    ASSERT_TRUE(allTab && keyboardOn(allTab));
    QTest::keyClick(allTab, Qt::Key_Right);
    ASSERT_TRUE(untilShown([&] { return trackers.kindFilter() == JobKind::internship; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    ASSERT_TRUE(untilShown([&] { return !trackers.kindFilter().has_value(); }));

    // Return on a row with the keyboard opens its item.
    auto* list = view->findChild<ApplicationListView*>();
    ASSERT_TRUE(list && keyboardOn(list->list()));
    // The row the keyboard is on, not chosen (a Down would choose it and open it already).
    const QUuid firstItem = trackers.groups().front().applications.front().id;
    list->list()->selectionModel()->setCurrentIndex(list->row(firstItem), QItemSelectionModel::NoUpdate);
    QTest::keyClick(list->list(), Qt::Key_Return);
    ASSERT_TRUE(untilShown([&] { return trackers.selected() == firstItem; }));
    EXPECT_FALSE(item("Show as Board")->isEnabled()) << "no picker on an item's page";
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::ALT | Qt::Key_Left));
    ASSERT_TRUE(
        untilShown([&] { return !trackers.selected().has_value() && item("Show as Board")->isEnabled(); }));

    // Alt+2: the board, whose Tab reaches the toolbar; Return on a card opens it.
    ASSERT_TRUE(keyboardOn(sidebar.list()));
    QTest::keySequence(sidebar.list(), QKeySequence(Qt::ALT | Qt::Key_2));
    EXPECT_EQ(view->settings().trackerLayout(), QStringLiteral("board"));
    EXPECT_TRUE(item("Show as Board")->isChecked());
    TrackerBoardView* board = nullptr;
    ASSERT_TRUE(untilShown([&] { return (board = view->findChild<TrackerBoardView*>()) != nullptr; }));
    cycles({"QToolButton:List", "QToolButton:Board", "QLineEdit:Search emails", all});
    QListView* cards = nullptr;
    for (QListView* each : board->findChildren<QListView*>())
        if (!cards && each->isVisible() && each->model()->rowCount() > 0) cards = each;
    ASSERT_NE(cards, nullptr);
    cards->window()->activateWindow();
    cards->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(untilShown([&] { return cards->hasFocus(); }));
    // Reached by the keyboard, the column stands on its first card.
    ASSERT_TRUE(cards->currentIndex().isValid());
    QTest::keyClick(cards, Qt::Key_Return);
    ASSERT_TRUE(untilShown([&] { return trackers.selected().has_value(); }));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::ALT | Qt::Key_Left));
    ASSERT_TRUE(untilShown([&] { return !trackers.selected().has_value(); }));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::ALT | Qt::Key_1));
    EXPECT_EQ(view->settings().trackerLayout(), QStringLiteral("list"));
}
