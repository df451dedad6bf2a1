// The Today page over the Home model with the in-memory organiser: its texts on a fixed
// clock, the section limits and collapse, Return and double-click, and held-back repeat ticks.
#include "HomeViewFixture.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/TodayView.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>

#include <QCoroSignal>
#include <QTest>
#include <QWindow>

namespace vantel::test {
namespace {

using C = TodaySection::Case;

// A fresh random id on each call keeps two mails with the same title distinct. The identity stays
// default, so these items suit the pure text and count rules rather than tests that open a mail.
ThreadItem email(const QString& title) {
    ThreadItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    return item;
}

// Without an argument the item has no deadline at all, which the date tests use for the empty
// case.
ApplicationSummary item(std::optional<Clock::WallTime> deadline = {}) {
    ApplicationSummary summary;
    summary.id = QUuid::createUuid();
    summary.deadline = deadline;
    return summary;
}

QSet<TodaySection> sections(std::initializer_list<C> cases) {
    QSet<TodaySection> out;
    for (C which : cases) out.insert(TodaySection{which});
    return out;
}

// The to-do number comes from the first argument, since the summary carries none. The "due" figure
// adds due emails and deadlines: 1 + 2 = 3 with both sections shown, 2 with due hidden and 1 with
// deadlines hidden. Pinned and long-waiting mails never add to the line here. With nothing
// counted, the last flag chooses between the "Nothing needs you" sentence and no line.
TEST(TodayPageRules, CountLineCountsOnlyShownSections) {
    TodaySummary summary;
    summary.reminders = {email("r")};
    summary.due = {email("d")};
    summary.deadlines = {item(), item()};
    summary.pinned = {email("p"), email("q")};
    summary.waitingLong = {email("w")};
    const auto all = sections({C::reminders, C::due, C::deadlines, C::todos, C::pinned, C::waitingLong});
    struct Case {
        int tasks;
        QSet<TodaySection> shown;
        bool rows;  // the page shows rows all the same
        std::optional<QString> line;
    } cases[] = {
        {3, all, true, "3 to-dos · 1 reminder · 3 due"},
        {1, sections({C::todos}), true, "1 to-do"},
        {3, sections({C::reminders, C::due, C::deadlines}), true, "1 reminder · 3 due"},  // to-dos hidden
        {0, sections({C::reminders, C::deadlines}), true, "1 reminder · 2 due"},          // due hidden
        {0, sections({C::reminders, C::due}), true, "1 reminder · 1 due"},
        {0, sections({C::pinned, C::waitingLong, C::quiet}), false, "Nothing needs you today."},
        {0, sections({C::pinned, C::waitingLong, C::quiet}), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.value_or("(none)").toStdString());
        EXPECT_EQ(TodayPageRules::countLine(c.tasks, summary, c.shown, c.rows), c.line);
    }
    // Reminders are shown but empty, so their part is left out instead of reading "0 reminders".
    EXPECT_EQ(TodayPageRules::countLine(2, TodaySummary{}, sections({C::todos, C::reminders}), true),
              "2 to-dos");
}

// A limit of zero or below means no limit. The label depends on the hidden count and the
// shown-in-full flag: 7 rows at limit 5 give 5 visible and 2 hidden, hence "Show 2 More", while
// the flag gives "Show Less" even when nothing is hidden.
TEST(TodayPageRules, LimitsAndTheirControl) {
    struct Case {
        int count, limit;
        bool all;
        TodayPageRules::Limited limited;
        std::optional<QString> label;
    } cases[] = {
        {7, 5, false, {5, 2}, "Show 2 More"},
        {7, 5, true, {7, 0}, "Show Less"},
        {5, 5, false, {5, 0}, std::nullopt},
        {7, 0, false, {7, 0}, std::nullopt},
        {7, -1, false, {7, 0}, std::nullopt},
        {7, 0, true, {7, 0}, "Show Less"},  // still in the shown-in-full set
        {0, 5, false, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " rows, limit " << c.limit << (c.all ? ", all" : ""));
        // The hidden count from this call feeds the label below, so each row checks the two rules
        // as a pair.
        const auto limited = TodayPageRules::visible(c.count, c.limit, c.all);
        EXPECT_EQ(limited, c.limited);
        EXPECT_EQ(TodayPageRules::moreLabel(limited.hidden, c.all), c.label);
    }
}

TEST(TodayPageRules, DatesOnAFixedClock) {
    const QTimeZone utc("UTC");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 2026-01-16 is a Friday, 2026-01-17 a Saturday.
    const auto friday = Clock::WallTime(
        std::chrono::seconds(QDateTime(QDate(2026, 1, 16), QTime(23, 30), utc).toSecsSinceEpoch()));
    // 23:30 UTC sits close to midnight on purpose: one hour later is 00:30 on Saturday, and the
    // same instant in Tokyo, nine hours ahead, is 08:30 on Saturday. The weekday therefore has to
    // come from the zone passed in.
    EXPECT_TRUE(TodayPageRules::isFriday(friday, utc));
    EXPECT_FALSE(TodayPageRules::isFriday(friday + std::chrono::hours(1), utc));
    EXPECT_FALSE(TodayPageRules::isFriday(friday, QTimeZone("Asia/Tokyo"))) << "already Saturday there";
    EXPECT_EQ(TodayPageRules::eyebrow(friday, utc, english), "Friday · Today");
    EXPECT_EQ(TodayPageRules::title(friday, utc, english), "January 16");
    EXPECT_EQ(TodayPageRules::deadlineDetail(item(friday), utc, english), "Due Friday, Jan 16");
    // An item without a deadline yields an empty text, not a "Due" with nothing behind it.
    EXPECT_EQ(TodayPageRules::deadlineDetail(item(), utc, english), "");
    // The locale decides the order of day and month as well as the month's name.
    EXPECT_EQ(TodayPageRules::title(friday, utc, QLocale(QLocale::German, QLocale::Germany)), "16. Januar");

    ApplicationSummary quiet = item();
    // 24 * 14 hours is exactly 14 days before the fixed time, so the text must count the full
    // fourteenth day.
    quiet.lastEmailAt = friday - std::chrono::hours(24 * 14);
    EXPECT_EQ(TodayPageRules::quietDetail(quiet, friday), "No email for 14 days");
    quiet.lastEmailAt = friday - std::chrono::hours(24 * 20);
    EXPECT_EQ(TodayPageRules::quietDetail(quiet, friday), "No email for 20 days");
    // With no last email there is nothing to subtract from, and the text falls back to 14 days.
    EXPECT_EQ(TodayPageRules::quietDetail(item(), friday), "No email for 14 days") << "no email: 14";
}

// The requester's address is a separate argument, not read from the request, and without it the
// "asked by" part is dropped along with its comma.
TEST(TodayPageRules, ApprovalTexts) {
    ApprovalRequest request;
    request.company = "Acme";
    request.role = "Intern";
    request.stageName = "Interview";
    EXPECT_EQ(TodayPageRules::approvalTitle(request), "Acme · Intern");
    EXPECT_EQ(TodayPageRules::approvalDetail(request, std::nullopt), "Move to Interview");
    EXPECT_EQ(TodayPageRules::approvalDetail(request, QString("kim@example.com")),
              "Move to Interview, asked by kim@example.com");
}

// Adds page settings and a page to the shared fixture. Tests seed the organiser, refresh the
// model, then build the page. Later changes to the model or the settings need a settle() before
// the page is checked.
class TodayViewTest : public HomeViewTest {
protected:
    // One note on Acme's email holding `lines` open to-dos.
    void seedTasks(int lines) {
        // Each line is an unchecked Markdown task, numbered from 0. A second call adds another
        // note instead of replacing the first, so 2 lines and then 3 make five to-dos.
        QString text;
        for (int i = 0; i < lines; ++i) text += QStringLiteral("- [ ] Task %1\n").arg(i);
        organizer.addNote(MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("a1")), text);
        // The page reads the model, so the new note has to be loaded into it before it can show up
        // as rows.
        run(model->refresh());
    }
    TodayView& page(TodayView::Approvals approvals = {}) {
        // A second call replaces the view, and widget pointers taken from the earlier one are dead
        // afterwards.
        today = std::make_unique<TodayView>(*model, trackers, settings, clock, std::move(approvals));
        today->setMotionDuration(0);  // snapshots look at still pixels
        today->resize(700, 900);
        today->show();
        settle();
        return *today;
    }
    // Keys come back in page order, which lets tests index them as first and second to-do.
    QStringList taskKeys() const { return today->rowKeys().filter(QRegularExpression("^task:")); }
    // Gives null when no button has that object name. Tests use this both to prove a control is
    // gone and to fetch the current one after a rebuild.
    QAbstractButton* button(const QString& name) const { return today->findChild<QAbstractButton*>(name); }
    bool pressReturn() {
        // A key event starts out accepted, so the page has to ignore it explicitly for this helper
        // to report false. Both the handler's result and the flag are checked.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        return QApplication::sendEvent(today->list(), &press) && press.isAccepted();
    }

