// The stage menu, checklist and field sections over the tracker model and its store.
#include "PageFixture.h"

#include "Home/Views/Tracker/ChecklistSection.h"
#include "Home/Views/Tracker/FieldDrafts.h"
#include "Home/Views/Tracker/FieldsSection.h"
#include "Home/Views/Tracker/PeopleSection.h"
#include "Home/Views/Tracker/SectionKit.h"
#include "Home/Views/Tracker/StageChip.h"
#include "Home/Views/Tracker/StageMenu.h"

#include "Appearance/Views/KitLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Tests the parts of the item page one at a time, each built without the page. Most sections get
// the model and act on it, so a test types or clicks, calls settle() and compares the box or label
// with what the model now holds; PeopleSection is only handed its data. FieldsTest adds two items
// and one field of each kind, and keeps the drafts outside the sections so that unsaved text can
// pass from one section to another.
TEST_F(PageTest, StageChipTurnsNoReplyOnlyAfterThirtyDays) {
    struct Case {
        // The time since the last email; none leaves lastEmailAt unset.
        std::optional<std::chrono::seconds> quiet;
        ApplicationStage stage;
        bool noReply, muted;
    };
    // Exactly 30 days, 2,592,000 seconds, is still “applied”, and one second more is no reply.
    // Without an email there is nothing to measure from. Rejected and interview keep their own
    // stage after 40 days, though rejected is muted.
    const std::vector<Case> cases{
        {std::chrono::seconds(30 * 86400), ApplicationStage::applied, false, false},
        {std::chrono::seconds(30 * 86400 + 1), ApplicationStage::applied, true, true},
        {std::nullopt, ApplicationStage::applied, false, false},
        {std::chrono::seconds(40 * 86400), ApplicationStage::rejected, false, true},
        {std::chrono::seconds(40 * 86400), ApplicationStage::interview, false, false},
    };
    for (const Case& c : cases) {
        ApplicationSummary item = summaryWith("Engineer");
        item.stage = StageRef::builtin(c.stage);
        if (c.quiet) item.lastEmailAt = ago(*c.quiet);
        const DisplayStage shown = StageChip::displayStage(*model, item);
        EXPECT_EQ(shown.isNoReply(), c.noReply);
        // forItem returns a plain pointer to a chip without a parent, so the test takes ownership
        // of it.
        std::unique_ptr<StageChip> chip(StageChip::forItem(*model, item));
        EXPECT_EQ(chip->isMuted(), c.muted);
        EXPECT_EQ(chip->title(), model->stageName(shown));
        EXPECT_EQ(chip->accessibleName(), "Stage: " + chip->title());
    }
}

TEST_F(PageTest, StageMenuChecksTheStoredStageAndMovesOnEveryChoice) {
    // At 31 days the item displays as no reply while its stored stage is still “applied”, which is
    // the difference the checkmark test needs.
    const QUuid id = file("1@x", "Acme", "Engineer", ago(31 * 24h), ApplicationStage::applied);
    run(model->refresh());
    run(model->select(id));
    StageMenu menu(*model, shown());
    EXPECT_EQ(menu.accessibleName(), "Stage: " + model->stageName(DisplayStage::noReply()) + ". Change");
    const MenuCommands commands = menu.commands();
    const QString applied = model->stageName(DisplayStage::of(StageRef::builtin(ApplicationStage::applied)));
    int checked = 0;
    for (const MenuCommand& command : commands)
        if (command.symbol == "checkmark") {
            ++checked;
            EXPECT_EQ(command.title, applied);  // the stored stage, not no reply
        }
    // The count catches a menu with no checkmark, which the loop alone would let through.
    EXPECT_EQ(checked, 1);
    const QStringList titles = menuTitles(commands);
    EXPECT_EQ(titles.mid(titles.size() - 4),
              (QStringList{"—", "New Stage…", "Edit Stages…", "Edit Fields…"}));

    QSignalSpy adding(&menu, &StageMenu::addingStage);
    EXPECT_TRUE(runMenuCommand(commands, "New Stage…"));
    // The menu only sends a signal for a new stage. Asking for the name is left to whoever
    // listens.
    EXPECT_EQ(adding.size(), 1);

    const QString interview =
        model->stageName(DisplayStage::of(StageRef::builtin(ApplicationStage::interview)));
    EXPECT_TRUE(runMenuCommand(commands, interview));
    settle();
    EXPECT_EQ(shown().stage, StageRef::builtin(ApplicationStage::interview));
    // The menu is handed the changed summary, and its chip then takes the new stage's name.
    menu.setItem(shown());
    EXPECT_EQ(menu.chip()->title(), interview);
}

