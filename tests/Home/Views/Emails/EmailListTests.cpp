// The painted email list: row shapes per setting, row keys and the editing key, the quick
// actions and their shortcuts, hover, and the row commands.
#include "EmailListFixture.h"

#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Emails/EmailTagChips.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListDelegate.h"
#include "Home/Views/Emails/HomeEmailListModel.h"

#include "Notes/Extras/TemplatesModel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel::test {
namespace {

TagRecord tag(const char* name, std::optional<QString> color = {}) {
    TagRecord record;
    record.id = QUuid::createUuid();
    record.name = QString::fromLatin1(name);
    record.color = std::move(color);
    return record;
}

// Each case names the optional parts that a row must have and its padding: 4 in a section, 8 in a
// stack, 2 when compact in either. The height is then checked against the lowest part that was
// really laid out.
TEST(EmailRowShape, LinesAndPaddingsFollowTheSettings) {
    const EmailRowFonts fonts = EmailRowFonts::standard();
    ThreadItem plain;
    plain.notePreview = QStringLiteral("Call back Friday");
    ThreadItem dueOnly = plain;
    dueOnly.dueOn = QStringLiteral("2026-03-05");
    ThreadItem waiting = plain;
    waiting.status = TrackerStatus::waiting;
    const std::vector<TagRecord> two{tag("Work"), tag("Urgent")};
    struct Case {
        const char* name;
        ThreadItem item;
        std::vector<TagRecord> tags;
        EmailRowOptions options;
        EmailListMode mode;
        bool preview, strip;
        size_t chips;
        int top;
    };
    const EmailRowOptions standard;
    // The outcomes below show the positions of the flags: the second turns tags on, the third
    // badges, the fourth compact rows. This set keeps the first three on, so the missing preview
    // comes from compactness alone.
    const EmailRowOptions compact{true, true, true, true};
    const EmailRowOptions noTags{true, false, true, false};
    const EmailRowOptions noBadges{true, true, false, false};
    const std::vector<Case> cases{
        {"subject and preview only", plain, {}, standard, EmailListMode::section, true, false, 0, 4},
        {"a due day alone: no third line", dueOnly, {}, standard, EmailListMode::section, true, false, 0, 4},
        {"compact hides the preview", waiting, two, compact, EmailListMode::section, false, true, 2, 2},
        {"tags off, badges shown", waiting, two, noTags, EmailListMode::stack, true, true, 0, 8},
        {"tags off and no badge: two lines", plain, two, noTags, EmailListMode::stack, true, false, 0, 8},
        {"badges off, two chips", waiting, two, noBadges, EmailListMode::section, true, false, 2, 4},
        {"compact stack", plain, {}, compact, EmailListMode::stack, false, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = EmailRowContent::of(c.item, c.tags, c.options, QTimeZone("UTC"));
        EXPECT_EQ(content.subject, "No Subject");
        const auto frame = EmailRowFrame::layout(content, c.mode, c.options.compact, 600, fonts);
        EXPECT_EQ(frame.preview.has_value(), c.preview);
        EXPECT_EQ(frame.strip.has_value(), c.strip);
        EXPECT_EQ(frame.chips.size(), c.chips);
        EXPECT_EQ(frame.subject.top(), c.top);
        EXPECT_EQ(frame.subject.left(), c.mode == EmailListMode::stack ? 12 : EmailRowFrame::sectionSide);
        // QRect::bottom() is the last row of pixels inside, top + height - 1, hence the + 1 in the
        // height check. A lone subject at top 2 and 16 high has bottom 17, and the frame is 17 + 1
        // + 2 = 20 high.
        int bottom = frame.subject.bottom();
        if (frame.preview) bottom = frame.preview->bottom();
        if (frame.strip) bottom = std::max(bottom, frame.strip->bottom());
        for (const QRect& chip : frame.chips) bottom = std::max(bottom, chip.bottom());
        EXPECT_EQ(frame.height, bottom + 1 + c.top) << "the same padding below as above";
    }
}

TEST(EmailRowShape, ChipsWrapOntoFurtherLinesWhenNarrow) {
    const EmailRowFonts fonts = EmailRowFonts::standard();
    ThreadItem item;
    // The open status gives the row the badge strip whose top is read below.
    item.status = TrackerStatus::open;
    const auto content = EmailRowContent::of(item, {tag("Applications"), tag("Interviews"), tag("Offers")},
                                             {}, QTimeZone("UTC"));
    const auto wide = EmailRowFrame::layout(content, EmailListMode::section, false, 900, fonts);
    const auto narrow = EmailRowFrame::layout(content, EmailListMode::section, false, 120, fonts);
    // At 900 wide the chips share one line; at 120 the last one has to stand below the strip,
    // which makes the row taller.
    EXPECT_EQ(wide.chips.back().top(), wide.chips.front().top());
    EXPECT_GT(narrow.chips.back().top(), narrow.strip->top());
    EXPECT_GT(narrow.height, wide.height);
    EXPECT_EQ(narrow.chips.front().left(), EmailRowFrame::sectionSide) << "a new line starts at the side";
}

TEST(EmailRowShape, KeptWidthsGiveEveryRowTheShapeItsOwnTextsGive) {
    // One set of fonts measures a long list, as a list's painter does: more texts than it keeps.
    const EmailRowFonts fonts = EmailRowFonts::standard();
    const std::vector<TagRecord> tags{tag("Hot"), tag("Applications and interviews"), tag("W")};
    // openTasks differs on each pass, so the badge texts keep changing, while the same three tags
    // return again and again. Both new measurements and repeated ones are met.
    for (int row = 0; row < 4500; ++row) {
        ThreadItem item;
        item.status = row % 2 ? TrackerStatus::waiting : TrackerStatus::open;
        item.openTasks = row;
        item.pinned = row % 3 == 0;
        const std::vector<TagRecord> on{tags[size_t(row % 3)], tags[size_t((row + 1) % 3)]};
        const auto content = EmailRowContent::of(item, on, {}, QTimeZone("UTC"));
        const auto frame = EmailRowFrame::layout(content, EmailListMode::section, false, 220, fonts);
        ASSERT_TRUE(frame.strip.has_value());
        // Compares with a size measured directly from the row's own badges, so a width kept for
        // another text would show up here.
        ASSERT_EQ(frame.strip->size(), EmailFollowUpBadgeStrip::size(content.badges, fonts.caption)) << row;
        ASSERT_EQ(frame.chips.size(), on.size());
        for (size_t chip = 0; chip < on.size(); ++chip)
            ASSERT_EQ(frame.chips[chip].size(), EmailTagChips::chipSize(on[chip], fonts.caption)) << row;
        // Nine rows, 0 to 4000, are also laid out with a second set of fonts, so the result must
        // not depend on what was measured before.
        if (row % 500 == 0) {
            const auto alone =
                EmailRowFrame::layout(content, EmailListMode::section, false, 220, EmailRowFonts::standard());
            EXPECT_EQ(frame.height, alone.height) << row;
            EXPECT_EQ(frame.chips.back(), alone.chips.back()) << row;
        }
    }
}

// a and b are copies taken from the organizer after filing. b is marked done and pinned in its
// copy only; the lists work on what setItems() gets, so the organizer is not told.
class ListTest : public EmailListTest {
protected:
    ListTest() {
        file("a@x", "Acme");
        file("b@x", "Acme");
        a = email("a@x");
        b = email("b@x");
        b.status = TrackerStatus::done;
        b.pinned = true;
    }
    // a is row 0 and b is row 1 in each list made here. Events are processed before the return, so
    // callers start with a list that has been shown.
    std::unique_ptr<HomeEmailList> make(std::optional<QString> title, EditingKey* shared, bool quick = true,
                                        EmailListMode mode = EmailListMode::section) {
        HomeEmailList::Options options;
        options.title = std::move(title);
        options.sharedEditing = shared;
        options.quickActions = quick;
        options.mode = mode;
        auto list = std::make_unique<HomeEmailList>(services, options);
        list->resize(500, 300);
        list->setItems({a, b});
        list->show();
        processEvents();
        return list;
    }
    // Writes an action as its title, with the shortcut after a space when it has one: Done Ctrl+D.
    static QStringList titles(const std::vector<HomeEmailList::QuickAction>& actions) {
        QStringList out;
        for (const auto& action : actions)
            out << action.title + (action.shortcut.isEmpty() ? QString() : " " + action.shortcut.toString());
        return out;
    }
    ThreadItem a, b;
};

TEST_F(ListTest, RowKeysAndTheSharedEditingKeyOpenOnePanel) {
    // Declared before the lists, so it is destroyed after them; two of them are given a pointer to
    // it.
    EditingKey key;
    auto reminders = make(QStringLiteral("Reminders"), &key);
    auto pinned = make(QStringLiteral("Pinned"), &key);
    auto untitled = make(std::nullopt, nullptr);
    // A row key is the title, a bar and the id in capitals. The same email is in each list, and
    // the title is what keeps the keys apart, so only one list opens a panel for a shared key.
    const QString upper = a.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(reminders->rowKey(0), "Reminders|" + upper);
    EXPECT_EQ(pinned->rowKey(0), "Pinned|" + upper);
    EXPECT_EQ(untitled->rowKey(0), "|" + upper);
    EXPECT_FALSE(untitled->titleLabel()->isVisibleTo(untitled.get()));

    // processEvents() follows each change of the key before the popovers are looked at, so that
    // any opening or closing that waits in the event queue is done.
    key.set(pinned->rowKey(0));
    processEvents();
    EXPECT_EQ(reminders->panelPopover(), nullptr);
    ASSERT_NE(pinned->panelPopover(), nullptr);
    EXPECT_EQ(pinned->panel()->itemID(), a.id);

    // B's key is stored while A's panel is still closing: B's key stays.
    key.set(reminders->rowKey(1));
    processEvents();
    EXPECT_EQ(pinned->panelPopover(), nullptr);
    ASSERT_NE(reminders->panelPopover(), nullptr);
    EXPECT_EQ(key.value(), reminders->rowKey(1));
    // A late report for the old panel names the old key, and the newer key has to survive it.
    key.closed(pinned->rowKey(0));
    EXPECT_EQ(key.value(), reminders->rowKey(1));
    reminders->panelPopover()->close();
    processEvents();
    EXPECT_EQ(key.value(), std::nullopt);

    // A key whose row went opens nothing.
    key.set(reminders->rowKey(0));
    reminders->setItems({b});
    processEvents();
    EXPECT_EQ(reminders->panelPopover(), nullptr);
}

TEST_F(ListTest, DoubleClickAndReturnStoreTheRowKey) {
    EditingKey key;
    auto list = make(QStringLiteral("Waiting"), &key);
    // Item views take mouse events on the viewport, and visualRect() is in viewport coordinates;
    // keys go to the list itself.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->rows().index(1)).center());
    processEvents();
    EXPECT_EQ(key.value(), list->rowKey(1));
    list->panelPopover()->close();
    processEvents();
    EXPECT_EQ(key.value(), std::nullopt);

    list->setFocus();
    // clear() resets the current index as well as the selection, so Return has no row to fall back
    // on.
    list->selectionModel()->clear();
    QTest::keyClick(list.get(), Qt::Key_Return);
    EXPECT_EQ(key.value(), std::nullopt) << "Return with nothing selected opens nothing";
    list->setCurrentIndex(list->rows().index(0));
    EXPECT_EQ(list->selectedPick(), TodayPick::email(list->rowKey(0)));
    QTest::keyClick(list.get(), Qt::Key_Return);
    EXPECT_EQ(key.value(), list->rowKey(0));

    // A stack has no selection: Return opens nothing, double-click still does.
    EditingKey stacked;
    auto stack = make(QStringLiteral("Today"), &stacked, true, EmailListMode::stack);
    EXPECT_EQ(stack->selectionMode(), QAbstractItemView::NoSelection);
    // make() asked for a height of 300, but a stack keeps the height of its content.
    EXPECT_EQ(stack->height(), stack->contentHeight());
    QTest::mouseDClick(stack->viewport(), Qt::LeftButton, {},
                       stack->visualRect(stack->rows().index(0)).center());
    EXPECT_EQ(stacked.value(), stack->rowKey(0));
}

TEST_F(ListTest, QuickActionsPerStatusWithShortcutsOnlyOnTheSelectedRowOfTheFocusedList) {
    auto list = make(QStringLiteral("Waiting"), nullptr);
    // The second argument says whether the actions carry shortcuts. b is done already and gets no
    // Done action.
    EXPECT_EQ(titles(list->quickActions(a, false)),
              (QStringList{"Open in Mail Stand-in", "Tomorrow", "Done"}));
    EXPECT_EQ(titles(list->quickActions(b, false)), (QStringList{"Open in Mail Stand-in", "Tomorrow"}))
        << "done";
    EXPECT_EQ(titles(list->quickActions(a, true)),
              (QStringList{"Open in Mail Stand-in", "Tomorrow Ctrl+T", "Done Ctrl+D"}));
    EXPECT_EQ(list->quickActions(a, false)[1].spoken, "Remind me tomorrow");
    EXPECT_EQ(list->quickActions(a, false)[1].help, "Remind me tomorrow morning");

    // Hovered: the bar stands over the row, without shortcuts.
    list->pointerEntered(a.id);
    ASSERT_EQ(list->quickActionRow(), 0);
    EXPECT_TRUE(list->quickActionBar()->isVisible());
    for (auto* button : list->quickActionBar()->findChildren<QToolButton*>())
        EXPECT_TRUE(button->shortcut().isEmpty());
    // Into row B, then A's late leave: B stays hovered.
    list->pointerEntered(b.id);
    // The leave names the row it belongs to and may end the hover of that row only, or the late
    // leave for A would drop B.
    list->pointerLeft(a.id);
    EXPECT_EQ(list->hovered(), b.id);
    list->pointerLeft(b.id);
    EXPECT_EQ(list->quickActionRow(), std::nullopt);
    EXPECT_FALSE(list->quickActionBar()->isVisible());

    // Ctrl+D on the selected row of the focused list, with the pointer over another row.
    list->activateWindow();
    list->setFocus();
    // Row 0 is selected while row 1 is hovered, so the recorded id tells which of the two the
    // shortcut followed.
    list->setCurrentIndex(list->rows().index(0));
    list->pointerEntered(b.id);
    QTest::keyClick(list.get(), Qt::Key_D, Qt::ControlModifier);
    settle();
    ASSERT_EQ(followUps.statuses.size(), 1u);
    EXPECT_EQ(followUps.statuses[0].email, a.id);
    EXPECT_EQ(followUps.statuses[0].status, TrackerStatus::done);
    QTest::keyClick(list.get(), Qt::Key_T, Qt::ControlModifier);
    settle();
    ASSERT_EQ(followUps.reminders.size(), 1u);
    EXPECT_EQ(followUps.reminders[0].second, a.id);

    // Without quick actions: no bar and no pointer tracking, even on the selected row.
    auto quiet = make(QStringLiteral("Search"), nullptr, false);
    quiet->setFocus();
    // The row is selected and entered in a list given the focus, so the missing bar comes down to
    // the quickActions option being off.
    quiet->setCurrentIndex(quiet->rows().index(0));
    quiet->pointerEntered(a.id);
    EXPECT_EQ(quiet->hovered(), std::nullopt);
    EXPECT_EQ(quiet->quickActionRow(), std::nullopt);
}

// Row 0 is neither done nor pinned and row 1 is both, which is why the menu offers Pin to Top and
// the spoken actions offer Unpin.
TEST_F(ListTest, MenusAndAccessibilityActionsFollowStatusPinAndLists) {
    auto list = make(QStringLiteral("Waiting"), nullptr);
    const QStringList plain = menuTitles(list->rowCommands(0));
    EXPECT_EQ(plain.first(), QString::fromUtf8("Edit\u2026"));
    EXPECT_TRUE(plain.contains(QString::fromUtf8("Status \u25B8 Open")));
    EXPECT_TRUE(plain.contains(QString::fromUtf8("Due \u25B8 Today")));
    EXPECT_TRUE(plain.contains("Pin to Top"));
    EXPECT_FALSE(plain.contains(QStringLiteral("Add to List"))) << "no lists, no views, not advanced";
    // contains() on a string list compares whole entries; joining them first also finds the words
    // inside a submenu entry.
    EXPECT_FALSE(plain.join("/").contains("Copy Follow-up"));
    // The separator counts as an entry, written as a dash, so the last three entries are two
    // commands with it between them.
    EXPECT_EQ(plain.mid(plain.size() - 3),
              (QStringList{QString::fromUtf8("Show Sender\u2026"), QString::fromUtf8("\u2014"),
                           "Open in Mail Stand-in"}));

    QStringList spoken;
    for (const auto& action : list->rowAccessibilityActions(1)) spoken << action.name;
    EXPECT_EQ(spoken, (QStringList{"Open in Mail Stand-in", "Edit", "Remind Me Tomorrow", "Mark as Done",
                                   "Unpin", "Show sender"}));
    // Unlike the quick actions, the spoken ones keep Mark as Done on a row that is done, and
    // running it sends the status once more.
    for (const auto& action : list->rowAccessibilityActions(1))
        if (action.name == "Mark as Done") action.run();
    settle();
    ASSERT_EQ(followUps.statuses.size(), 1u) << "done again, whatever the status";
    EXPECT_EQ(followUps.statuses[0].status, TrackerStatus::done);

    scene.set(HomeViewSettings::advancedOrganisingKey, true);
    EXPECT_TRUE(menuTitles(list->rowCommands(0)).contains("Add to List"));
}

// Runs each job at once on the calling thread, against the organizer it was built with. It holds
// only a reference, so the organizer has to outlive it.
template <typename Services>
class DirectCaller final : public ServiceCaller<Services> {
public:
    explicit DirectCaller(InMemoryOrganizer& store) : store_(store) {}
    void post(typename ServiceCaller<Services>::Job job) override { job(store_); }

private:
    InMemoryOrganizer& store_;
};

TEST_F(ListTest, CopyFollowUpOffersTheSnippetsOfAWaitingEmailOnly) {
    auto snippets = TemplatesModel::snippets(std::make_shared<DirectCaller<SnippetServing&>>(organizer));
    services.snippets = snippets.get();
    organizer.createSnippet(QStringLiteral("Nudge"), QStringLiteral("Hello,\nany news?\n"));
    organizer.createSnippet(QStringLiteral("Thanks"), QStringLiteral("Thank you."));
    // The snippets model is refreshed after the organizer changes and before a menu is read; it is
    // the model, not the organizer, that the list is given for its snippets.
    run(snippets->refresh());
    // Both copies have a's id and differ only in status, so the menu must be built from the row's
    // own item.
    ThreadItem waiting = a, open = a;
    waiting.status = TrackerStatus::waiting;
    open.status = TrackerStatus::open;
    HomeEmailList::Options options;
    options.title = QStringLiteral("Waiting");
    HomeEmailList list(services, options);
    list.setItems({waiting, open, b});
    // Builds the row's menu anew on each call, so the same lambda shows the change after the
    // snippets are deleted.
    const auto copies = [&](int row) {
        QStringList out;
        for (const QString& title : menuTitles(list.rowCommands(row)))
            if (title.startsWith("Copy Follow-up")) out << title;
        return out;
    };
    const QString arrow = QString::fromUtf8(" \u25B8 ");
    EXPECT_EQ(copies(0), (QStringList{"Copy Follow-up", "Copy Follow-up" + arrow + "Nudge",
                                      "Copy Follow-up" + arrow + "Thanks"}));
    EXPECT_TRUE(copies(1).isEmpty()) << "open";
    EXPECT_TRUE(copies(2).isEmpty()) << "done";
    // A known text goes in first, so the later check cannot pass on something left on the
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_TRUE(runMenuCommand(list.rowCommands(0), "Nudge"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hello,\nany news?\n");

    // Without snippets there is no submenu for a waiting email either.
    organizer.deleteSnippet(organizer.snippets().front().id);
    organizer.deleteSnippet(organizer.snippets().front().id);
    run(snippets->refresh());
    EXPECT_TRUE(copies(0).isEmpty());
}

TEST_F(ListTest, AssistiveTechnologiesReachTheSelectedRowsActionsAndItsPanel) {
    QWidget page;
    HomeEmailList::Options options;
    options.title = QStringLiteral("Waiting");
    auto* list = new HomeEmailList(services, options, &page);
    list->resize(500, 300);
    list->setItems({a, b});
    page.show();
    list->setCurrentIndex(list->rows().index(1));
    processEvents();
    ASSERT_NE(list->rowAccess(), nullptr);
    EXPECT_TRUE(list->rowAccess()->isVisible());
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list->rowAccess());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Email actions");
    const QStringList names = access->actionInterface()->actionNames();
    // Only presence is checked, so the button may offer further actions of its own.
    for (const char* name :
         {"Open in Mail Stand-in", "Edit", "Remind Me Tomorrow", "Mark as Done", "Unpin", "Show sender"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    // The count is compared with its value before opening, so the test doesn't rely on how many
    // children there are at rest.
    const int children = access->childCount();
    list->editing().set(list->rowKey(1));
    processEvents();
    ASSERT_NE(list->panelPopover(), nullptr);
    EXPECT_EQ(access->childCount(), children + 1) << "the open panel is the button's child";
    list->panelPopover()->close();
    processEvents();
    EXPECT_EQ(access->childCount(), children);
}

// Each step is read as a difference from first: 1 after one email changed, then 1 + 2 = 3 once the
// new width has had both rows measured again.
TEST_F(ListTest, AReloadMeasuresOnlyTheEmailsThatChanged) {
    auto list = make(QStringLiteral("Waiting"), nullptr);
    processEvents();
    HomeEmailListDelegate& painter = list->rowPainter();
    const quint64 first = painter.measured();
    EXPECT_GE(first, 2u);
    ThreadItem tagged = a;
    tagged.openTasks = 2;
    list->setItems({tagged, b});
    processEvents();
    EXPECT_EQ(painter.measured() - first, 1u) << "only the changed email";
    EXPECT_EQ(painter.content(0).badges.back().text, "2 to do");
    list->resize(300, 300);
    processEvents();
    EXPECT_EQ(painter.measured() - first, 3u) << "a new width measures every row once";
}

TEST_F(ListTest, RowSettingsChangeEveryListAtOnce) {
    auto one = make(QStringLiteral("Waiting"), nullptr);
    auto two = make(QStringLiteral("Pinned"), nullptr);
    EXPECT_FALSE(one->rowPainter().options().compact);
    // No list is told directly; both have to pick the change up from the settings object in
    // services.
    settings.setRowsCompact(true);
    settings.setRowShowsTags(false);
    processEvents();
    for (HomeEmailList* list : {one.get(), two.get()}) {
        EXPECT_TRUE(list->rowPainter().options().compact);
        EXPECT_FALSE(list->rowPainter().options().showsTags);
    }
}

TEST_F(ListTest, AnEmptyListDrawsNothing) {
    auto list = make(QStringLiteral("Waiting"), nullptr);
    auto* footer = new QLabel(QStringLiteral("Show More"));
    list->setFooter(footer);
    list->setItems({});
    EXPECT_FALSE(list->isVisible());
    // isVisibleTo() tells whether the footer would show if the list did. isVisible() would be
    // false for any child of a hidden list and prove nothing.
    EXPECT_FALSE(footer->isVisibleTo(list.get())) << "no footer without rows";
}

// A list filled before its host takes it must not open as a window of its own: the
// application would close the popover open at that moment.
TEST_F(ListTest, AListFilledBeforeItsHostTakesItNeverOpensAsAWindow) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    host.show();
    // Declared after host, its parent, so it is destroyed first; the other way round host would
    // delete an object on the stack.
    QFrame popover(&host, Qt::Popup);
    popover.resize(100, 100);
    popover.show();
    processEvents();
    ASSERT_TRUE(popover.isVisible());
    // Made without a parent: shown now, it would be a window.
    auto* list = new HomeEmailList(services, {});
    list->setItems({a, b});
    processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(popover.isVisible()) << "the open popover stays";
    // The layout gives the list host as its parent, and host deletes it from then on.
    layout->addWidget(list);
    processEvents();
    EXPECT_TRUE(list->isVisible()) << "the host's layout shows it";
    EXPECT_FALSE(list->isWindow());
    list->setItems({});
    EXPECT_FALSE(list->isVisible()) << "no rows: hidden";
}

TEST_F(ListTest, ACollapsedSectionShowsItsTitleOnly) {
    HomeEmailList::Options options;
    options.title = QStringLiteral("Reminders");
    options.collapsible = true;
    HomeEmailList list(services, options);
    list.resize(500, 300);
    list.setItems({a, b});
    auto* footer = new QLabel(QStringLiteral("Show More"));
    list.setFooter(footer);
    list.show();
    processEvents();
    ASSERT_NE(list.disclosureButton(), nullptr);
    EXPECT_EQ(list.disclosureButton()->accessibleName(), "Hide Reminders");
    EXPECT_TRUE(footer->isVisible());
    // Collects what the list reports by signal. The click adds one false; setExpanded(true) at the
    // end must add nothing, so the size stays 1.
    std::vector<bool> told;
    QObject::connect(&list, &HomeEmailList::expandedChanged, [&](bool on) { told.push_back(on); });
    list.disclosureButton()->click();
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE(list.isExpanded());
    EXPECT_TRUE(list.isRowHidden(0) && list.isRowHidden(1));
    EXPECT_FALSE(footer->isVisible()) << "the footer goes with the rows";
    EXPECT_EQ(list.disclosureButton()->accessibleName(), "Show Reminders");
    // Entering a row that is collapsed away must not bring up the bar.
    list.pointerEntered(a.id);
    EXPECT_EQ(list.quickActionRow(), std::nullopt);
    list.setItems({a});
    EXPECT_TRUE(list.isRowHidden(0)) << "new rows stay collapsed";
    list.setExpanded(true);
    EXPECT_FALSE(list.isRowHidden(0));
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(told.size(), 1u) << "the host's own change is not told back";
}

}  // namespace
}  // namespace vantel::test