    // Declared before the page, so it is destroyed after it and the page never outlives its
    // settings.
    HomeViewSettings settings{scene};
    std::unique_ptr<TodayView> today;
};

TEST_F(TodayViewTest, AnEmptyDayShowsTheHeaderAlone) {
    page();
    ASSERT_NE(today->header(), nullptr);
    EXPECT_EQ(today->header()->subtitle(), "Nothing needs you today.");
    // Case is ignored because the label may show its text in capitals.
    EXPECT_TRUE(today->header()->eyebrowLabel()->text().endsWith(" · Today", Qt::CaseInsensitive));
    EXPECT_TRUE(today->rowKeys().isEmpty());
    EXPECT_EQ(today->findChild<QWidget*>("todaySection-todos"), nullptr) << "an empty section shows no title";
}

TEST_F(TodayViewTest, ToDosFollowTheLimitShowMoreAndCollapse) {
    seedTasks(7);
    page();
    EXPECT_EQ(today->header()->subtitle(), "7 to-dos");
    EXPECT_EQ(taskKeys().size(), 5);
    // The mail that carries the note brings one row of its own, however many to-dos the note
    // holds.
    EXPECT_EQ(today->rowKeys().filter(QRegularExpression("^email:Recently Noted\\|")).size(), 1);
    EXPECT_EQ(today->findChild<QWidget*>("todaySection-reminders"), nullptr) << "nothing due: no section";
    ASSERT_NE(button("todayMore-todos"), nullptr);
    // Seven to-dos less the five visible ones.
    EXPECT_EQ(button("todayMore-todos")->text(), "Show 2 More");

    button("todayMore-todos")->click();
    settle();
    EXPECT_EQ(taskKeys().size(), 7);
    // The button is looked up again after each settle, so the checks hold even if the rebuild
    // replaced it.
    EXPECT_EQ(button("todayMore-todos")->text(), "Show Less");
    button("todayMore-todos")->click();
    settle();
    EXPECT_EQ(taskKeys().size(), 5);

    // Customize Today's limit shows at once; 0 is no limit.
    settings.setTodayItemsPerSection(0);
    settle();
    EXPECT_EQ(taskKeys().size(), 7);
    // The second click had already left the shown-in-full state. Had it still been on, the button
    // would read "Show Less" even without a limit.
    EXPECT_EQ(button("todayMore-todos"), nullptr);

    button("todaySection-todos")->click();  // collapse
    settle();
    // The collapsed state is kept in the settings as the section's name, not in the widget.
    EXPECT_EQ(settings.todayCollapsedText(), "todos");
    EXPECT_TRUE(taskKeys().isEmpty());
    EXPECT_NE(button("todaySection-todos"), nullptr) << "the title stays to expand it again";
    EXPECT_EQ(today->header()->subtitle(), "7 to-dos") << "collapse does not change the count";

    // Hiding the section in Customize Today removes it and its count.
    settings.setTodaySections(TodaySection::decode("-todos"));
    settle();
    EXPECT_EQ(button("todaySection-todos"), nullptr);
    // No line at all, rather than "Nothing needs you today.", because the page still has a row.
    EXPECT_EQ(today->header()->subtitle(), std::nullopt) << "the recently noted email still shows";
}

TEST_F(TodayViewTest, ReturnActsOnTheSelectedRowOnly) {
    seedTasks(2);
    page();
    EXPECT_FALSE(pressReturn()) << "no selection: the key goes on";

    const QStringList keys = taskKeys();
    ASSERT_EQ(keys.size(), 2);
    // Row keys hold the sender's id in upper case without braces, while QUuid writes lower case
    // with braces by default.
    const QString acmeID = acme.toString(QUuid::WithoutBraces).toUpper();
    // A task key joins the sender's id, the line's text and a number with bars.
    EXPECT_EQ(keys[0], "task:" + acmeID + "|Task 0|0");
    // Arrow keys move through the rows; Return acts on the selected one.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(today->rowWidget(keys[0]), &down);
    EXPECT_EQ(today->selectedKey(), keys[0]) << "nothing was selected: the first row";
    QApplication::sendEvent(today->rowWidget(keys[0]), &down);
    EXPECT_EQ(today->selectedKey(), keys[1]);
    // Down on the last to-do does not stop at the section's end, so the selection runs through the
    // page as one list.
    QApplication::sendEvent(today->rowWidget(keys[1]), &down);
    EXPECT_TRUE(today->selectedKey()->startsWith("email:Recently Noted|")) << "into the next section";
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(today->rowWidget(*today->selectedKey()), &up);
    EXPECT_EQ(today->selectedKey(), keys[1]);
    EXPECT_TRUE(opened.isEmpty()) << "selecting acts on nothing";
    EXPECT_TRUE(pressReturn());
    ASSERT_EQ(opened.size(), 1);
    // "a1" is the message the seeded note hangs on, so Return on a to-do opens the mail behind it.
    EXPECT_TRUE(opened[0].contains("a1"));
}

// Email sections are the shared email list: its title, the page's limit in its footer,
// its collapse writing the page's setting, and its panel opened by Return on the page's
// selection. A reload keeps the list, so an open panel stays.
TEST_F(TodayViewTest, EmailSectionsAreTheSharedListWithLimitCollapseAndPanel) {
    // Files p0 to p6, seven mails, two more than the default limit of five.
    for (int i = 0; i < 7; ++i) file(QStringLiteral("p%1").arg(i), "Pinco");
    // The first letter of the message id picks out the mails filed just above and leaves the
    // fixture's own, such as a1, unpinned.
    for (const ThreadItem& item : organizer.allEmails(100))
        if (item.identity.messageID()->startsWith('p')) followUps.pinned.push_back(item);
    settings.setTodaySections(TodaySection::decode("pinned"));
    run(model->refresh());
    page();
    auto* list = today->findChild<HomeEmailList*>("todayEmails-pinned");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->titleLabel()->text(), "PINNED");
    EXPECT_EQ(list->items().size(), 5u);
    // The list is embedded in the page as a child widget, not opened as a window of its own.
    EXPECT_FALSE(list->isWindow());
    auto* more = qobject_cast<QAbstractButton*>(list->footer());
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Show 2 More");
    more->click();
    settle();
    // Compares pointers: the same list object must survive the change of limit, and the checks
    // below go on using it.
    EXPECT_EQ(today->findChild<HomeEmailList*>("todayEmails-pinned"), list) << "the list lives on";
    EXPECT_EQ(list->items().size(), 7u);
    EXPECT_EQ(qobject_cast<QAbstractButton*>(list->footer())->text(), "Show Less");
    EXPECT_GE(list->height(), list->contentHeight()) << "as tall as its rows: the page scrolls";

