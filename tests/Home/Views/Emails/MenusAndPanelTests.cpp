// The follow-up menu, the add-to-list menu and new-list alert, the tag chips, the email
// panel, the reminder sheet and the search and tag pages, over the Home model.
#include "EmailListFixture.h"

#include "Appearance/TagColor.h"
#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Views/Emails/AddToCollectionMenu.h"
#include "Home/Views/Emails/EmailFollowUpMenu.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Emails/EmailTagChips.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListView.h"
#include "Home/Views/Emails/NewCollectionAlert.h"
#include "Home/Views/Emails/ReminderDateSheet.h"
#include "Home/Views/Emails/SmartListPages.h"
#include "Notes/SavedViews/SavedViewDefinition.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

namespace vantel::test {
namespace {

// Walks the menu one level per part of the path: "Due ▸ Today" finds "Due" at the top, then
// "Today" among its children. Returns null as soon as a part is missing. The result points into
// `commands`, so the menu must outlive it; should two entries of a level share a title, the later
// one wins.
const MenuCommand* find(const MenuCommands& commands, const QString& path) {
    const QStringList parts = path.split(QString::fromUtf8(" \u25B8 "));
    const MenuCommands* level = &commands;
    const MenuCommand* found = nullptr;
    for (const QString& part : parts) {
        // Cleared for each part: otherwise a missing child would leave its parent as the match,
        // and a wrong path would look found.
        found = nullptr;
        for (const MenuCommand& command : *level)
            if (command.title == part) found = &command;
        if (!found) return nullptr;
        level = &found->children;
    }
    return found;
}

// Holds one filed email and a count of how often the menu hands over to the date sheet. `item` is
// a copy taken at the start, so it keeps its empty follow-up state whatever the entries later
// store.
class FollowUpTest : public EmailListTest {
protected:
    FollowUpTest() {
        file("a@x", "Acme");
        item = email("a@x");
    }
    // Builds the menu afresh for the given email, runs the entry as a click would and waits for
    // the model's work to end. An ASSERT here leaves this helper, not the calling test, which goes
    // on with its next line.
    void choose(const ThreadItem& on, const QString& path) {
        const MenuCommands commands = EmailFollowUpMenu::commands(*model, on, clock, [this] { ++picked; });
        const MenuCommand* command = find(commands, path);
        ASSERT_NE(command, nullptr) << path.toStdString();
        ASSERT_TRUE(command->enabled) << path.toStdString();
        // `command` points into the local `commands`, which therefore has to stay alive until the
        // entry has run.
        command->run();
        settle();
    }
    ThreadItem item;
    int picked = 0;
};

// Reads the menu first for an email without follow-up state, then for one with all of it, and last
// runs entries and compares what reached the follow-up store.
TEST_F(FollowUpTest, EntriesShowTheStoredStateAndCallTheModel) {
    const auto sub = [](const char* path) { return QString::fromUtf8(path); };
    // No status, due day or reminder: nothing checked, the three removals disabled.
    MenuCommands none = EmailFollowUpMenu::commands(*model, item, clock, {});
    EXPECT_EQ(menuTitles(none).first(), "Status");
    // An entry is ticked through its symbol: "checkmark" for the current status, empty for the
    // others.
    for (const char* path : {"Status \u25B8 Open", "Status \u25B8 Waiting", "Status \u25B8 Done"})
        EXPECT_TRUE(find(none, sub(path))->symbol.isEmpty()) << path;
    for (const char* path :
         {"Status \u25B8 No Status", "Due \u25B8 No Due Day", "Remind Me \u25B8 Remove Reminder"})
        EXPECT_FALSE(find(none, sub(path))->enabled) << path;
    EXPECT_NE(find(none, "Pin to Top"), nullptr);

    // Changed in this copy alone; the model is not told. The menu takes its ticks, its enabled
    // entries and the pin wording from the email it is given.
    ThreadItem followed = item;
    followed.status = TrackerStatus::waiting;
    followed.dueOn = QStringLiteral("2025-06-20");
    followed.remindAt = clock.now();
    followed.pinned = true;
    MenuCommands full = EmailFollowUpMenu::commands(*model, followed, clock, {});
    EXPECT_EQ(find(full, sub("Status \u25B8 Waiting"))->symbol, "checkmark");
    EXPECT_TRUE(find(full, sub("Status \u25B8 Open"))->symbol.isEmpty());
    for (const char* path :
         {"Status \u25B8 No Status", "Due \u25B8 No Due Day", "Remind Me \u25B8 Remove Reminder"})
        EXPECT_TRUE(find(full, sub(path))->enabled) << path;
    EXPECT_NE(find(full, "Unpin"), nullptr);

    // The clock stands at 2025-06-15 15:06:40 UTC, a Sunday.
    using Status = ListedFollowUps::Status;
    // With the clock on Sunday the 15th, tomorrow and the start of next week are both Monday the
    // 16th, hence the same day twice in the list below.
    choose(item, sub("Due \u25B8 Today"));
    choose(item, sub("Due \u25B8 Tomorrow"));
    choose(item, sub("Due \u25B8 Next Week"));
    choose(followed, sub("Due \u25B8 No Due Day"));
    choose(followed, sub("Status \u25B8 No Status"));
    choose(item, sub("Status \u25B8 Done"));
    // One entry per choice, in the order chosen. A due day gives an email without status the
    // status open; removing the day from `followed` keeps it waiting; removing the status drops
    // the day too. Done carries no day because `item` itself has none, though earlier choices
    // stored some.
    EXPECT_EQ(followUps.statuses, (std::vector<Status>{{TrackerStatus::open, "2025-06-15", item.id},
                                                       {TrackerStatus::open, "2025-06-16", item.id},
                                                       {TrackerStatus::open, "2025-06-16", item.id},
                                                       {TrackerStatus::waiting, std::nullopt, item.id},
                                                       {std::nullopt, std::nullopt, item.id},
                                                       {TrackerStatus::done, std::nullopt, item.id}}));

    // Tomorrow morning means nine o'clock on the next day, here 16 June 09:00. Removing a reminder
    // is stored as an empty time.
    choose(item, sub("Remind Me \u25B8 Tomorrow Morning"));
    choose(followed, sub("Remind Me \u25B8 Remove Reminder"));
    choose(item, sub("Remind Me \u25B8 Pick Date and Time\u2026"));
    // Three choices but two stored reminders: picking a date stores nothing by itself and just
    // runs the callback.
    ASSERT_EQ(followUps.reminders.size(), 2u);
    EXPECT_EQ(dateTimeOf(*followUps.reminders[0].first), QDateTime(QDate(2025, 6, 16), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(followUps.reminders[1].first, std::nullopt);
    EXPECT_EQ(picked, 1) << "the host opens the sheet";
    choose(followed, "Unpin");
    EXPECT_EQ(followUps.pins, (std::vector<std::pair<bool, QUuid>>{{false, item.id}}));
}

// Goes through the grounds for offering the entry one at a time: none, advanced organising, a
// saved view, then lists.
TEST_F(FollowUpTest, AddToListIsOfferedWithListsViewsOrAdvancedOrganising) {
    int asked = 0;
    // Builds the entry anew at each call, so it shows the model's present lists. "(none)" stands
    // for no entry at all, which differs from an entry with an empty submenu.
    const auto titles = [&](bool advanced) {
        const auto command = AddToCollectionMenu::command(*model, item, advanced, [&] { ++asked; });
        return command ? menuTitles(command->children) : QStringList{"(none)"};
    };
    EXPECT_EQ(titles(false), QStringList{"(none)"});
    EXPECT_EQ(titles(true), QStringList{QString::fromUtf8("New List\u2026")}) << "no divider without lists";

    organizer.createSavedView(QStringLiteral("Recent"), SavedViewDefinition{});
    // The view was made in the organizer directly, past the model, so the menu learns of it
    // through this refresh.
    run(model->refresh());
    EXPECT_EQ(titles(false), QStringList{QString::fromUtf8("New List\u2026")});

    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        organizer.createChain(QString::fromLatin1(name), std::nullopt);
        // Sets the lists a second apart, so that an order by time has no ties.
        clock.advance(std::chrono::seconds(1));
    }
    run(model->refresh());
    const QStringList before = titles(false);
    // Three lists, the divider and the new-list entry.
    ASSERT_EQ(before.size(), 5);
    EXPECT_EQ(before.mid(3), (QStringList{QString::fromUtf8("\u2014"), QString::fromUtf8("New List\u2026")}));
    // Kept apart from the menus that `titles` builds: its entries are run below, the last one
    // after the lists have changed order.
    const auto command = AddToCollectionMenu::command(*model, item, false, [&] { ++asked; });
    // Takes whichever list stands last instead of naming one, so its move to the front shows that
    // adding caused it.
    find(command->children, before[2])->run();
    settle();
    EXPECT_EQ(titles(false).first(), before[2]) << "the list just added to comes first";
    find(command->children, QString::fromUtf8("New List\u2026"))->run();
    EXPECT_EQ(asked, 1);
}

// Drives the alert with scripted answers: each prompt takes the next one, where an empty optional
// means cancel, and is noted in `asked`. The states the alert passes through are collected from
// its signal.
TEST_F(FollowUpTest, TheNewListAlertCreatesRefusesAndCancels) {
    using State = NewCollectionAlert::State;
    // Stands before the alert so that it is destroyed after it. A Qt parent deletes the children
    // it still has, which must not happen to an object on the stack.
    QWidget host;
    NewCollectionAlert alert(*model, prompting, &host);
    std::vector<State> states;
    QObject::connect(&alert, &NewCollectionAlert::stateChanged, [&](State s) { states.push_back(s); });

    // Cancelling ends at idle within `ask` itself, so no settling is needed before the checks.
    prompting.answers = {std::nullopt};
    alert.ask(item);
    EXPECT_EQ(prompting.asked.back().message, "The email goes in it.");
    EXPECT_EQ(prompting.asked.back().title, "New list");
    EXPECT_EQ(states, (std::vector<State>{State::asking, State::idle})) << "cancel";
    states.clear();

    // The ends are trimmed and each run of spaces and line breaks becomes one space, giving "Later
    // on".
    prompting.answers = {QStringLiteral("  Later \n  on ")};
    alert.ask(item);
    settle();
    EXPECT_EQ(states, (std::vector<State>{State::asking, State::waiting, State::idle}));
    ASSERT_EQ(model->collections().size(), 1u);
    EXPECT_EQ(model->collections()[0].name, "Later on");
    EXPECT_EQ(organizer.items(model->collections()[0].id).size(), 1u);
    states.clear();

    // A refused name asks again with the reason and the typed text; cancelling then ends it.
    const QString refusal =
        QString::fromUtf8("That name can\u2019t be used. Use a shorter name that no other list has.");
    // Empty, blank, one letter over the limit of 80, and a name that differs from the existing
    // "Later on" in letter case alone.
    for (const QString& refused :
         {QString(), QStringLiteral("   "), QString(81, QLatin1Char('a')), QStringLiteral("LATER ON")}) {
        prompting.asked.clear();
        // The second answer cancels the repeated prompt; without it a refused name would have the
        // alert ask on.
        prompting.answers = {refused, std::nullopt};
        alert.ask(std::nullopt);
        settle();
        ASSERT_EQ(prompting.asked.size(), 2u) << refused.toStdString();
        EXPECT_EQ(prompting.asked[0].message, "Gather emails you choose, from any company.");
        EXPECT_EQ(prompting.asked[1].message, refusal + "\n\nGather emails you choose, from any company.");
        EXPECT_EQ(prompting.asked[1].text, refused);
        EXPECT_EQ(alert.state(), State::idle);
    }
    EXPECT_EQ(model->collections().size(), 1u);

    // Mending the refused name in the prompt that stays open makes the list.
    states.clear();
    prompting.asked.clear();
    prompting.answers = {QString(81, QLatin1Char('a')), QString(80, QLatin1Char('a'))};
    alert.ask(std::nullopt);
    settle();
    EXPECT_EQ(prompting.asked.size(), 2u) << "80 letters are fine";
    // Asking is announced once. After the refusal the alert goes straight from refused to waiting,
    // as the prompt has stayed open and the mended name is sent from there.
    EXPECT_EQ(states, (std::vector<State>{State::asking, State::waiting, State::refused, State::waiting,
                                          State::idle}));
    EXPECT_EQ(model->collections().size(), 2u);

    // The list is made but the email cannot go in: no refusal, the window's failure notice.
    ThreadItem unreachable = item;
    unreachable.identity = MessageIdentity::fingerprint("acct", "abcd");
    prompting.asked.clear();
    prompting.answers = {QStringLiteral("Odd")};
    alert.ask(unreachable);
    settle();
    // A second prompt would mean the name was refused. The name was fine here, so the failure is
    // told through the model instead.
    EXPECT_EQ(prompting.asked.size(), 1u);
    EXPECT_TRUE(model->actionFailed());
}

// Covers how a stored colour becomes a chip colour, how the tags are read out, and how much room
// the chips take.
TEST(EmailTagChipsTest, ColoursAndSpokenLabels) {
    const ThemeAppearance light;
    const QColor accent = VantelTheme::color(VantelTheme::Token::accent, light);
    TagRecord tag;
    tag.name = QStringLiteral("Work");
    struct Case {
        std::optional<QString> color;
        QColor expected;
    };
    // A missing colour and one that is not a tag colour both fall back to the accent. The last two
    // are known colours, one written in small and one in capital letters, so the case of the hex
    // digits does not matter.
    const std::vector<Case> cases{
        {std::nullopt, accent},
        {QStringLiteral("#123456"), accent},
        {QStringLiteral("#ff3b30"), displayColor(TagColor::red, light)},
        {QStringLiteral("#34C759"), displayColor(TagColor::green, light)},
    };
    for (const Case& c : cases) {
        tag.color = c.color;
        EXPECT_EQ(EmailTagChips::color(tag, light), c.expected) << c.color.value_or("none").toStdString();
    }
    TagRecord urgent = tag;
    urgent.name = QStringLiteral("Urgent");
    // The flag puts "Tags: " in front of the names, with one tag or several.
    EXPECT_EQ(EmailTagChips::spokenLabel({tag, urgent}, true), "Tags: Work, Urgent");
    EXPECT_EQ(EmailTagChips::spokenLabel({tag, urgent}, false), "Work, Urgent");
    EXPECT_EQ(EmailTagChips::spokenLabel({tag}, true), "Tags: Work");
    EmailTagChips none({}, true);
    // Without tags the chips take no space in the row and are hidden.
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(none.isHidden());
    tag.name = QString(80, QLatin1Char('W'));
    // The width has to exceed the bare text, since the chip adds room around a name it shows in
    // full.
    const QSize wide = EmailTagChips::chipSize(tag, EmailTagChips::font());
    EXPECT_GT(wide.width(), QFontMetrics(EmailTagChips::font()).horizontalAdvance(tag.name)) << "never cut";
}

// Gives the panel, reminder sheet and page tests one filed email whose thread is shown in the
// model. `item` is a copy; tests that need the current state ask the model by its id.
class PanelTest : public EmailListTest {
protected:
    PanelTest() {
        file("a@x", "Acme");
        run(model->showThread(threadOf("a@x")));
        item = email("a@x");
    }
    // The panel is given the email's id and not the email, so it follows the model while open. The
    // caller owns the panel; the events are processed so that it is laid out before a test looks
    // at it.
    std::unique_ptr<EmailPanel> open() {
        auto panel = std::make_unique<EmailPanel>(services, item.id, [this](const ThreadItem&) { ++picked; });
        panel->show();
        processEvents();
        return panel;
    }
    // Calls `add` directly, not through the button, and settles because the tag is stored
    // asynchronously. The field then shows the outcome: emptied when accepted, unchanged when
    // refused.
    void addTag(EmailPanel& panel, const QString& name) {
        panel.newTagField()->setText(name);
        panel.add();
        settle();
    }
    // The names in the model's own order, which the tests rely on when they pick a tag by its
    // index.
    QStringList tagNames() const {
        QStringList names;
        for (const TagRecord& tag : model->tags()) names << tag.name;
        return names;
    }
    ThreadItem item;
    int picked = 0;
};

// Takes one panel through a blank name, a name to clean, a repeated one, one that is too long and
// one just short enough, then unticks a tag.
TEST_F(PanelTest, NewTagsAreCleanedReusedOrRefused) {
    auto panel = open();
    EXPECT_EQ(panel->width(), EmailPanel::panelWidth);
    EXPECT_FALSE(panel->addButton()->isEnabled());
    panel->newTagField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(panel->addButton()->isEnabled()) << "spaces and line breaks only";

    addTag(*panel, QStringLiteral("  Follow   up "));
    EXPECT_EQ(tagNames(), QStringList{"Follow up"});
    EXPECT_TRUE(panel->newTagField()->text().isEmpty());
    addTag(*panel, QStringLiteral("Work"));
    // Differs from "Work" in case alone: no second tag is made, the first spelling stays, and the
    // field empties as it does for a new tag.
    addTag(*panel, QStringLiteral("work"));
    EXPECT_EQ(tagNames(), (QStringList{"Follow up", "Work"})) << "the existing tag is reused";
    EXPECT_TRUE(panel->newTagField()->text().isEmpty());
    ASSERT_EQ(panel->tagRows().size(), 2);
    EXPECT_TRUE(panel->tagRows()[1]->isChecked());
    EXPECT_EQ(panel->tagRows()[1]->accessibleDescription(), "Takes the tag off this email");

    // An accented letter takes two bytes in UTF-8, so the 80 that pass below are 160 bytes: the
    // limit counts characters, not bytes.
    const QString long81(81, QChar(0x00E9));
    addTag(*panel, long81);
    EXPECT_TRUE(panel->refused());
    EXPECT_EQ(panel->newTagField()->text(), long81) << "the refused text stays";
    EXPECT_TRUE(panel->findChild<QLabel*>() != nullptr);
    addTag(*panel, long81.left(80));
    // An accepted name also takes back the earlier refusal.
    EXPECT_FALSE(panel->refused());
    EXPECT_TRUE(panel->newTagField()->text().isEmpty());

    // Clicking a ticked tag takes it off.
    ASSERT_EQ(panel->tagRows()[1]->text(), "Work");
    const QUuid work = model->tags()[1].id;
    EXPECT_TRUE(model->email(item.id)->tagIDs.contains(work));
    // The click reaches the model asynchronously, so both the email's tags and the tick are read
    // after settling.
    panel->tagRows()[1]->click();
    settle();
    EXPECT_FALSE(model->email(item.id)->tagIDs.contains(work));
    EXPECT_FALSE(panel->tagRows()[1]->isChecked());
    EXPECT_EQ(panel->width(), EmailPanel::panelWidth) << "a long tag name does not widen the panel";
}

// Checks the number of tags at which the list starts to scroll, then the words and status buttons,
// and last an email that disappears under the open panel.
TEST_F(PanelTest, TagRowsScrollFromNineAndAGoneEmailSaysSo) {
    for (int i = 1; i <= 8; ++i) organizer.createTag(QStringLiteral("Tag %1").arg(i), std::nullopt);
    run(model->refresh());
    auto panel = open();
    EXPECT_EQ(panel->tagRows().size(), 8);
    EXPECT_FALSE(panel->tagsScroll());
    // Added while the panel is open: the refresh alone must bring the ninth row and with it the
    // scrolling.
    organizer.createTag(QStringLiteral("Tag 9"), std::nullopt);
    run(model->refresh());
    EXPECT_EQ(panel->tagRows().size(), 9);
    EXPECT_TRUE(panel->tagsScroll());

    EXPECT_EQ(panel->pinButton()->accessibleName(), "Pin");
    EXPECT_EQ(panel->pinButton()->toolTip(), "Pin to the top of Today");
    EXPECT_EQ(panel->remindButton()->text(), "Remind Me");
    EXPECT_EQ(panel->statusWords(), nullptr) << "no status, no words";
    ASSERT_EQ(panel->statusSegments().size(), 4);
    EXPECT_TRUE(panel->statusSegments()[0]->isChecked()) << "None";
    // The segments start with None at 0; the one at 2 stores waiting.
    panel->statusSegments()[2]->click();
    settle();
    EXPECT_EQ(followUps.statuses.back().status, TrackerStatus::waiting);

    // Empties the model's list under the open panel. The panel looks its email up by id, no longer
    // finds it and swaps its controls for a sentence.
    model->setItems({});
    processEvents();
    EXPECT_FALSE(panel->found());
    bool said = false;
    // Looks through the labels that would show with the panel, so a hidden label holding the
    // sentence does not count.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisibleTo(panel.get()) && label->text() == "This email is no longer here.") said = true;
    EXPECT_TRUE(said);
    EXPECT_FALSE(panel->newTagField()->isVisibleTo(panel.get()));
}

TEST_F(PanelTest, TheReminderSheetOpensOnTomorrowAndStoresThePickedTime) {
    ThreadItem untitled = item;
    // A missing title is replaced by "No Subject", while an empty one is kept and leaves the
    // quotes empty.
    untitled.title.reset();
    EXPECT_EQ(ReminderDateSheet::title(untitled),
              QString::fromUtf8("Remind me about \u201CNo Subject\u201D"));
    untitled.title = QString();
    EXPECT_EQ(ReminderDateSheet::title(untitled), QString::fromUtf8("Remind me about \u201C\u201D"));

    int closed = 0;
    ReminderDateSheet sheet(*model, item, clock, [&] { ++closed; });
    EXPECT_EQ(sheet.width(), ReminderDateSheet::sheetWidth);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, QTimeZone("UTC"));
    // From 15 June 15:06:40 the sheet proposes 16 June 15:06:40.
    EXPECT_EQ(sheet.when(), now.addDays(1)) << "the same clock time tomorrow, seconds kept";
    EXPECT_EQ(sheet.calendar()->minimumDate(), now.date());

    // Only starts the storing. The sheet closes from the model's answer, so `closed` must still be
    // 0 before the events run.
    sheet.remind();
    EXPECT_EQ(closed, 0) << "open until the model returns";
    settle();
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(followUps.reminders.size(), 1u);
    EXPECT_EQ(dateTimeOf(*followUps.reminders[0].first), now.addDays(1));

    ThreadItem reminded = item;
    // A time in 2020, long before the test's clock. The sheet starts from the stored reminder as
    // it is and does not move it to tomorrow.
    reminded.remindAt = Clock::WallTime(std::chrono::seconds(1'600'000'000));
    EXPECT_EQ(ReminderDateSheet::initialTime(reminded, now),
              QDateTime::fromSecsSinceEpoch(1'600'000'000, QTimeZone("UTC")))
        << "a passed reminder too";
    // Cancelling closes as well, but the count of stored reminders stays at one.
    sheet.cancel();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(followUps.reminders.size(), 1u);

    // Presented over its window with a long subject: its buttons inside.
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    ThreadItem wordy = item;
    wordy.title = QStringLiteral(
        "Your application for Senior Product Designer, Platform and Design Systems, "
        "at Northwind Studio: next steps and the interview schedule");
    // Held by a QPointer, which turns null should the dialog be deleted. An empty report means
    // that nothing stands outside the sheet's bounds.
    QPointer<QDialog> dialog = ReminderDateSheet::present(&owner, *model, wordy, clock);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(SheetBounds::report(*dialog), "");
    dialog->close();
    settle();

    // A reminder reaches further than the clock (which ends in 2262): a far day is stored as picked.
    ReminderDateSheet far(*model, item, clock, [&] { ++closed; });
    far.calendar()->setSelectedDate(QDate(3000, 1, 2));
    far.remind();
    settle();
    ASSERT_EQ(followUps.reminders.size(), 2u);
    // Compares the day alone, which is what was picked; the time is the one the sheet opened with.
    EXPECT_EQ(dateTimeOf(*followUps.reminders[1].first).date(), QDate(3000, 1, 2));
}

// One page takes two searches in turn, the first with a match and the second without, so it also
// has to clear what the first one showed.
TEST_F(PanelTest, SearchResultsCountOrSayNothingMatched) {
    HomeSearchResultsView page(services);
    page.resize(600, 400);
    page.show();
    run(model->search(QStringLiteral("a@x")));
    ASSERT_EQ(model->searchResults().size(), 1u);
    EXPECT_EQ(page.list()->title(), "1 email");
    EXPECT_FALSE(page.noMatch()->isVisible());
    EXPECT_TRUE(page.list()->isVisible());
    // The row key starts with the section heading, so it carries the count title as well.
    const QString key = page.list()->rowKey(0);
    EXPECT_TRUE(key.startsWith("1 email|"));

    // Before the answer comes the page says it is searching, never that nothing matched.
    auto searching = model->search(QStringLiteral("nothing-like-it"));
    EXPECT_TRUE(model->isSearching());
    EXPECT_EQ(page.noMatch()->findChildren<QLabel*>().value(0)->text(),
              QString::fromUtf8("Searching for \u201Cnothing-like-it\u201D\u2026"));
    run(std::move(searching));
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(page.list()->title(), std::nullopt);
    EXPECT_TRUE(page.list()->items().empty());
    EXPECT_EQ(page.list()->leadHeader(), page.noMatch()) << "the lines are the list's only row";
    EXPECT_TRUE(page.noMatch()->isVisible());
    // The labels in order: first the sentence, then the line of help.
    QStringList shown;
    for (QLabel* label : page.noMatch()->findChildren<QLabel*>()) shown << label->text();
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("No emails match \u201Cnothing-like-it\u201D."),
                                  HomeSearchResultsView::helpLine()}));
}

// The answer comes late. A screen reader hears every text the sentence takes, shown or
// about to hide: an answer with emails must never give it the no-match sentence.
TEST_F(PanelTest, AnAnswerWithEmailsNeverSaysThatNoneMatched) {
    file("alpha@x", "Acme");
    HomeSearchResultsView page(services);
    page.resize(600, 400);
    page.show();
    // The page keeps this one label and changes its text, so the test can hold on to it through
    // several searches.
    QLabel* sentence = page.noMatch()->findChildren<QLabel*>().value(0);
    ASSERT_TRUE(sentence);
    const QString noAlpha = QString::fromUtf8("No emails match \u201Calpha\u201D.");

    start(model->search(QStringLiteral("alpha")));
    processEvents();
    EXPECT_TRUE(page.noMatch()->isVisible());
    EXPECT_EQ(sentence->text(), QString::fromUtf8("Searching for \u201Calpha\u201D\u2026"));
    settle();
    ASSERT_EQ(page.list()->items().size(), 1u);
    EXPECT_FALSE(page.noMatch()->isVisible());
    EXPECT_NE(sentence->text(), noAlpha);

    // A word in no email says so once answered; the first word again, answered, never does.
    run(model->search(QStringLiteral("nothing-like-it")));
    EXPECT_TRUE(page.noMatch()->isVisible());
    EXPECT_EQ(sentence->text(), QString::fromUtf8("No emails match \u201Cnothing-like-it\u201D."));
    // The page still holds the empty result of the search before. Joined with the new word it
    // would make the false sentence, so the searching text has to replace it at once.
    start(model->search(QStringLiteral("alpha")));
    processEvents();
    EXPECT_EQ(sentence->text(), QString::fromUtf8("Searching for \u201Calpha\u201D\u2026"));
    settle();
    EXPECT_FALSE(page.noMatch()->isVisible());
    EXPECT_NE(sentence->text(), noAlpha);
}

// A read that fails before the answer leaves none coming until the next refresh (the
// window's notice says the load failed): the page stops saying it searches.
TEST_F(PanelTest, AFailedReadStopsTheSearchingSentence) {
    HomeSearchResultsView page(services);
    page.resize(600, 400);
    page.show();
    QLabel* sentence = page.noMatch()->findChildren<QLabel*>().value(0);
    ASSERT_TRUE(sentence);
    // Set before the search starts, so that the failure meets the search's own read.
    organizer.failNext(busy());
    start(model->search(QStringLiteral("a@x")));
    processEvents();
    EXPECT_EQ(sentence->text(), QString::fromUtf8("Searching for \u201Ca@x\u201D\u2026"));
    settle();
    EXPECT_TRUE(model->failed());
    // The text is emptied and not merely hidden, as a screen reader could still be given it.
    EXPECT_EQ(sentence->text(), QString());
    EXPECT_FALSE(page.noMatch()->isVisible());

    // The search text outlives the failure, so a plain refresh runs it again and finds the email.
    run(model->refresh());
    EXPECT_EQ(page.list()->items().size(), 1u) << "the next refresh answers it";
    EXPECT_FALSE(page.noMatch()->isVisible());
}

// An emptied field is neither being searched nor answered with nothing, whatever it held.
TEST_F(PanelTest, TheEmptiedFieldSaysNothing) {
    HomeSearchResultsView page(services);
    page.resize(600, 400);
    page.show();
    QLabel* sentence = page.noMatch()->findChildren<QLabel*>().value(0);
    ASSERT_TRUE(sentence);
    // What the page was doing when the field was emptied. With `answered` false the search is left
    // running, so its answer can still arrive after the field is empty.
    const struct {
        const char* before;
        QString text;
        bool answered;
    } cases[] = {
        {"emails found", QStringLiteral("a@x"), true},
        {"none found", QStringLiteral("nothing-like-it"), true},
        {"still searching", QStringLiteral("a@x"), false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.before);
        start(model->search(one.text));
        if (one.answered) settle();
        run(model->search(QString()));
        EXPECT_EQ(sentence->text(), QString());
        EXPECT_FALSE(page.noMatch()->isVisible());
        EXPECT_TRUE(page.list()->items().empty());
        // Lets an answer still under way arrive; it belongs to a text that is gone and must not
        // bring a sentence back.
        settle();
        EXPECT_EQ(sentence->text(), QString()) << "nor after a late answer";
    }
}

// Checks the wording functions by themselves, without a page or a model.
TEST(SmartListTexts, EmptyLinesNoticesAndCountTitles) {
    using Kind = SavedViewContent::Kind;
    EXPECT_EQ(SmartFilterEmailsView::emptyText({SmartFilter::Case::weeklyReview}),
              "Nothing to review. Every tagged email has had news this week.");
    for (auto which :
         {SmartFilter::Case::openChecklist, SmartFilter::Case::notedNotTagged, SmartFilter::Case::quiet})
        EXPECT_EQ(SmartFilterEmailsView::emptyText({which}), "No emails match.");
    // A supported view has a notice only when it is empty. An unsupported one says so with or
    // without emails, because its filter cannot be applied.
    const struct {
        Kind kind;
        bool hasEmails;
        std::optional<QString> notice;
    } cases[] = {
        {Kind::supported, true, std::nullopt},
        {Kind::supported, false, QStringLiteral("No emails match this view.")},
        {Kind::unsupported, false,
         QStringLiteral("This view was made by a newer Vantel, so it shows nothing here.")},
        {Kind::unsupported, true,
         QStringLiteral("This view was made by a newer Vantel, so it shows nothing here.")},
        {Kind::unreadable, false,
         QString::fromUtf8(
             "This view\u2019s saved filter is damaged, so it shows nothing here. Edit it to set the "
             "filter again.")},
    };
    for (const auto& one : cases) {
        SavedViewContent content;
        content.kind = one.kind;
        EXPECT_EQ(SavedViewEmailsView::noticeText(content, one.hasEmails), one.notice) << int(one.kind);
    }
    // No title at all for zero, so an empty page has no heading that reads "0 emails".
    EXPECT_EQ(smartListCountTitle(0), std::nullopt);
    EXPECT_EQ(smartListCountTitle(1), "1 email");
    EXPECT_EQ(smartListCountTitle(3), "3 emails");
}

// Builds one page before a smart list is chosen and one after, to compare a page without a header
// with one that has its title, description and empty line.
TEST_F(PanelTest, SmartListPageHeaderEmptyLineAndNoSelection) {
    SmartFilterEmailsView none(services);
    EXPECT_FALSE(none.header()->isVisibleTo(&none)) << "no list selected: no header";
    EXPECT_TRUE(none.list()->items().empty());

    run(model->showSmart({SmartFilter::Case::weeklyReview}));
    SmartFilterEmailsView page(services);
    page.resize(600, 400);
    page.show();
    EXPECT_EQ(page.pageHeader()->title(), "Weekly Review");
    EXPECT_EQ(page.pageHeader()->subtitle(), SmartFilter{SmartFilter::Case::weeklyReview}.description());
    EXPECT_EQ(model->smartItems().size(), 0u);
    EXPECT_TRUE(page.notice()->isVisible());
    EXPECT_EQ(page.notice()->text(), "Nothing to review. Every tagged email has had news this week.");
    EXPECT_EQ(page.list()->title(), std::nullopt) << "no emails, no section heading";
}

// Keeps one page open while its view changes from matching the email to matching nothing, so the
// heading and the notice have to change places.
TEST_F(PanelTest, SavedViewPageCountsSaysWhenNothingMatchesAndGoesBlankWhenGone) {
    std::optional<SavedViewRecord> made;
    // The lambda captures nothing and takes what it needs as parameters: those live in the
    // coroutine's frame, while captures would live in the temporary lambda and could be gone after
    // a suspension. The record comes back through `out`, as the task itself returns nothing.
    run([](HomeModel& home, std::optional<SavedViewRecord>& out) -> QCoro::Task<void> {
        auto creating = home.createView(QStringLiteral("Everything"), SavedViewDefinition{});
        out = co_await creating;
    }(*model, made));
    ASSERT_TRUE(made);
    run(model->showView(made->id));
    SavedViewEmailsView page(services);
    page.resize(600, 400);
    page.show();
    EXPECT_EQ(page.pageHeader()->title(), "Everything");
    EXPECT_EQ(page.pageHeader()->subtitle(), std::nullopt);
    // A definition without conditions matches the one filed email.
    ASSERT_EQ(model->viewItems().size(), 1u);
    EXPECT_EQ(page.list()->title(), "1 email");
    EXPECT_FALSE(page.notice()->isVisible());

    SavedViewDefinition none;
    none.text = QStringLiteral("nothing-like-it");
    // The id and definition are taken by value, so the coroutine holds its own copies while it
    // waits.
    run([](HomeModel& home, QUuid id, SavedViewDefinition definition) -> QCoro::Task<void> {
        auto updating = home.updateView(id, std::move(definition));
        co_await updating;
    }(*model, made->id, none));
    settle();
    EXPECT_TRUE(model->viewItems().empty());
    EXPECT_EQ(page.list()->title(), std::nullopt);
    EXPECT_TRUE(page.notice()->isVisible());
    EXPECT_EQ(page.notice()->text(), "No emails match this view.");
}

}  // namespace
}  // namespace vantel::test
