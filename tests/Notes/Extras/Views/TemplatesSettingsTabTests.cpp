/*
 * Drives the settings page for templates and snippets through its real widgets, over an in-memory
 * organizer. Clicks and key presses start tasks in the model, and settle runs the event loop so
 * their results reach the page before a test reads it. The tests compare what the page shows with
 * what the organizer holds, since unsaved edits and refused saves make the two differ. Records
 * created directly in the organizer appear only after the page is shown again.
 */
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Extras/TemplatesModel.h"
#include "Notes/Extras/Views/TemplatesSettingsTab.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Runs each job inside post, so the store has already changed when post returns; only the work
// left to the event loop needs settling.
template <typename Services>
class DirectCaller final : public ServiceCaller<Services> {
public:
    explicit DirectCaller(InMemoryOrganizer& store) : store_(store) {}
    void post(typename ServiceCaller<Services>::Job job) override { job(store_); }

private:
    InMemoryOrganizer& store_;
};

// A fixed number of rounds and no condition to wait for. A task that needs more rounds would leave
// the page half updated when the test reads it.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The order of the members matters: the model reaches the organizer and the page refers to the
// model, so each must be built after, and destroyed before, what it uses.
class TemplatesPageTest : public ::testing::Test {
protected:
    TemplatesPageTest() {
        // Showing the page loads the list, and it also lets isVisible be true for the widgets
        // inside it.
        page.show();
        settle();
    }
    // Reads the rows the user would see, not the organizer's records.
    QStringList names() const {
        QStringList shown;
        for (int row = 0; row < page.list()->count(); ++row) shown << page.list()->item(row)->text();
        return shown;
    }
    void selectRow(int row) {
        page.list()->setCurrentRow(row);
        settle();
    }
    void add() {
        page.addButton()->click();
        settle();
    }
    // The offscreen platform activates no window, so the page's Ctrl+S is fired directly.
    void pressCtrlS() {
        QShortcut* found = nullptr;
        for (QShortcut* shortcut : page.findChildren<QShortcut*>())
            if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_S)) found = shortcut;
        // A failed assertion here leaves only this helper; the calling test carries on, but is
        // still marked as failed.
        ASSERT_NE(found, nullptr);
        Q_EMIT found->activated();
        settle();
    }
    void save() {
        page.saveButton()->click();
        settle();
    }

    InMemoryOrganizer organizer;
    std::unique_ptr<TemplatesModel> model =
        TemplatesModel::templates(std::make_shared<DirectCaller<OrganizerServing&>>(organizer));
    TemplatesSettingsTab page{*model};
};