    const QStringList keys = today->rowKeys();
    ASSERT_EQ(keys.size(), 7);
    EXPECT_TRUE(keys[0].startsWith("email:Pinned|"));
    ASSERT_TRUE(today->select(keys[0]));
    ASSERT_TRUE(list->selectedPick());
    // The page's key is the list's own key with "email:" in front, so the two selections can be
    // compared directly.
    EXPECT_EQ("email:" + *list->selectedPick()->emailKey(), keys[0]);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(today->rowWidget(keys[0]), &down);
    EXPECT_EQ(today->selectedKey(), keys[1]) << "the list moves its selection, the page follows";

    EXPECT_TRUE(pressReturn());
    // mid(6) cuts the six characters of "email:", leaving the list's own key, which is what
    // editing() holds.
    EXPECT_EQ(today->editing(), keys[1].mid(6));
    QFrame* panel = list->panelPopover();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Refreshing with the panel open shows that a reload updates the list in place. A rebuilt list
    // would give another panel or none.
    run(model->refresh());
    settle();
    EXPECT_EQ(list->panelPopover(), panel) << "a reload keeps the open panel";
    EXPECT_EQ(today->selectedKey(), keys[1]);

    ASSERT_NE(list->disclosureButton(), nullptr);
    list->disclosureButton()->click();
    settle();
    EXPECT_EQ(settings.todayCollapsedText(), "pinned");
    EXPECT_TRUE(today->rowKeys().isEmpty());
    EXPECT_EQ(list->panelPopover(), nullptr) << "collapsing closes the panel";
}

