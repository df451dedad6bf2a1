// The tracker item page over the real tracker model and the organizer store on its own
// thread, on a migrated temporary database seeded with filed job emails.
#include "PageFixture.h"

#include "Home/Views/Tracker/ApplicationDetailView.h"
#include "Home/Views/Tracker/ChecklistSection.h"
#include "Home/Views/Tracker/EditStagesSheet.h"
#include "Home/Views/Tracker/EmailRow.h"
#include "Home/Views/Tracker/FieldsSection.h"
#include "Home/Views/Tracker/FlowChartView.h"
#include "Home/Views/Tracker/StageChip.h"
#include "Home/Views/Tracker/StageMenu.h"
#include "Home/Views/Tracker/TrackerBoardView.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Support/Uuid.h"

#include <QAccessible>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vantel::test {
namespace {

// Runs the item page, the board, the stage editor and the chart against a real OrganizerStore,
// which the model reaches through an actor. The constructor migrates a database file and files
// four emails, which become two items: Engineer at Acme with three emails and Analyst at Beta with
// one. Store work is asynchronous, so a test acts, waits with until() for the model or a view to
// show the result, and only then goes on. The steps of a test build on each other and cannot be
// reordered freely.
class PageEndToEnd : public ::testing::Test {
protected:
    PageEndToEnd() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            // The inner block closes this connection once the tables exist, before the actor's
            // store opens the same file.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        // The factory holds its own copy of the path but a pointer to the fixture's clock, so
        // store and model read the same time.
        actor = std::make_unique<Actor<OrganizerStore>>(
            [path = path, clock = &clock] { return std::make_unique<OrganizerStore>(path, *clock); });
        // Links the model wants to open are only recorded in `opened`; no browser starts during a
        // test.
        model = std::make_unique<InternshipsModel>(
            StoreCaller::over(*actor), clock, [this](const QString& url) { opened << url; }, announcer);
        fileEmail("a1@x", "Acme", "Engineer");
        fileEmail("a2@x", "Acme", "Engineer");
        fileEmail("a3@x", "Acme", "Engineer");
        fileEmail("b1@x", "Beta", "Analyst");
    }
    void fileEmail(const QString& id, const QString& company, const QString& role) {
        InternshipReading reading;
        reading.company = CompanyIdentity{company.toLower() + ".com", company, std::nullopt};
        reading.role = role;
        // Runs on the actor's thread, so it captures copies rather than references.
        auto future = actor->call([id, reading, role](OrganizerStore& store) {
            store.file(rfc(id), reading, label("About " + role, 1'750'000'000'000), {});
        });
        // Waiting after each email keeps the filing in order and makes sure the seed is complete
        // before the test body starts.
        future.waitForFinished();
    }
    // Lets the store and the model's tasks run until `done` holds.
    bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60'000); }
    // Finds an item by its current role and returns a copy. Callers that use the result without a
    // check depend on that role being present.
    std::optional<ApplicationSummary> item(const QString& role) const {
        for (const ApplicationSummary& summary : model->unfiltered())
            if (summary.role == role) return summary;
        return std::nullopt;
    }

    // Members are destroyed from the last to the first: the model goes before the actor it calls,
    // the actor before the clock its store reads, and the folder last, once nothing uses the
    // database file. Keep this order when adding members.
    TemporaryFolder folder;
    QString path;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'750'000'000))};
    RecordingAnnouncer announcer;
    AnsweredPrompting prompting;
    AnsweredAlerting alerting;
    QStringList opened;
    std::unique_ptr<Actor<OrganizerStore>> actor;
    std::unique_ptr<InternshipsModel> model;
};