TEST_F(PageTest, ChecklistBoxesShowTheModelAndAddKeepsRefusedText) {
    openItem("Acme", "Engineer");
    ChecklistSection section(*model, prompting);
    EXPECT_EQ(section.heading()->accessibleName(), "Checklist");

    // Spaces at the ends are dropped and runs inside are reduced to one, which gives “Send
    // transcript”.
    section.addField()->setText("  Send   transcript ");
    section.submit();
    settle();
    ASSERT_EQ(model->checklist().size(), 1u);
    EXPECT_EQ(model->checklist()[0].text, "Send transcript");
    EXPECT_EQ(section.addField()->text(), "");

    // Empty, blank and 201-character texts are refused. Each stays in the field so that it can be
    // corrected.
    for (const QString& refused : {QString(), QString("   "), QString(201, u'x')}) {
        section.addField()->setText(refused);
        section.submit();
        settle();
        EXPECT_EQ(section.addField()->text(), refused);
    }
    EXPECT_EQ(model->checklist().size(), 1u);

    // A click asks the model; the box shows the stored state until the reload.
    ASSERT_EQ(section.boxes().size(), 1u);
    // A QCheckBox normally changes at once when clicked. This one must still look unchecked until
    // the model has stored the change, so that a failed save never shows as done.
    section.boxes()[0]->click();
    EXPECT_FALSE(section.boxes()[0]->isChecked());
    // The boxes are fetched again after the reload instead of being held across it.
    settle();
    EXPECT_TRUE(model->checklist()[0].done);
    EXPECT_TRUE(section.boxes()[0]->isChecked());
    EXPECT_TRUE(section.boxes()[0]->font().strikeOut());
    EXPECT_EQ(section.heading()->accessibleName(), "Checklist · 1 of 1");
}

TEST_F(PageTest, ChecklistAddClearsOnlyTheTextThatWasSent) {
    openItem("Acme", "Engineer");
    ChecklistSection section(*model, prompting);
    section.addField()->setText("Call");
    // There is no settle() here, so the add is still running when the text changes. Clearing the
    // field without comparing it with the sent text would lose “Call back”.
    section.submit();
    section.addField()->setText("Call back");  // typed while the add is under way
    settle();
    EXPECT_EQ(model->checklist().size(), 1u);
    EXPECT_EQ(section.addField()->text(), "Call back");
}

TEST_F(PageTest, ChecklistRefusesTheHundredAndFirstStep) {
    openItem("Acme", "Engineer");
    // The hundred steps go in through the model before the section exists, so the section starts
    // out full.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(run(model->addChecklistEntry(QString::number(i))));
    ChecklistSection section(*model, prompting);
    section.addField()->setText("One more");
    section.submit();
    settle();
    EXPECT_EQ(model->checklist().size(), 100u);
    EXPECT_EQ(section.addField()->text(), "One more");
}

TEST_F(PageTest, ChecklistRenameAndDelete) {
    openItem("Acme", "Engineer");
    ASSERT_TRUE(run(model->addChecklistEntry("Call")));
    ChecklistSection section(*model, prompting);
    // This is a copy, so its text stays “Call” after the rename. Delete still finds the entry,
    // which means entries are not matched by their text.
    const ChecklistEntry step = model->checklist()[0];
    EXPECT_EQ(menuTitles(section.commands(step)), (QStringList{"Rename…", "Delete"}));
    // Each prompt takes the next answer: none cancels the first rename, and the second gets the
    // new text.
    prompting.answers = {std::nullopt, QString("Call back")};
    runMenuCommand(section.commands(step), "Rename…");  // cancelled
    settle();
    EXPECT_EQ(model->checklist()[0].text, "Call");
    runMenuCommand(section.commands(step), "Rename…");
    settle();
    EXPECT_EQ(prompting.asked.back().title, "Rename step");
    EXPECT_EQ(prompting.asked.back().text, "Call");
    EXPECT_EQ(model->checklist()[0].text, "Call back");
    runMenuCommand(section.commands(step), "Delete");
    settle();
    EXPECT_TRUE(model->checklist().empty());
}