// The key is a row of eleven numbers taken from the summary and the inputs, and two equal keys
// mean there is nothing to animate. Slot 5 holds the two deadlines and slot 10 the last input, 5.
TEST(TodayPageRules, MotionKeyChangesWithItsElevenNumbersOnly) {
    TodaySummary summary;
    summary.pinned = {email("p")};
    summary.deadlines = {item(), item()};
    TodayPageRules::MotionInputs inputs{3, 1, 0, 0, "todos,-quiet", 5};
    const auto key = TodayPageRules::motionKey(summary, inputs);
    ASSERT_EQ(key.size(), 11u);
    EXPECT_EQ(key[0], 3);
    EXPECT_EQ(key[1], 1);
    EXPECT_EQ(key[5], 2);
    EXPECT_EQ(key[10], 5);
    EXPECT_EQ(TodayPageRules::motionKey(summary, inputs), key);
    auto other = inputs;
    // Only the minus sign differs, so hiding or showing a section is enough to change the key.
    other.sectionsText = "todos,quiet";
    EXPECT_NE(TodayPageRules::motionKey(summary, other), key) << "another section order";
    // Starts again from the original inputs, so the next difference comes from this one field
    // alone.
    other = inputs;
    other.showingAll = 1;
    EXPECT_NE(TodayPageRules::motionKey(summary, other), key);
}

