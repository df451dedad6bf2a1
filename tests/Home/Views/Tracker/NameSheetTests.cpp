// The tracker name sheet: how a template fills the name, creating and renaming through
// the tracker model, and the refusals it shows.
#include "PageFixture.h"

#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Tracker/TrackerNameSheet.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vantel::test {
namespace {

// Drives the tracker name sheet through its own methods and, in places, real key presses, then
// checks the outcome in the model, the store and the text of the refusal. sheet() builds one for
// creating or renaming, and its callback appends to done. A finished save adds true and a cancel
// adds false, while a refused save adds nothing and leaves its sentence in problem(). Comparing
// the whole of done therefore also shows that nothing finished twice.
class NameSheetTest : public PageTest {
protected:
    std::unique_ptr<TrackerNameSheet> sheet(
        TrackerNameSheet::Purpose purpose = TrackerNameSheet::Purpose::newTracker()) {
        return std::make_unique<TrackerNameSheet>(
            *model, std::move(purpose), [this](bool saved) { done.push_back(saved); }, announcer);
    }
    std::vector<bool> done;
};

TEST_F(NameSheetTest, ATemplateFillsOnlyAnEmptyNameOrItsOwnName) {
    const StarterTracker deals = StarterTracker::Kind::deals, clients = StarterTracker::Kind::clients,
                         vendors = StarterTracker::Kind::vendors;
    struct Case {
        QString name;
        std::optional<StarterTracker> old, chosen;
        QString filled;
    };
    // A template replaces the name when it is empty or exactly equal to the old template's name.
    // "deals" differs in case and "  " is not empty, so both stay. Choosing no template keeps
    // whatever is there.
    const std::vector<Case> cases{
        {"", std::nullopt, deals, "Deals"},
        {"Deals", deals, clients, "Clients"},
        {"Clients", clients, std::nullopt, "Clients"},
        {"Sales", std::nullopt, vendors, "Sales"},
        {"deals", deals, clients, "deals"},
        {"  ", std::nullopt, deals, "  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackerNameSheet::filledName(c.name, c.old, c.chosen), c.filled) << c.name.toStdString();

    auto shown = sheet();
    ASSERT_TRUE(shown->templatePicker());
    EXPECT_EQ(shown->templatePicker()->itemText(0), "No stages");
    EXPECT_EQ(shown->templatePicker()->itemText(1), "Deals: Lead, Proposal, Negotiating, Won, Lost");
    // The "No stages" entry plus ten templates.
    EXPECT_EQ(shown->templatePicker()->count(), 11);
    // Deals fills the empty name, and Clients may then replace it because the name is still the
    // one Deals gave.
    shown->chooseTemplate(deals);
    shown->chooseTemplate(clients);
    EXPECT_EQ(shown->name(), "Clients");
    shown->chooseTemplate(std::nullopt);
    EXPECT_EQ(shown->name(), "Clients");
}

TEST_F(NameSheetTest, CreateMakesTheTrackerWithTheTemplatesStagesUnderTheTypedName) {
    auto shown = sheet();
    EXPECT_FALSE(shown->sheet()->primaryButton()->isEnabled());
    shown->setName("   ");
    EXPECT_FALSE(shown->canSubmit());
    shown->setName("  Sales   Team ");
    shown->chooseTemplate(StarterTracker::Kind::vendors);
    // The field keeps the text as typed; the spaces are trimmed and collapsed on saving, which
    // gives "Sales Team" below.
    EXPECT_EQ(shown->name(), "  Sales   Team ");
    EXPECT_EQ(shown->sheet()->primaryButton()->text(), "Create");
    run(shown->save());
    EXPECT_EQ(done, std::vector<bool>{true});
    ASSERT_TRUE(model->tracker());
    EXPECT_EQ(model->tracker()->name, "Sales Team");
    QStringList stages;
    for (const StageInfo& stage : model->stages()) stages << stage.name;
    EXPECT_EQ(stages, (QStringList{"Requested", "Quoted", "Ordered", "Received"}));
}

TEST_F(NameSheetTest, RefusalsShowTheirSentenceUntilTheNameChanges) {
    applications.addTracker("Deals");
    auto shown = sheet();
    struct Case {
        QString name;
        std::optional<QString> problem;
    };
    // 81 characters is one over the limit, and an empty name gets the same sentence. "DEALS" shows
    // that the duplicate check ignores case.
    const std::vector<Case> cases{
        {QString(81, u'a'), QString("Use a name of up to 80 characters.")},
        {"", QString("Use a name of up to 80 characters.")},
        {"DEALS", QString("You already have a tracker with that name.")},
    };
    for (const Case& c : cases) {
        shown->setName(c.name);
        run(shown->save());
        EXPECT_EQ(shown->problem(), c.problem) << c.name.toStdString();
    }
    // Editing the name clears the sentence at once, without another save.
    shown->setName("DEALS2");
    EXPECT_FALSE(shown->problem());
    EXPECT_TRUE(done.empty());

    // Makes one store call fail. DEALS2 is a valid name, so the sentence comes from the store's
    // error and not from the name, and the save after it goes through.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    run(shown->save());
    EXPECT_EQ(shown->problem(), QString("Vantel couldn't save this tracker. Try again."));
    // Exactly 80 characters, the longest name accepted.
    shown->setName(QString(80, u'b'));
    run(shown->save());
    EXPECT_EQ(done, std::vector<bool>{true});
}

TEST_F(NameSheetTest, RenameStartsFromTheNameAndAcceptsItsOwnNameInAnotherCase) {
    const QUuid deals = applications.addTracker("Deals");
    run(model->refresh());
    TrackerInfo info{deals, "Deals", false, std::nullopt};
    auto shown = sheet(TrackerNameSheet::Purpose::renaming(info));
    EXPECT_EQ(shown->name(), "Deals");
    // Templates are offered on creation alone, so a renaming sheet has no picker and the accessor
    // returns null.
    EXPECT_FALSE(shown->templatePicker());
    EXPECT_EQ(shown->sheet()->primaryButton()->text(), "Rename");
    EXPECT_EQ(TrackerNameSheet::Purpose::renaming(info).id(), deals.toString(QUuid::WithoutBraces));
    EXPECT_EQ(TrackerNameSheet::Purpose::newTracker().id(), "new");
    // Ignoring case this equals the stored "Deals", but the tracker being renamed does not count
    // as its own duplicate.
    shown->setName("DEALS");
    run(shown->save());
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(applications.trackers().at(1).name, "DEALS");

    auto other = sheet(TrackerNameSheet::Purpose::renaming(info));
    other->cancel();
    // Cancelling reports false, so the caller hears about both endings.
    EXPECT_EQ(done, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

TEST_F(NameSheetTest, ReturnSavesOnceAndABlankNameSaysWhy) {
    auto shown = sheet();
    // Return works even while the blank name keeps the Create button disabled, and it brings up
    // the reason instead of doing nothing.
    QTest::keyClick(shown->nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(shown->problem(), QString("Use a name of up to 80 characters."));
    shown->setName("Deals");
    QTest::keyClick(shown->nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_FALSE(shown->problem()) << "not refused by a second save of the same name";
}

TEST_F(NameSheetTest, ARefusedNameKeepsTheButtonsInsideTheSheet) {
    applications.addTracker("Deals");
    // A real parent window is needed because present() opens the sheet inside a dialog, and the
    // bounds are measured on that dialog.
    QWidget window;
    window.resize(900, 700);
    window.show();
    TrackerNameSheet* shown = TrackerNameSheet::present(
        &window, *model, TrackerNameSheet::Purpose::newTracker(), [](bool) {}, announcer);
    auto* dialog = qobject_cast<QDialog*>(shown->window());
    ASSERT_NE(dialog, nullptr);
    shown->setName("DEALS");
    run(shown->save());
    ASSERT_TRUE(shown->problem());
    // Measured after the refusal, since the added sentence is what could push the buttons out of
    // the sheet.
    EXPECT_EQ(SheetBounds::report(*dialog), "");
    // Closes the dialog while its parent window, a local variable, still exists.
    dialog->reject();
}

}  // namespace
}  // namespace vantel::test
