// The Home email lists through the running environment on a database seeded with the
// demo data, two of its emails set waiting through the store (the demo sets no email
// status): Waiting lists them; "Due ▸ Today" on a found email without status stores open
// with today and its badge reads "Open · due …"; the panel's new tag "  Follow   up "
// becomes the chip "Follow up"; "Add to List ▸ New List…" makes a list holding the
// email; "Pick Date and Time…" stores the sheet's time; a search shows "1 email", then
// the no-match lines. Screenshots of the pages in light, dark and increased contrast.
#include "App/Demo/DemoSeeding.h"
#include "App/Environment/AppEnvironment.h"
#include "App/Home/HomeWindowContent.h"
#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListDelegate.h"
#include "Home/Views/Emails/HomeEmailListModel.h"
#include "Home/Views/Emails/HomeEmailListView.h"
#include "Home/Views/Emails/ReminderDateSheet.h"
#include "Home/Views/HomeView.h"
#include "Home/Views/Timelines/TaggedEmailsView.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "TestSupport.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantel;
using Section = HomeModel::Section;

namespace {

// Runs the event loop in passes of up to 20 ms until `done` holds, and returns false once the time
// is up. `done` is asked before the deadline, so a condition that already holds succeeds at once.
// A condition that is always false makes it a plain pause during which events are still handled,
// as in TearDown.
bool until(const std::function<bool()>& done, int milliseconds = 60'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // One more pass after success, so that events queued by the change that met the condition are
    // handled before the caller looks at widgets.
    QApplication::processEvents();
    return true;
}

// Keeps events running until the future finishes and only then takes the result: result() blocks
// this thread, and work that needs this thread's event loop could not finish meanwhile.
template <typename T>
T waitFor(QFuture<T> future) {
    until([&] { return future.isFinished(); });
    return future.result();
}

// Finds a menu command by its titles, one menu level per part: {"Due", "Today"} looks for "Due" in
// the top level, then for "Today" among its children. It returns null if a part is missing or the
// path is empty, and the last match if a title occurs twice on a level. The pointer leads into
// `commands`, so use it while that tree lives; the test runs it within the same expression.
const MenuCommand* command(const MenuCommands& commands, const QStringList& path) {
    const MenuCommands* level = &commands;
    const MenuCommand* found = nullptr;
    for (const QString& part : path) {
        found = nullptr;
        for (const MenuCommand& one : *level)
            if (one.title == part) found = &one;
        if (!found) return nullptr;
        level = &found->children;
    }
    return found;
}

class EmailListsEndToEnd : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early. GoogleTest then skips the test body but still calls
    // TearDown, which therefore has to cope with `home` being null.
    void SetUp() override {
        // Set before the environment is made, so that whatever looks up the data folder through
        // this variable lands in the temporary folder, where the database path below also points.
        qputenv("XDG_DATA_HOME", folder.file("data").toUtf8());
        ViewSnapshot::pinFont();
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
        QFuture<void> seeding = DemoSeeding::start(path, env.noteStore(), Clock::system().now());
        // The seeding has to end before the store is asked for emails below, or there could be too
        // few to choose from.
        until([&] { return seeding.isFinished(); });
        ASSERT_NE(env.threads(), nullptr);
        // Two more waiting emails, set through the store; the first email without a status
        // is the one the test follows up.
        emails = waitFor(env.threads()->call([](OrganizerStore& store) {
            std::vector<ThreadItem> all = store.allEmails(200);
            std::vector<ThreadItem> chosen;
            for (const ThreadItem& item : all)
                if (!item.status && item.title && item.identity.messageID() && chosen.size() < 3)
                    chosen.push_back(item);
            // The bound leaves out the last chosen email: with three, i is 0 and 1, so those two
            // become waiting and chosen[2] stays without a status. Writing it as i + 1 also keeps
            // an empty list from wrapping the unsigned size.
            for (size_t i = 0; i + 1 < chosen.size(); ++i)
                store.setEmailStatus(TrackerStatus::waiting, std::nullopt, chosen[i].id);
            // The records were copied before the statuses were written, so they still show no
            // status; the test uses their ids and reads current values through stored().
            return chosen;
        }));
        ASSERT_EQ(emails.size(), 3u);
        // The factory's function is called without a parent, so the fixture owns the widget and
        // TearDown deletes it.
        home = HomeWindowContent::factory(env, [] {})();
        home->resize(900, 600);
        home->show();
        // The model loads on its own time, so the test starts only when companies are there and
        // both emails set waiting have arrived. On a timeout the message gives the counts reached.
        ASSERT_TRUE(until([&] {
            const auto waiting = model().waitingItems();
            const auto has = [&](const QUuid& id) {
                return std::any_of(waiting.begin(), waiting.end(),
                                   [&](const ThreadItem& i) { return i.id == id; });
            };
            return !model().threads().empty() && has(emails[0].id) && has(emails[1].id);
        })) << model().threads().size()
            << " companies, " << model().followed().size() << " followed, " << model().waitingItems().size()
            << " waiting";
    }
    // The pause lets work still in flight end first. The widget goes before the environment
    // because it shows models that the environment owns.
    void TearDown() override {
        until([] { return false; }, 300);
        delete home;
        environment.reset();
        qunsetenv("XDG_DATA_HOME");
    }
    HomeModel& model() { return environment->home(); }
    // An unchecked cast: it relies on the factory returning a HomeView.
    HomeView& view() { return *static_cast<HomeView*>(home); }
    // Looks in the page shown at this moment, since the page widget changes with what the model
    // shows. Null while there is no page or the page holds no email list, so waits test it before
    // use.
    HomeEmailList* shownList() {
        QWidget* page = view().pageWidget();
        return page ? page->findChild<HomeEmailList*>() : nullptr;
    }
    // Gives -1 for an email the list does not hold, so "at least 0" means listed. Rows can move
    // when the list reloads, so the test mostly asks again instead of keeping a number.
    int rowOf(HomeEmailList& list, const QUuid& id) { return list.rows().rowOf(id).value_or(-1); }
    // An unknown id gives an empty item, so a wait can read its fields before the model has the
    // email.
    ThreadItem stored(const QUuid& id) { return model().email(id).value_or(ThreadItem{}); }
    // A popover or sheet is a window of its own: snapped alone.
    void snapshotAlone(QWidget& widget, const QString& name) {
        // The pair is dark, then increased contrast: {false, false} is saved as "-light", {true,
        // false} as "-dark" and {false, true} as "-contrast", which is the light look with more
        // contrast.
        for (ThemeAppearance appearance :
             {ThemeAppearance{false, false}, ThemeAppearance{true, false}, ThemeAppearance{false, true}}) {
            KitEnvironment::setAppearance(&widget, appearance);
            QPalette palette = widget.palette();
            palette.setColor(QPalette::Window, VantelTheme::color(VantelTheme::Token::surface, appearance));
            palette.setColor(QPalette::WindowText, VantelTheme::color(VantelTheme::Token::ink, appearance));
            palette.setColor(QPalette::ButtonText, VantelTheme::color(VantelTheme::Token::ink, appearance));
            widget.setPalette(palette);
            widget.setAutoFillBackground(true);
            QApplication::processEvents();
            const QString suffix = appearance.dark                ? "-dark"
                                   : appearance.increasedContrast ? "-contrast"
                                                                  : "-light";
            ViewSnapshot::save(widget, name + suffix, widget.size());
        }
        // Back to the default look and palette, so that the steps after the pictures do not run in
        // the contrast look set last.
        KitEnvironment::setAppearance(&widget, ThemeAppearance{});
        widget.setPalette(QPalette());
    }
    void snapshot(const QString& name) {
        // The pause comes before the pictures so that a page that has just changed can settle.
        until([] { return false; }, 350);
        for (ThemeAppearance appearance :
             {ThemeAppearance{false, false}, ThemeAppearance{true, false}, ThemeAppearance{false, true}}) {
            KitEnvironment::setAppearance(home, appearance);
            // The scene window paints the theme's background in the app; here the widget does.
            QPalette palette = home->palette();
            palette.setColor(QPalette::Window, VantelTheme::color(VantelTheme::Token::window, appearance));
            palette.setColor(QPalette::Base, VantelTheme::color(VantelTheme::Token::surface, appearance));
            palette.setColor(QPalette::Text, VantelTheme::color(VantelTheme::Token::ink, appearance));
            palette.setColor(QPalette::WindowText, VantelTheme::color(VantelTheme::Token::ink, appearance));
            palette.setColor(QPalette::Button, VantelTheme::color(VantelTheme::Token::surface, appearance));
            palette.setColor(QPalette::ButtonText, VantelTheme::color(VantelTheme::Token::ink, appearance));
            home->setPalette(palette);
            home->setAutoFillBackground(true);
            // The popover is a window of its own and does not take over the palette set on `home`,
            // so it gets the same one here. It is null when no list is shown or no panel is open.
            for (QWidget* popup :
                 {static_cast<QWidget*>(shownList() ? shownList()->panelPopover() : nullptr)})
                if (popup) popup->setPalette(palette);
            const QString suffix = appearance.dark                ? "-dark"
                                   : appearance.increasedContrast ? "-contrast"
                                                                  : "-light";
            ViewSnapshot::save(*home, name + suffix, home->size());
        }
        KitEnvironment::setAppearance(home, ThemeAppearance{});
        home->setPalette(QPalette());
    }