// A change of what the page counts fades the rows in; a rebuild that changes none of the
// counts, and any change under reduce motion, does not. Nothing waits for the fade.
TEST_F(TodayViewTest, CountChangesAnimateUnlessMotionIsReduced) {
    seedTasks(2);
    page();
    EXPECT_EQ(TodayView::motionMilliseconds, 300);
    // Long enough that a slow machine still finds the fade running after the rebuild.
    today->setMotionDuration(60'000);
    // Same data, same key: a rebuild on its own must not start a fade, even with a long duration
    // set.
    today->rebuild();
    EXPECT_EQ(today->motion(), nullptr) << "nothing changed";
    // The page is already on screen, so the refresh inside reaches it as a change from two to
    // five.
    seedTasks(3);  // a second note: five to-dos
    settle();
    ASSERT_NE(today->motion(), nullptr);
    auto* fade = qobject_cast<QPropertyAnimation*>(today->motion());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 60'000);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutCubic) << "eases out without overshoot";
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);
    // Ends the minute-long fade by hand, so it cannot still be running when the reduced-motion
    // check looks for one.
    fade->stop();

    KitEnvironment::setReducesMotion(today.get(), true);
    // Cuts five to-dos to three rows, a visible change that still has to appear without a fade.
    settings.setTodayItemsPerSection(3);
    settle();
    EXPECT_EQ(today->motion(), nullptr);
}

