// The stored-data sheet over a migrated temporary database: rows, confirmations and the
// rules and search-index rows.
#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/Confirming.h"
#include "AwaitTask.h"
#include "Doubles/InMemoryDefaults.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Notes/StoredData/StoredDataModel.h"
#include "Notes/StoredData/Views/StoredDataView.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>

namespace vantel::test {
namespace {

// Exercises the stored-data sheet through its buttons and labels, with a real database below and a
// double in place of the confirmation dialog. The fixture stores one tag, opens the organizer on
// its actor and loads the counts before a view is made, so a new view starts with tags at 1 and
// notes at 0. Deleting goes from button to confirmation to model, and the labels are read once the
// counts have changed. Rules and the search-index setting live in in-memory defaults, which the
// tests also read directly. Pictures are saved only when VANTEL_SHOTS names a folder.
void keepDataShot(QWidget& widget, const QString& name) {
    const QByteArray folder = qgetenv("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(folder));
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Stands in for the dialog: records each question and returns the preset answer at once, so a
// click never opens a modal loop.
class AnsweringConfirm final : public Confirming {
public:
    bool confirm(QWidget*, const Confirmation& confirmation) override {
        asked.push_back(confirmation);
        return answer;
    }
    std::vector<Confirmation> asked;
    bool answer = true;
};

class StoredDataViewTest : public ::testing::Test {
protected:
    StoredDataViewTest() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
            db.run(
                "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES ('t', 'Work', 'work', "
                "0, 0)");
        }
        actor = std::make_unique<StoredDataModel::OrganizerActor>(
            [path = path] { return std::make_unique<OrganizerStore>(path); });
        // Neither a note-deleting function nor an editor is given: no test here deletes notes or
        // has an unsaved draft.
        model = std::make_unique<StoredDataModel>(actor.get(), StoredDataModel::DeleteNotes{}, nullptr);
        await(model->refresh());
    }
    std::unique_ptr<StoredDataView> makeView(bool withRules = true) {
        StoredDataView::Inputs in;
        in.model = model.get();
        in.rules = withRules ? &rules : nullptr;
        in.preferences = &preferences;
        in.refreshIndex = [this] { ++indexRefreshes; };
        in.confirming = &answers;
        return std::make_unique<StoredDataView>(std::move(in));
    }

    TemporaryFolder folder;
    QString path;
    std::unique_ptr<StoredDataModel::OrganizerActor> actor;
    std::unique_ptr<StoredDataModel> model;
    InMemoryDefaults defaults;
    PreferencesStore preferences{defaults, [](AppearanceMode) {}};
    EmailRulesModel rules{defaults};
    AnsweringConfirm answers;
    int indexRefreshes = 0;
};

TEST_F(StoredDataViewTest, ConfirmationTextsByKind) {
    auto view = makeView();
    EXPECT_EQ(StoredDataView::confirmationTitle(StoredKind::emails), "Delete all emails in home?");
    EXPECT_EQ(StoredDataView::confirmationTitle(StoredKind::followUps),
              "Delete all status, reminders and pins?");
    const std::pair<StoredKind, const char*> rows[] = {
        {StoredKind::notes,
         "This can't be undone. Every note and its history goes. Tags, status and companies on the emails "
         "stay."},
        {StoredKind::tags, "This can't be undone. Every tag goes, from every email and note."},
        {StoredKind::companySummaries, "This can't be undone. Older backups and exports may still have it."},
        {StoredKind::tracker,
         "This can't be undone. Older backups and exports may still have it. Shared trackers stay; stop "
         "sharing "
         "them first."},
    };
    // The raw kind is printed on a mismatch, since otherwise a failure in the loop wouldn't tell
    // which row it was.
    for (const auto& [kind, message] : rows)
        EXPECT_EQ(view->confirmationMessage(kind), QString::fromUtf8(message))
            << StoredKinds::rawValue(kind).toStdString();

    // Turned on only now, so the table above checks the texts without the extra sentence; it is
    // then expected for notes but not for tags.
    model->safetyCopies = [] { return true; };
    await(model->refresh());
    EXPECT_TRUE(view->confirmationMessage(StoredKind::notes)
                    .endsWith(" Safety copies saved before upgrades, restores and repairs still hold them."));
    EXPECT_FALSE(view->confirmationMessage(StoredKind::tags).contains("Safety copies"));
}

TEST_F(StoredDataViewTest, DeletingTagsAfterConfirmingEmptiesTheRow) {
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->countLabel(StoredKind::tags)->text(), "1");
    EXPECT_EQ(view->countLabel(StoredKind::tags)->accessibleName(), "1 stored");
    EXPECT_TRUE(view->deleteButton(StoredKind::tags)->isEnabled());
    // No note was stored, and a count of 0 leaves nothing to delete, so the button is off.
    EXPECT_FALSE(view->deleteButton(StoredKind::notes)->isEnabled());