TEST_F(PageTest, PeopleHeadingHintAndCards) {
    PeopleSection none(ItemPeople{2, {}});
    // With people counted but no cards, the section shows a hint in their place.
    EXPECT_EQ(none.heading()->accessibleName(), "People · 2 people wrote");
    ASSERT_NE(none.hint(), nullptr);
    // The heading uses the given number, not the number of cards: 1 person here, with two cards
    // below.
    PeopleSection cards(ItemPeople{1, {"Newest card", "Older card"}});
    EXPECT_EQ(cards.heading()->accessibleName(), "People · 1 person wrote");
    EXPECT_EQ(cards.hint(), nullptr);
    ASSERT_EQ(cards.cards().size(), 2u);
    EXPECT_EQ(cards.cards()[0]->accessibleName(), "Newest card");
}

class FieldsTest : public PageTest {
protected:
    void SetUp() override {
        first = openItem("Acme", "Engineer");
        // The second item is filed but not selected, so the first stays the model's selection.
        second = file("2@x", "Beta", "Analyst", clock.now());
        run(model->refresh());
        amount = run(model->addField("Pay", ItemFieldKind::amount));
        date = run(model->addField("Start", ItemFieldKind::date));
        person = run(model->addField("Contact", ItemFieldKind::person));
        text = run(model->addField("Notes", ItemFieldKind::text));
    }
    // Real key presses make QLineEdit emit textEdited, which setText() would not. Selecting
    // everything first lets the new text replace the old.
    void type(FieldsSection& section, const QUuid& field, const QString& value) {
        QLineEdit* box = section.box(field);
        box->selectAll();
        QTest::keyClicks(box, value);
    }
    void press(FieldsSection& section, const QUuid& field) {
        QTest::keyClick(section.box(field), Qt::Key_Return);
        settle();
    }

    QUuid first, second, amount, date, person, text;
    // The drafts belong to the fixture and outlive each section, which only works on them.
    FieldDrafts drafts;
};