TEST_F(TodayViewTest, ARunningTickTakesNoSecondOne) {
    seedTasks(2);
    int calls = 0;
    QPushButton gate;
    // Stands in for the real tick: it counts the call, then waits until the gate is clicked and
    // reports failure. The coroutine reads its captures from the stored closure, so tickTask must
    // not be replaced while a tick is waiting.
    model->tickTask = [&](SenderTask) -> QCoro::Task<bool> {
        ++calls;
        co_await qCoro(&gate, &QPushButton::clicked);
        co_return false;
    };
    page();
    const SenderTask first = model->openTasks().front();
    today->tick(first);
    today->tick(first);                        // the double-click
    // The menu's first command goes through the same guard as the direct ticks, so three attempts
    // on one line make a single call.
    today->taskCommands(first).front().run();  // then "Tick Off"
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(today->isTicking(first));
    // The guard is kept per task, so a waiting tick does not block its neighbour.
    today->tick(model->openTasks()[1]);
    settle();
    EXPECT_EQ(calls, 2) << "another line ticks on its own";

    // One click resumes both waiting ticks, and each returns false.
    gate.click();
    settle();
    EXPECT_FALSE(today->isTicking(first));
    today->tick(first);  // the first failed: a new try is allowed
    settle();
    EXPECT_EQ(calls, 3);
    // Lets the third tick finish while the gate and the counter, both locals of this test, still
    // exist.
    gate.click();
    settle();
}

// A reload that lands between the press on a tick and its release keeps the row, so the
// click is not lost; the rows follow the reload once the button is up.
TEST_F(TodayViewTest, AReloadWaitsWhileAButtonIsHeldOverThePage) {
    seedTasks(1);
    page();
    // A QPointer turns null when its button is destroyed, which is how the test notices a row
    // rebuilt too early.
    QPointer<QAbstractButton> tick;
    for (auto* button : today->findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Tick Off") tick = button;
    ASSERT_TRUE(tick);
    // Mouse events go to the window rather than straight to the button, so Qt dispatches them and
    // tracks the held button as it would for real input.
    QWindow* window = today->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = tick->mapTo(today->window(), tick->rect().center());
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    settle();

    // The note goes on another sender's mail, so a second to-do is waiting to appear as soon as
    // the page follows the reload.
    organizer.addNote(MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("b1")),
                      QStringLiteral("- [ ] Call Birch\n"));
    run(model->refresh());
    settle();
    EXPECT_TRUE(tick) << "the pressed row stays until the release";
    EXPECT_EQ(taskKeys().size(), 1);

    // Released off the button (no tick), still over the page.
    const QPoint off = today->header()->mapTo(today->window(), today->header()->rect().center());
    // Moving off before the release keeps Qt from counting it as a click, so any change in the
    // rows comes from the reload and not from a tick.
    QTest::mouseMove(window, off);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, off);
    // The rows may follow a little after the release. This polls up to 100 times with 10 ms waits,
    // about a second plus settling, and stops as soon as the count changes.
    for (int i = 0; i < 100 && taskKeys().size() == 1; ++i) {
        QTest::qWait(10);
        settle();
    }
    EXPECT_GT(taskKeys().size(), 1) << "the reload shows after the release";
}

TEST_F(TodayViewTest, TaskMenuDisablesOpenWithoutMessageID) {
    SenderTask task{acme, std::nullopt, "Call", std::nullopt, 0};
    page();
    // The task is built by hand and is not in the model, so the commands have to come from the
    // argument alone.
    const MenuCommands commands = today->taskCommands(task);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].title, "Tick Off");
    EXPECT_EQ(commands[1].title, "Open in Mail Stand-in");
    // The command stays in the menu but disabled, so the menu keeps the same two entries for every
    // task.
    EXPECT_FALSE(commands[1].enabled);
}