    answers.answer = false;
    view->deleteButton(StoredKind::tags)->click();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Delete all tags?");
    EXPECT_EQ(answers.asked[0].action, "Delete");
    EXPECT_TRUE(answers.asked[0].destructive);
    // Reads the counts again from the database, so the 1 below proves that the row survived and
    // not merely that the label wasn't updated.
    await(model->refresh());
    EXPECT_EQ(view->countLabel(StoredKind::tags)->text(), "1");

    answers.answer = true;
    view->deleteButton(StoredKind::tags)->click();
    QEventLoop loop;
    QObject::connect(model.get(), &StoredDataModel::countsChanged, &loop, &QEventLoop::quit);
    // The click may return before the deletion is done. The count is tested before waiting,
    // because a signal sent earlier would not come again and the loop has no time limit.
    if (model->count(StoredKind::tags) != 0) loop.exec();
    EXPECT_EQ(view->countLabel(StoredKind::tags)->text(), "0");
    EXPECT_FALSE(view->deleteButton(StoredKind::tags)->isEnabled());
}

TEST_F(StoredDataViewTest, DeletingAllRulesForgetsWhatTheyActedOn) {
    EmailRule rule;
    rule.id = QUuid::createUuid();
    rule.name = "Work";
    rule.subjectContains = "offer";
    rule.tagName = "Work";
    rules.save(rule);
    defaults.set(EmailRulesModel::appliedKey, QStringList{"mark"});
    // Built after the rule and the mark are stored, so that it loads both; the fixture's rules
    // object was made before the mark was written directly to the defaults.
    EmailRulesModel loaded(defaults);
    // Assembled by hand because makeView would hand over the fixture's own rules instead of
    // loaded.
    auto view = [&] {
        StoredDataView::Inputs in;
        in.model = model.get();
        in.rules = &loaded;
        in.preferences = &preferences;
        in.confirming = &answers;
        return std::make_unique<StoredDataView>(std::move(in));
    }();
    ASSERT_TRUE(view->rulesDeleteButton()->isEnabled());
    view->rulesDeleteButton()->click();
    EXPECT_EQ(answers.asked.back().title, "Delete all rules?");
    EXPECT_EQ(answers.asked.back().message, "This can't be undone. Rules aren't in backups.");
    EXPECT_TRUE(loaded.rules().isEmpty());
    EXPECT_TRUE(loaded.applied().isEmpty());
    // The mark must go from the stored defaults too, or a model built later would load it again.
    EXPECT_FALSE(defaults.object(EmailRulesModel::appliedKey).isValid());
    EXPECT_FALSE(view->rulesDeleteButton()->isEnabled());
    EXPECT_EQ(makeView(false)->rulesDeleteButton(), nullptr);
}

TEST_F(StoredDataViewTest, RemovingFromTheSearchIndexTurnsItOff) {
    preferences.setSpotlightIndexing(true);
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->indexStatus()->text(), "Your notes are in the search index on this computer.");
    ASSERT_TRUE(view->removeIndexButton()->isVisible());
    view->removeIndexButton()->click();
    EXPECT_FALSE(preferences.spotlightIndexing());
    EXPECT_EQ(defaults.object("tobrenz.pref.privacy.spotlight"), QVariant(false));
    EXPECT_EQ(indexRefreshes, 1);
    EXPECT_EQ(view->indexStatus()->text(), "Off: nothing is in the search index.");
    EXPECT_FALSE(view->removeIndexButton()->isVisible());
}

TEST_F(StoredDataViewTest, AProblemShowsUnderTheList) {
    auto view = makeView();
    view->show();
    EXPECT_FALSE(view->problemLabel()->isVisible());
    // Made on the actor's connection, the one that deletes, because a TEMP trigger is invisible to
    // others; ABORT then fails the delete.
    actor
        ->call([](OrganizerStore& store) {
            store.database().exec(
                "CREATE TEMP TRIGGER refuse BEFORE DELETE ON tags BEGIN SELECT RAISE(ABORT, 'no'); END");
        })
        .waitForFinished();
    await(model->deleteKind(StoredKind::tags));
    EXPECT_TRUE(view->problemLabel()->isVisible());
    EXPECT_EQ(view->problemLabel()->text(), StoredDataModel::failure);
    keepDataShot(*view, "stored-data-problem");

    // As Settings presents it, with the rules' row and the problem: its buttons inside.
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    // After release the test's pointer is null and no longer deletes the view; the sheet receives
    // the raw pointer.
    QDialog* sheet = PresentedSheet::present(&owner, view.release());
    EXPECT_EQ(SheetBounds::report(*sheet), "");
    sheet->close();
    // No event loop runs here to carry out deleteLater, so pending deletions are forced now, while
    // the owner, the model and the rules still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace vantel::test