TEST_F(FieldsTest, ValuesAreNormalisedOrRefusedWithTheirHint) {
    FieldsSection section(*model, drafts, announcer, first);
    section.show();
    struct Case {
        // A pointer to the fixture's member, so that the table can name a field by its kind.
        QUuid* field;
        QString typed;
        std::optional<QString> stored;  // none: refused
        QString hint;
    };
    // “1,200.5” loses its comma and is filled up to two decimals. “1,20” is refused because a
    // comma must be followed by three digits. “2026-9-23” lacks the two-digit month, and
    // “2026-02-30” has the right form but is no real day.
    const std::vector<Case> cases{
        {&amount, "1,200.5", "1200.50", ""},
        {&amount, "1,20", std::nullopt, "Type a number, such as 1200 or 1,200.50."},
        {&date, "2026-9-23", std::nullopt, "Type a date as year-month-day, such as 2026-09-23."},
        {&date, "2026-02-30", std::nullopt, "Type a date as year-month-day, such as 2026-09-23."},
        {&date, "2026-09-23", "2026-09-23", ""},
        {&person, "ann@acme.com", std::nullopt, "Type a name, not an email address."},
        {&text, QString(201, u'x'), std::nullopt, "Use up to 200 characters."},
        {&text, "  two   words ", "two words", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the announcements compared below come from this entry alone.
        announcer.clear();
        type(section, *c.field, c.typed);
        press(section, *c.field);
        if (c.stored) {
            EXPECT_EQ(model->values().value(first).value(*c.field), *c.stored) << c.typed.toStdString();
            EXPECT_EQ(section.box(*c.field)->text(), *c.stored);
            EXPECT_FALSE(section.hint(*c.field)->isVisible());
            EXPECT_TRUE(announcer.texts().isEmpty());
        } else {
            // A refused value stays as typed, and its hint is both shown and announced.
            EXPECT_EQ(section.box(*c.field)->text(), c.typed);
            EXPECT_TRUE(section.hint(*c.field)->isVisible()) << c.typed.toStdString();
            EXPECT_EQ(section.hint(*c.field)->text(), c.hint);
            EXPECT_EQ(announcer.texts(), QStringList{c.hint});
            QTest::keyClick(section.box(*c.field), Qt::Key_Backspace);  // an edit hides the hint
            EXPECT_FALSE(section.hint(*c.field)->isVisible());
            type(section, *c.field, "");
            press(section, *c.field);  // empty clears
        }
    }
    // The currency the locale names, or none (the C locale's run) and then no word for it.
    if (QLabel* currency = section.currency(amount))
        EXPECT_EQ(currency->text(), section.box(amount)->accessibleName().section(", in ", 1));
    else
        EXPECT_FALSE(section.box(amount)->accessibleName().contains(", in "));
    // Refusals shown beside their box do not also raise the model's failure notice.
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(FieldsTest, FocusChangeSavesTheFieldLeft) {
    FieldsSection section(*model, drafts, announcer, first);
    section.show();
    type(section, amount, "12");
    // The event is sent straight to the box, so the test does not need a window that really holds
    // the focus.
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(section.box(amount), &left);
    settle();
    EXPECT_EQ(model->values().value(first).value(amount), "12.00");
    // Comparing the number of store calls proves that leaving an unedited box does not reach the
    // store at all.
    const int calls = applications.calls();
    QApplication::sendEvent(section.box(date), &left);  // no draft: nothing to save
    settle();
    EXPECT_EQ(applications.calls(), calls);
}

TEST_F(FieldsTest, ASwitchStoresGoodDraftsAndKeepsRefusedOnesForTheReturn) {
    FieldsSection section(*model, drafts, announcer, first);
    section.show();
    type(section, amount, "300");
    type(section, person, "bob@beta.com");
    // The switch starts saving both drafts for the first item, while the boxes show the second
    // item's values at once, before settle().
    section.setItem(second);
    EXPECT_EQ(section.box(amount)->text(), "");  // the other item's own value
    settle();
    EXPECT_EQ(model->values().value(first).value(amount), "300.00");
    EXPECT_FALSE(model->values().value(first).contains(person));
    EXPECT_TRUE(model->actionFailed());  // refused off screen: the notice says so
    // The hint's box is no longer on screen, so nothing is announced and the model's notice
    // carries the failure.
    EXPECT_TRUE(announcer.texts().isEmpty());

    // Reset so that the check at the end can tell whether the refused text was sent a second time.
    model->setActionFailed(false);
    section.setItem(first);
    settle();
    EXPECT_EQ(section.box(person)->text(), "bob@beta.com");
    EXPECT_TRUE(section.hint(person)->isVisible());
    EXPECT_FALSE(model->actionFailed());  // not sent again unchanged
}

TEST_F(FieldsTest, DraftsOutliveTheSection) {
    {
        // The inner scope destroys the section with two drafts unsaved. The saves finish in
        // settle() after it is gone, so they must not depend on it.
        FieldsSection section(*model, drafts, announcer, first);
        section.show();
        type(section, text, "kept");
        type(section, person, "x@y");
    }
    settle();
    EXPECT_EQ(model->values().value(first).value(text), "kept");
    EXPECT_TRUE(model->actionFailed());
    // A new section over the same drafts shows the refused text and its hint without another
    // attempt to save.
    FieldsSection again(*model, drafts, announcer, first);
    again.show();
    EXPECT_EQ(again.box(person)->text(), "x@y");
    EXPECT_TRUE(again.hint(person)->isVisible());
}

}  // namespace
}  // namespace vantel::test