// The smallest free number is chosen, not the one after the highest: with 2, 4 and 5 taken the
// answer is 3. Once the base name and 2 to 99 are all taken, the search ends and gives the plain
// base name back.
TEST(TemplatesPageNames, FirstFreeNumberedName) {
    const QString base = QStringLiteral("New template");
    QStringList upTo99{base};
    for (int n = 2; n <= 99; ++n) upTo99 << base + QStringLiteral(" ") + QString::number(n);
    struct Case {
        QStringList taken;
        QString expected;
    };
    const Case cases[] = {
        {{}, base},
        {{base}, base + QStringLiteral(" 2")},
        {{base, base + QStringLiteral(" 2"), base + QStringLiteral(" 4"), base + QStringLiteral(" 5")},
         base + QStringLiteral(" 3")},
        {{QStringLiteral("new template")}, base},  // exact text: case counts
        {upTo99, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplatesSettingsTab::freeName(base, c.taken), c.expected)
            << c.taken.join(",").toStdString();
}

TEST_F(TemplatesPageTest, EmptyLibraryShowsTheEmptyTextAndTheExplainer) {
    EXPECT_TRUE(page.emptyLabel()->isVisible());
    EXPECT_EQ(page.emptyLabel()->text(), QStringLiteral("No templates"));
    EXPECT_FALSE(page.deleteButton()->isEnabled());
    EXPECT_FALSE(page.showsEditor());
    EXPECT_TRUE(page.explainer()->text().startsWith(QStringLiteral("Templates are starting text")));
    EXPECT_EQ(page.addButton()->accessibleName(), QStringLiteral("New template"));
    // Ctrl+S with nothing selected writes nothing.
    pressCtrlS();
    EXPECT_TRUE(organizer.templates().empty());
}

TEST_F(TemplatesPageTest, AddingSelectsTheNewRecordAndDeletingClearsIt) {
    add();
    add();
    // The first record took the plain name, so the second click has to move on to number 2.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("New template"), QStringLiteral("New template 2")}));
    ASSERT_TRUE(page.showsEditor());
    EXPECT_EQ(page.nameField()->text(), QStringLiteral("New template 2"));
    EXPECT_EQ(page.bodyEditor()->toPlainText(), QStringLiteral("Write your template here."));
    EXPECT_FALSE(page.emptyLabel()->isVisible());
    page.deleteButton()->click();
    settle();
    EXPECT_EQ(names(), QStringList{QStringLiteral("New template")});
    // Deleting clears the selection and does not pass it to the remaining row, so the editor
    // closes and a second click on delete has nothing to act on.
    EXPECT_EQ(page.selected(), std::nullopt);
    EXPECT_FALSE(page.showsEditor());
    EXPECT_FALSE(page.deleteButton()->isEnabled());
}

TEST_F(TemplatesPageTest, AProposedNameTakenInAnotherCaseAddsNothing) {
    // The page's own name search compares exact text and still proposes "New template", but the
    // store ignores case and refuses it. The list must stay as it was, with no problem shown.
    organizer.createTemplate(QStringLiteral("NEW TEMPLATE"), QStringLiteral("x"));
    settle();
    page.hide();
    page.show();  // each showing refreshes
    settle();
    add();
    EXPECT_EQ(names(), QStringList{QStringLiteral("NEW TEMPLATE")});
    EXPECT_EQ(page.problem(), QString());
}

TEST_F(TemplatesPageTest, SelectingAnotherRecordDropsUnsavedEdits) {
    organizer.createTemplate(QStringLiteral("One"), QStringLiteral("first"));
    organizer.createTemplate(QStringLiteral("Two"), QStringLiteral("second"));
    page.hide();
    page.show();
    settle();
    selectRow(0);
    // Changes only the editor. Without a save, the text is replaced by the stored body as soon as
    // a row is selected.
    page.bodyEditor()->setPlainText(QStringLiteral("edited"));
    selectRow(1);
    EXPECT_EQ(page.bodyEditor()->toPlainText(), QStringLiteral("second"));
    selectRow(0);
    EXPECT_EQ(page.bodyEditor()->toPlainText(), QStringLiteral("first"));
    // The organizer is checked as well, to show that the edit was dropped and not quietly saved
    // when the selection changed.
    EXPECT_EQ(organizer.templates().front().body, QStringLiteral("first"));
}

TEST_F(TemplatesPageTest, SavingReportsWhatTheStoreRefused) {
    organizer.createTemplate(QStringLiteral("One"), QStringLiteral("first"));
    organizer.createTemplate(QStringLiteral("Two"), QStringLiteral("second"));
    page.hide();
    page.show();
    settle();
    selectRow(0);

    // A blank body with the name unchanged: nothing written, the save text shown.
    page.bodyEditor()->setPlainText(QStringLiteral("  \n"));
    // Whitespace alone counts as blank, so the body is refused while the old one stays in the
    // store.
    save();
    EXPECT_EQ(page.problem(), TemplatesSettingsTab::saveRefused());
    EXPECT_EQ(organizer.templates().front().body, QStringLiteral("first"));

    // A taken name with a valid body: the body is written, the name is not.
    page.nameField()->setText(QStringLiteral("two"));
    page.bodyEditor()->setPlainText(QStringLiteral("changed"));
    // Name and body are saved separately, so one can succeed while the other fails. "two" clashes
    // with "Two" because the store ignores case, and the page reports the refusal even though the
    // body went through.
    save();
    EXPECT_EQ(page.problem(), TemplatesSettingsTab::saveRefused());
    EXPECT_EQ(organizer.templates().front().name, QStringLiteral("One"));
    EXPECT_EQ(organizer.templates().front().body, QStringLiteral("changed"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));

    // Ctrl+S saves; a good save clears the notice.
    page.nameField()->setText(QStringLiteral("Uno"));
    pressCtrlS();
    EXPECT_EQ(page.problem(), QString());
    EXPECT_EQ(organizer.templates().front().name, QStringLiteral("Uno"));

    // Return in the name field renames alone.
    page.nameField()->setText(QStringLiteral("Two"));
    // This path has its own message about the name, distinct from the general text shown when a
    // save is refused.
    QTest::keyClick(page.nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(page.problem(), QStringLiteral("Another template has that name, or it is too long."));
    // The refused name stays in the field, so the user can correct it without typing it again.
    EXPECT_EQ(page.nameField()->text(), QStringLiteral("Two"));
}

// The same page serves both libraries and takes its wording from the model it is given, including
// the name and body of a newly added record.
TEST(TemplatesPageTexts, SnippetsSpeakOfSnippets) {
    InMemoryOrganizer organizer;
    auto model = TemplatesModel::snippets(std::make_shared<DirectCaller<SnippetServing&>>(organizer));
    TemplatesSettingsTab page(*model);
    EXPECT_EQ(page.emptyLabel()->text(), QStringLiteral("No snippets"));
    EXPECT_EQ(page.deleteButton()->accessibleName(), QStringLiteral("Delete snippet"));
    EXPECT_EQ(page.bodyEditor()->accessibleName(), QStringLiteral("Snippet text"));
    page.show();
    page.addButton()->click();
    settle();
    EXPECT_EQ(organizer.snippets().front().name, QStringLiteral("New snippet"));
    EXPECT_EQ(organizer.snippets().front().body, QStringLiteral("Write your reply text here."));
}

}  // namespace
}  // namespace vantel