TEST_F(PageEndToEnd, AnItemFromRenameToSplit) {
    model->refreshSoon();
    ASSERT_TRUE(until([&] { return model->unfiltered().size() == 2; }));
    ApplicationDetailView page(*model, announcer, prompting, alerting);
    page.resize(900, 700);
    page.show();
    // The ids are taken while the seeded roles still hold; later steps follow the items by id,
    // also after the rename.
    const QUuid engineer = item("Engineer")->id;
    const QUuid analyst = item("Analyst")->id;
    model->select(engineer);
    ASSERT_TRUE(until([&] { return !page.isEmpty() && model->emails().size() == 3; }));
    EXPECT_EQ(page.header()->title(), "Engineer");

    // Rename.
    prompting.answers = {QString("Platform Engineer")};
    page.rename();
    ASSERT_TRUE(until([&] { return page.header()->title() == "Platform Engineer"; }));

    // Stage menu.
    const QString interview =
        model->stageName(DisplayStage::of(StageRef::builtin(ApplicationStage::interview)));
    ASSERT_TRUE(runMenuCommand(page.stageMenu()->commands(), interview));
    ASSERT_TRUE(until([&] { return page.stageMenu()->chip()->title() == interview; }));

    // A step, added and ticked.
    page.checklist()->addField()->setText("Send portfolio");
    page.checklist()->submit();
    // The new box comes with the reload's checklist, the cleared field once the whole reload is in.
    EXPECT_TRUE(until([&] {
        return page.checklist()->boxes().size() == 1 && page.checklist()->addField()->text().isEmpty();
    })) << page.checklist()->boxes().size()
        << " boxes, field holds " << page.checklist()->addField()->text().toStdString();
    // The wait above only records a failure, so this stops the test before boxes()[0] is read from
    // an empty list.
    ASSERT_EQ(page.checklist()->boxes().size(), 1u);
    page.checklist()->boxes()[0]->click();
    ASSERT_TRUE(until([&] { return !model->checklist().empty() && model->checklist()[0].done; }));

    // A field value typed, then a switch: stored for the item it was typed for.
    model->addField("Contact", ItemFieldKind::person);
    ASSERT_TRUE(until([&] { return page.fields() != nullptr; }));
    const QUuid contact = model->fields()[0].id;
    QLineEdit* box = page.fields()->box(contact);
    box->selectAll();
    // No Return is pressed: leaving the item is what has to save the text.
    QTest::keyClicks(box, "Ann Lee");
    model->select(analyst);
    // Looks under the engineer's id although the analyst is now selected, which shows that the
    // late save did not go to the new selection.
    ASSERT_TRUE(until([&] { return model->values().value(engineer).value(contact) == "Ann Lee"; }));
    ASSERT_TRUE(until([&] { return page.header()->title() == "Analyst"; }));
    EXPECT_FALSE(model->actionFailed());

    // A refused value and a switch: kept, and the notice is raised.
    box = page.fields()->box(contact);
    box->selectAll();
    QTest::keyClicks(box, "bob@beta.com");
    model->select(engineer);
    // This text is refused where "Ann Lee" was stored, and the refusal shows only once the switch
    // tries to save it.
    ASSERT_TRUE(until([&] { return model->actionFailed(); }));
    ASSERT_TRUE(until([&] { return page.header()->title() == "Platform Engineer"; }));
    EXPECT_EQ(page.fields()->box(contact)->text(), "Ann Lee");
    // Cleared so that the check at the end of this step can only see a failure raised by coming
    // back to the analyst.
    model->setActionFailed(false);
    model->select(analyst);
    ASSERT_TRUE(until([&] { return page.header()->title() == "Analyst"; }));
    // The refused text was not stored but is still in the box for its own item, with the hint
    // beside it, so the user can correct it.
    EXPECT_EQ(page.fields()->box(contact)->text(), "bob@beta.com");
    EXPECT_TRUE(page.fields()->hint(contact)->isVisible());
    EXPECT_FALSE(model->actionFailed());

    // An email moved to another item, then one split off into a new item.
    model->select(engineer);
    ASSERT_TRUE(
        until([&] { return model->emails().size() == 3 && page.header()->title() == "Platform Engineer"; }));
    // Acme's first email goes to the analyst: 3 emails become 2 here, and 1 becomes 2 there.
    ASSERT_TRUE(runMenuCommand(emailMenu(*model, model->emails()[0], *model->selectedApplication(), {}),
                               "Beta · Analyst"));
    ASSERT_TRUE(until([&] { return model->emails().size() == 2 && item("Analyst")->emailCount == 2; }));
    prompting.answers = {QString("Designer")};
    // Splits one of the two emails left, so one stays, and the selection remains on the engineer
    // instead of jumping to the new item.
    page.split(model->emails()[0].id);
    ASSERT_TRUE(until([&] { return item("Designer").has_value() && model->emails().size() == 1; }));
    EXPECT_EQ(model->selected(), engineer);
    EXPECT_EQ(page.timeline()->rows()->rows(), model->timeline());
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(PageEndToEnd, BoardStageEditorAndChartOverTheStore) {
    model->refreshSoon();
    ASSERT_TRUE(until([&] { return model->unfiltered().size() == 2; }));
    TrackerBoardView board(*model);
    board.resize(1200, 600);
    board.show();
    const QUuid engineer = item("Engineer")->id;
    const QUuid analyst = item("Analyst")->id;
    const StageRef interview = StageRef::builtin(ApplicationStage::interview);
    const StageRef applied = StageRef::builtin(ApplicationStage::applied);

    // A foreign id is refused before any call; a card's id moves the item, with its event.
    EXPECT_FALSE(board.drop(interview, uuidString(QUuid::createUuid())));
    ASSERT_TRUE(board.drop(interview, uuidString(engineer)));
    ASSERT_TRUE(until([&] { return item("Engineer")->stage == interview; }));
    // Asks the store itself, not the model, and result() blocks until the answer is there. That is
    // possible because the store does not need this thread.
    const auto events =
        actor->call([engineer](OrganizerStore& store) { return store.history(engineer); }).result();
    const bool moved = std::any_of(events.begin(), events.end(), [](const ItemEvent& event) {
        // The event holds the stage's stored key in lower case, not the title shown in the views.
        return event.kind == ItemEvent::Kind::stage && event.newValue == QStringLiteral("interview");
    });
    EXPECT_TRUE(moved);
    EXPECT_EQ(item("Analyst")->stage, applied);

    // The stage editor adds a stage, renames it, and deletes it while it holds an item.
    EditStagesSheet sheet(*model, alerting, announcer);
    sheet.newStageBox()->setText(QStringLiteral("Screening"));
    sheet.addButton()->click();
    // Six built-in stages and the new one, which is added at the end; the next line relies on
    // that.
    ASSERT_TRUE(until([&] { return model->stages().size() == 7; }));
    // The ref stays the same through the rename, so it can find the name box, the drop target and
    // the delete button afterwards.
    const StageRef screening = model->stages().back().ref;
    QLineEdit* name = sheet.nameBox(screening);
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Phone screen"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return model->stages().back().name == QStringLiteral("Phone screen"); }));
    // The board was built before this stage existed, so an accepted drop also shows that it picked
    // the stage up.
    ASSERT_TRUE(board.drop(screening, uuidString(analyst)));
    ASSERT_TRUE(until([&] { return item("Analyst")->stage == screening; }));
    // Set before the click, since the question is asked and answered within it; the message can
    // therefore be read on the next line without a wait.
    alerting.answer = true;
    sheet.deleteButton(screening)->click();
    EXPECT_EQ(alerting.asked.back().message,
              QString::fromUtf8("1 item moves to “Applied”. Their notes and emails stay."));
    // Waits for both effects: the stage is gone from the list, and its item is back at Applied
    // instead of lost.
    ASSERT_TRUE(until([&] { return model->stages().size() == 6 && item("Analyst")->stage == applied; }));
    EXPECT_FALSE(sheet.problem());
    EXPECT_FALSE(model->actionFailed());

    // The chart tells the same items in words.
    FlowChartView chart(*model);
    chart.resize(900, 500);
    chart.show();
    // The stage's deletion shows in the items before its refresh reaches the flow paths.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&chart);
    // Applied counts 2 because the engineer passed through it before moving to Interview. The
    // analyst's stay in the deleted stage leaves no trace, neither as a stage nor as a path.
    const QString told = QStringLiteral("Applied 2, Interview 1, Applied to Interview 1");
    EXPECT_TRUE(until([&] { return element->text(QAccessible::Value) == told; }))
        << element->text(QAccessible::Value).toStdString();
}

}  // namespace
}  // namespace vantel::test