    // Declared first and so destroyed last, after the members that may still use files in it.
    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<AppEnvironment> environment;
    // After SetUp, 0 and 1 are waiting and 2 has no status.
    std::vector<ThreadItem> emails;
    QWidget* home = nullptr;
};

}  // namespace

// One long road on purpose of state: the due date, tag, list and reminder all go to the same
// email, and the tag page at the end needs the tag added in the panel.
TEST_F(EmailListsEndToEnd, TheEmailListsThroughTheRealModels) {
    model().setSection(Section::waiting);
    // The list can lag behind the model, so its size is compared with the model's before rows are
    // looked up.
    ASSERT_TRUE(
        until([&] { return shownList() && shownList()->items().size() == model().waitingItems().size(); }));
    HomeEmailList* waiting = shownList();
    EXPECT_GE(rowOf(*waiting, emails[0].id), 0);
    EXPECT_GE(rowOf(*waiting, emails[1].id), 0);
    snapshot("email-lists-waiting");
    environment->defaults().set(HomeViewSettings::rowsCompactKey, true);
    snapshot("email-lists-waiting-compact");
    environment->defaults().set(HomeViewSettings::rowsCompactKey, false);
    // Stands in for the mouse moving over the row, which brings up its quick actions for the
    // picture.
    waiting->pointerEntered(emails[0].id);
    snapshot("email-lists-quick-actions");

    // A found email without status: Due ▸ Today.
    const ThreadItem plain = emails[2];
    const QString subject = plain.title.value_or(QString());
    ASSERT_FALSE(subject.isEmpty());
    // The search is not awaited here; it goes on while until() handles events, and its end is seen
    // in the model and the page.
    QCoro::Task<void> searching = model().search(subject);
    ASSERT_TRUE(until([&] { return !model().searchResults().empty() && shownList(); }));
    // This pointer is used up to the reminder step, so nothing in between may move Home to another
    // page.
    HomeEmailList* found = shownList();
    ASSERT_TRUE(until([&] { return rowOf(*found, plain.id) >= 0; }));
    const int row = rowOf(*found, plain.id);
    // The subject may match several emails, so the expected ending follows the count: " email" for
    // exactly one, " emails" otherwise.
    EXPECT_TRUE(found->title()->endsWith(model().searchResults().size() == 1 ? " email" : " emails"));
    command(found->rowCommands(row), {"Due", "Today"})->run();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    ASSERT_TRUE(until([&] { return stored(plain.id).dueOn == today; }));
    EXPECT_EQ(stored(plain.id).status, TrackerStatus::open);
    // The stored change and the painted row are waited for separately, because the row is updated
    // after the model. Only the start of the first badge is compared, not how the date is written.
    ASSERT_TRUE(until([&] {
        const auto badges = found->rowPainter().content(rowOf(*found, plain.id)).badges;
        return !badges.empty() && badges.front().text.startsWith(QString::fromUtf8("Open \u00B7 due "));
    }));

    // The panel: a new tag, cleaned by the model, becomes a chip on the row.
    found->editing().set(found->rowKey(rowOf(*found, plain.id)));
    ASSERT_TRUE(until([&] { return found->panel() != nullptr; }));
    found->panel()->newTagField()->setText(QStringLiteral("  Follow   up "));
    found->panel()->add();
    // The name is compared exactly, so a tag that kept its extra spaces would never match and the
    // wait would fail.
    ASSERT_TRUE(until([&] {
        const auto tags = found->rowPainter().content(rowOf(*found, plain.id)).tags;
        return std::any_of(tags.begin(), tags.end(),
                           [](const TagRecord& t) { return t.name == "Follow up"; });
    }));
    snapshot("email-lists-panel-row");
    snapshotAlone(*found->panel(), "email-lists-panel");
    found->panelPopover()->close();

    // Add to List ▸ New List…, answered in the real name prompt.
    environment->defaults().set(HomeViewSettings::advancedOrganisingKey, true);
    // Set up before the command runs, because a prompt that blocks inside run() leaves no later
    // chance to answer it. The timer fires once, so the prompt must be the active modal widget by
    // then.
    QTimer::singleShot(200, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (auto* field = dialog->findChild<QLineEdit*>()) field->setText(QStringLiteral("Apply soon"));
            if (auto* box = qobject_cast<QDialog*>(dialog)) box->accept();
        }
    });
    command(found->rowCommands(rowOf(*found, plain.id)), {"Add to List", QString::fromUtf8("New List\u2026")})
        ->run();
    ASSERT_TRUE(until([&] {
        for (const ChainRecord& list : model().collections())
            if (list.name == "Apply soon") return true;
        return false;
    }));
    // Takes the first list, so the new one has to stand first among the collections.
    const QUuid listID = model().collections().front().id;
    // Read from the store on its own thread, so this checks what was written and not what the
    // model shows.
    const auto items = waitFor(
        environment->threads()->call([listID](OrganizerStore& store) { return store.items(listID); }));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, plain.id);

    // Remind Me ▸ Pick Date and Time…: the sheet stores the time it shows.
    command(found->rowCommands(rowOf(*found, plain.id)),
            {"Remind Me", QString::fromUtf8("Pick Date and Time\u2026")})
        ->run();
    ASSERT_TRUE(until([&] { return found->reminderSheet() != nullptr; }));
    auto* sheet = found->reminderSheet()->findChild<ReminderDateSheet*>();
    ASSERT_NE(sheet, nullptr);
    const QDateTime picked = QDateTime::currentDateTime().addDays(2);
    sheet->setWhen(picked);
    snapshotAlone(*sheet, "email-lists-reminder-sheet");
    sheet->remindButton()->click();
    ASSERT_TRUE(until([&] { return stored(plain.id).remindAt.has_value(); }));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(stored(plain.id).remindAt->time_since_epoch());
    // The picked time carries milliseconds, so both sides are compared in whole seconds.
    EXPECT_EQ(seconds.count(), picked.toSecsSinceEpoch());
    EXPECT_TRUE(until([&] { return found->reminderSheet() == nullptr; })) << "closed after the write";

    // Search: "1 email", then the lines for no match.
    QCoro::Task<void> one = model().search(subject + " ");
    ASSERT_TRUE(until([&] { return model().searchText() == subject; }));
    // Other demo emails may match the subject too, so the singular title is checked only when
    // there is one result.
    if (model().searchResults().size() == 1) {
        EXPECT_EQ(shownList()->title(), "1 email");
    }
    snapshot("email-lists-search");
    QCoro::Task<void> none = model().search(QStringLiteral("zzqx-nothing"));
    // Empty results alone could belong to another moment of the search; the text shows that they
    // answer this query.
    ASSERT_TRUE(
        until([&] { return model().searchResults().empty() && model().searchText() == "zzqx-nothing"; }));
    auto* results = qobject_cast<HomeSearchResultsView*>(view().pageWidget());
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->noMatch()->isVisible());
    snapshot("email-lists-search-none");

    // The tag page of "Follow up".
    QCoro::Task<void> cleared = model().search(QString());
    // The panel made the tag from its name alone, so its id is looked up here by the cleaned name.
    for (const TagRecord& tag : model().tags())
        if (tag.name == "Follow up") {
            QCoro::Task<void> showing = model().showTag(tag.id);
        }
    // Waits for both the page and its emails, so that the last picture does not show an empty tag
    // page.
    ASSERT_TRUE(until([&] {
        return qobject_cast<TaggedEmailsView*>(view().pageWidget()) && !model().taggedItems().empty();
    }));
    snapshot("email-lists-tag-page");
}