TEST_F(TodayViewTest, ApprovalsShowWhileWaitingAndOpenTheItemInItsTracker) {
    ApprovalRequest request;
    request.item = QUuid::createUuid();
    request.tracker = custom.id;
    request.company = "Acme";
    request.role = "Intern";
    request.stageName = "Offer";
    request.requestedBy = "m1";
    // The callback below captures this vector by reference, so a later change to it is what the
    // page sees on its next rebuild.
    std::vector<ApprovalRequest> waiting;
    page({[&] { return waiting; },
          [](const std::optional<QString>&) { return QString("kim@example.com"); },
          {}});
    EXPECT_FALSE(today->rowTexts().join("\n").contains("WAITING FOR YOUR APPROVAL"));
    EXPECT_EQ(today->header()->subtitle(), "Nothing needs you today.");

    waiting = {request, request};
    // A plain vector signals nothing, so the page has to be told to ask again.
    today->rebuild();
    const QStringList keys = today->rowKeys();
    ASSERT_EQ(keys.size(), 2);  // the same request twice: two rows
    EXPECT_TRUE(today->rowTexts().join("\n").contains("Move to Offer, asked by kim@example.com"));
    EXPECT_EQ(today->header()->subtitle(), std::nullopt) << "nothing counted, but an approval waits";

    // Starts from the other tracker, so ending on the custom one proves that activating the row
    // switched it.
    trackers.setTrackerID(builtIn.id);
    today->activate(keys[0]);
    settle();
    EXPECT_EQ(model->section(), HomeModel::Section::tracker);
    EXPECT_EQ(trackers.trackerID(), custom.id);
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

TEST_F(TodayViewTest, SnapshotsOfTheDay) {
    // The font is fixed before the first page is built, so every picture uses the same one.
    ViewSnapshot::pinFont();
    page();
    ViewSnapshot::save(*today, "today-empty", QSize(640, 360));

    // Friday 2025-06-20, with two approvals waiting and seven to-dos.
    clock.setNow(Clock::WallTime(std::chrono::seconds(1'750'420'800)));
    // The Friday part depends on the model's zone as well as the clock. The time set above is noon
    // UTC, and the test stops here if that is not a Friday in this zone.
    ASSERT_TRUE(TodayPageRules::isFriday(clock.now(), model->zone));
    seedTasks(7);
    ApprovalRequest request;
    request.item = QUuid::createUuid();
    request.tracker = builtIn.id;
    request.company = "Acme";
    request.role = "Intern";
    request.stageName = "Offer";
    std::vector<ApprovalRequest> waiting{request, request};
    page({[&] { return waiting; },
          [](const std::optional<QString>&) { return QString("kim@example.com"); },
          {}});
    EXPECT_NE(today->findChild<QWidget*>("todayFriday"), nullptr);
    ViewSnapshot::save(*today, "today-friday-full", QSize(640, 900));

    auto* tick = today->findChild<TickButton*>("todayTick");
    ASSERT_NE(tick, nullptr);
    // Taken before the hover as the picture to compare with.
    const QImage plain = tick->grab().toImage();
    // A synthetic enter event sets the hover state without moving the real pointer.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(tick, &enter);
    EXPECT_TRUE(tick->hovering());
    EXPECT_EQ(tick->symbol(), "checkmark.circle");
    EXPECT_NE(tick->grab().toImage(), plain) << "the hovered tick draws its check and fill";
    ViewSnapshot::save(*today, "today-hovered-tick", QSize(640, 900));
    QEvent leave(QEvent::Leave);
    // Leaving must restore the plain circle, or the next picture would still show the hovered
    // tick.
    QApplication::sendEvent(tick, &leave);
    EXPECT_EQ(tick->symbol(), "circle");

    // Collapses one section only, so the picture shows a closed title next to sections that are
    // still open.
    settings.setTodayCollapsed(TodaySection{C::recentlyNoted}, true);
    settle();
    ViewSnapshot::save(*today, "today-collapsed", QSize(640, 900));
}

}  // namespace
}  // namespace vantel::test
