// The company summary panel over the Home model on the in-memory organiser: display and
// edit states, saving (trimmed, removal, failure), company changes that must not drop
// typing, the editor's height and the tag row.
#include "../../Model/HomeFixture.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Home/Views/Emails/EmailTagChips.h"
#include "Home/Views/Timelines/CompanySummaryView.h"
#include "Home/Views/Timelines/ThreadTimelineView.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vantel::test {
namespace {

// Drives the company summary panel through its buttons, keys and editor, then compares what the
// panel shows with what the organiser holds. The fixture files one email each for Acme and Birch,
// opens Acme and builds the panel over that model. A save, or a change of company with typed text,
// only starts a write; settle() lets it finish, so the lines between the two are the time a save
// is in flight. Expectations about the open editor therefore stand on both sides of settle(),
// while those about stored text come after it.
class CompanySummaryTest : public HomeTest {
protected:
    CompanySummaryTest() {
        // Both dates are counted from the epoch in whole days, so Birch's email is exactly one day
        // newer than Acme's.
        a1 = file("a1", "Acme", Clock::WallTime(std::chrono::hours(24 * 20001)));
        b1 = file("b1", "Birch", Clock::WallTime(std::chrono::hours(24 * 20002)));
        run(model->refresh());
        acme = threadOf("a1");
        birch = threadOf("b1");
        // Acme is opened before the panel is built, so each test starts on Acme's page with no
        // summary stored.
        show(acme);
        panel = std::make_unique<CompanySummaryView>(*model);
        panel->resize(480, 200);
    }
    // The panel works on the model the base fixture provides, so it has to be gone before the base
    // class is torn down.
    ~CompanySummaryTest() override { panel.reset(); }

    void show(const QUuid& thread) { run(model->showThread(thread)); }
    // Replaces the whole text rather than adding at the cursor, so a second call stands for the
    // complete newer draft.
    void type(const QString& text) { panel->editor()->setPlainText(text); }
    // Asks the organiser, not the panel or the model, so it proves what was really written. No
    // value means the company has no summary, which differs from an empty one.
    std::optional<QString> stored(const QUuid& thread) { return organizer.companyNote(thread); }
    // Most tests never show the panel, and isVisible() would then be false for both labels.
    // isVisibleTo() asks whether the label would show if the panel did. The placeholder's text is
    // also returned when neither label is up, so check editing() separately.
    QString shownText() const {
        return panel->summaryLabel()->isVisibleTo(panel.get()) ? panel->summaryLabel()->text()
                                                               : panel->placeholderLabel()->text();
    }

    QUuid a1, b1, acme, birch;
    std::unique_ptr<CompanySummaryView> panel;
};

TEST_F(CompanySummaryTest, PlaceholderInSecondaryInkOpensAnEmptyEditor) {
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(shownText(), QString::fromUtf8("Add a summary for this company\u2026"));
    // The cast gives access to the ink the label really uses. The expected color is looked up for
    // the same panel, so both sides follow the same appearance.
    auto* placeholder = static_cast<KitLabel*>(panel->placeholderLabel());
    EXPECT_EQ(placeholder->textColor(), KitEnvironment::color(panel.get(), VantelTheme::Token::inkSecondary));
    EXPECT_EQ(panel->summaryButton()->toolTip(), "Your own summary, shown at the top of this page");

    static_cast<QAbstractButton*>(panel->summaryButton())->click();
    EXPECT_TRUE(panel->editing());
    EXPECT_EQ(panel->draft(), "");
    EXPECT_EQ(panel->editor()->accessibleName(), "Summary for this company");
}

TEST_F(CompanySummaryTest, SaveStoresTrimmedTextAndEmptyTextRemovesIt) {
    panel->beginEditing();
    // Blanks at both ends and the trailing line breaks are to be cut, while the space inside "Good
    // people" has to survive.
    type("  Good people \n\n");
    panel->save();
    EXPECT_TRUE(panel->editing()) << "the editor stays open while the save runs";
    settle();
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(stored(acme), "Good people");
    EXPECT_EQ(shownText(), "Good people");
    auto* summary = static_cast<KitLabel*>(panel->summaryLabel());
    EXPECT_EQ(summary->textColor(), KitEnvironment::color(panel.get(), VantelTheme::Token::ink));

    panel->beginEditing();
    EXPECT_EQ(panel->draft(), "Good people");
    // Only white space, so trimming leaves nothing. The save then removes the summary: the
    // organiser returns no value instead of an empty string, and the placeholder comes back.
    type(" \n ");
    panel->save();
    settle();
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(stored(acme), std::nullopt);
    EXPECT_EQ(shownText(), QString::fromUtf8(CompanySummaryView::placeholder));
}

TEST_F(CompanySummaryTest, CancelAndEscapeKeepTheStoredTextAndReturnSaves) {
    organizer.setCompanyNote(acme, "Kept");
    // The note went straight into the organiser, so the model has to read it again before the
    // panel can offer it for editing.
    run(model->refresh());
    panel->beginEditing();
    type("Abandoned");
    panel->cancelButton()->click();
    settle();
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(stored(acme), "Kept");
    panel->beginEditing();
    EXPECT_EQ(panel->draft(), "Kept") << "editing starts again from the stored text";

    type("Abandoned again");
    // No settle() follows: Escape has to close the editor at once, without waiting for any call.
    QTest::keyClick(panel->editor(), Qt::Key_Escape);
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(stored(acme), "Kept");

    panel->beginEditing();
    type("Abandoned by Return");
    // Return saves when pressed in the editor, so the key is sent to the button itself to show
    // that the focused control decides what it does.
    QTest::keyClick(panel->cancelButton(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(panel->editing()) << "Return on Cancel cancels";
    EXPECT_EQ(stored(acme), "Kept");

    panel->beginEditing();
    // The expected "Kept\nMore" needs the new line to go after the existing text, so the cursor is
    // placed explicitly.
    panel->editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(panel->editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(panel->editor(), "More");
    EXPECT_EQ(panel->draft(), "Kept\nMore") << "Shift+Return starts a new line";
    QTest::keyClick(panel->editor(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(stored(acme), "Kept\nMore");
}

TEST_F(CompanySummaryTest, PressingTheSummaryPutsTheKeyboardAtTheEndOfItsText) {
    organizer.setCompanyNote(acme, "Kept");
    run(model->refresh());
    panel->show();
    panel->activateWindow();
    // Keyboard focus is given only inside an active window, so the panel is shown and activated
    // before focusWidget() can be trusted to answer.
    QApplication::setActiveWindow(panel.get());
    // Focus starts on the button, so finding it in the editor afterwards proves that the click
    // moved it. The cursor is not touched here: " too" lands after "Kept" only if the panel put it
    // there.
    panel->summaryButton()->setFocus();
    static_cast<QAbstractButton*>(panel->summaryButton())->click();
    ASSERT_TRUE(panel->editing());
    EXPECT_EQ(QApplication::focusWidget(), panel->editor());
    QTest::keyClicks(panel->editor(), " too");
    EXPECT_EQ(panel->draft(), "Kept too");
}

TEST_F(CompanySummaryTest, ChangingCompanySavesWhatWasTypedForItsCompanyFirst) {
    // Birch gets a text of its own first, so a draft written to the wrong company would show up as
    // a changed summary.
    organizer.setCompanyNote(birch, "Birch's own");
    panel->beginEditing();
    type("Typed for Acme");
    model->setSelectedThread(birch);
    EXPECT_FALSE(panel->editing());
    settle();
    EXPECT_EQ(stored(acme), "Typed for Acme");
    EXPECT_EQ(stored(birch), "Birch's own");
    EXPECT_EQ(shownText(), "Birch's own");

    // Opening and leaving without a change writes nothing.
    const int calls = caller->ran();
    // The draft still equals the stored text when the company changes. The number of calls run
    // must stay the same, which also catches a write of identical text that comparing the stored
    // value would miss.
    panel->beginEditing();
    model->setSelectedThread(acme);
    settle();
    EXPECT_EQ(stored(birch), "Birch's own");
    EXPECT_EQ(caller->ran(), calls);
}

// A save belongs to the company open when it was pressed. Were the target looked up when the write
// runs, "For Acme" would end up with Birch, which has to stay without a summary.
TEST_F(CompanySummaryTest, SaveWritesToTheCompanyItWasPressedFor) {
    panel->beginEditing();
    type("For Acme");
    panel->save();
    model->setSelectedThread(birch);  // while the write is held
    settle();
    EXPECT_EQ(stored(acme), "For Acme");
    EXPECT_EQ(stored(birch), std::nullopt);
    EXPECT_FALSE(panel->editing());
}

TEST_F(CompanySummaryTest, FailedSaveKeepsTheEditorAndRaisesTheNotice) {
    organizer.setCompanyNote(acme, "Old");
    run(model->refresh());
    panel->beginEditing();
    type("New text");
    // The failure is armed after the refresh and right before the save, because it hits the next
    // call to the organiser, whichever that is.
    organizer.failNext(busy());
    panel->save();
    settle();
    EXPECT_TRUE(model->actionFailed());
    EXPECT_TRUE(panel->editing());
    EXPECT_EQ(panel->draft(), "New text");
    EXPECT_EQ(stored(acme), "Old");

    // The notice is cleared by hand, then the same draft is saved again without retyping, which
    // shows that the failed attempt lost nothing.
    model->setActionFailed(false);
    panel->save();
    settle();
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(stored(acme), "New text");
}

TEST_F(CompanySummaryTest, TextWhoseSaveFailedAfterMovingOnWaitsForItsCompany) {
    panel->beginEditing();
    type("Not yet stored");
    organizer.failNext(busy());
    model->setSelectedThread(birch);
    settle();
    EXPECT_TRUE(model->actionFailed());
    EXPECT_FALSE(panel->editing());
    // Coming back to Acme reopens the editor with the unsaved draft. On Birch the editor had to
    // stay closed, so the draft is kept by company and not simply left in the editor.
    model->setSelectedThread(acme);
    settle();
    EXPECT_TRUE(panel->editing());
    EXPECT_EQ(panel->draft(), "Not yet stored");
}

TEST_F(CompanySummaryTest, TypingDuringTheSaveStaysInTheEditor) {
    panel->beginEditing();
    type("First");
    panel->save();
    // Changes the draft while "First" is being written. The finished save may store "First" but
    // must neither close the editor nor put the older text back.
    type("First and more");
    settle();
    EXPECT_EQ(stored(acme), "First");
    EXPECT_TRUE(panel->editing());
    EXPECT_EQ(panel->draft(), "First and more");

    // Moving on while that save runs sends the newer text after it.
    panel->save();
    // Now "First and more" is in flight and a newer draft exists. Leaving the company must queue
    // that draft behind the running write; in the other order the older text would win.
    type("First, more and last");
    model->setSelectedThread(birch);
    EXPECT_FALSE(panel->editing());
    settle();
    EXPECT_EQ(stored(acme), "First, more and last");
    EXPECT_FALSE(panel->editing());
}

TEST_F(CompanySummaryTest, EditorHeightStaysWithinBounds) {
    panel->show();
    panel->beginEditing();
    EXPECT_EQ(panel->editor()->height(), CompanySummaryView::editorMinimum);
    QStringList lines;
    // Thirty lines need far more room than the maximum, so the height has to stop exactly there.
    for (int i = 0; i < 30; ++i) lines << QStringLiteral("line %1").arg(i);
    type(lines.join('\n'));
    EXPECT_EQ(panel->editor()->height(), CompanySummaryView::editorMaximum);
    // The exact height of three lines depends on the font, so only the two bounds are checked
    // after the text shrinks again.
    type("one\ntwo\nthree");
    EXPECT_GE(panel->editor()->height(), CompanySummaryView::editorMinimum);
    EXPECT_LE(panel->editor()->height(), CompanySummaryView::editorMaximum);
}

TEST_F(CompanySummaryTest, TagRowFollowsTheModelsOrderAndLeadsOnce) {
    EXPECT_FALSE(panel->tagRow()->isVisibleTo(panel.get()));
    const QUuid zebra = organizer.createTag("Zebra", std::nullopt).id;
    const QUuid apple = organizer.createTag("apple", std::nullopt).id;
    const QUuid mango = organizer.createTag("Mango", std::nullopt).id;
    run(model->refresh());
    panel->setThreadTags({QUuid::createUuid()});
    EXPECT_FALSE(panel->tagRow()->isVisibleTo(panel.get())) << "ids without a tag record show nothing";

    // The ids arrive neither in creation order nor by name. The row shows apple, Mango, Zebra,
    // where a case-sensitive sort would put "apple" last. Only the first chip is spoken with
    // "Tags: ", and the unknown id adds no chip.
    panel->setThreadTags({zebra, mango, apple, QUuid::createUuid()});
    EXPECT_TRUE(panel->tagRow()->isVisibleTo(panel.get()));
    QStringList spoken;
    for (EmailTagChips* chip : panel->chips()) spoken << chip->accessibleName();
    EXPECT_EQ(spoken, (QStringList{"Tags: apple", "Mango", "Zebra"}));
}

// The company page hosts the panel and hands it the tags of every email of the company,
// also of emails its tag filter hides.
TEST_F(CompanySummaryTest, CompanyPageHostsThePanelWithEveryCarriedTag) {
    const QUuid hot = organizer.createTag("Hot", std::nullopt).id;
    const QUuid cold = organizer.createTag("Cold", std::nullopt).id;
    const QUuid a2 = file("a2", "Acme", Clock::WallTime(std::chrono::hours(24 * 20003)));
    organizer.setEmailTag(hot, a1, true);
    organizer.setEmailTag(cold, a2, true);
    run(model->refresh());
    show(acme);
    ThreadTimelineView::Inputs inputs;
    inputs.model = model.get();
    ThreadTimelineView page(std::move(inputs));
    // Only a1 carries Hot, so this filter hides a2. Cold, which only a2 carries, must still reach
    // the panel.
    model->setThreadTagFilter({hot});
    settle();
    ASSERT_NE(page.summary(), nullptr);
    EXPECT_EQ(page.summary()->parentWidget(), page.summarySlot());
    QStringList spoken;
    for (EmailTagChips* chip : page.summary()->chips()) spoken << chip->accessibleName();
    EXPECT_EQ(spoken, (QStringList{"Tags: Cold", "Hot"}));
}

// Snapshots to look at: placeholder, summary, editing, tag row.
TEST_F(CompanySummaryTest, Snapshots) {
    ViewSnapshot::pinFont();
    const QUuid hot = organizer.createTag("Hot", std::nullopt).id;
    const QUuid cold = organizer.createTag("Cold", std::nullopt).id;
    run(model->refresh());
    // Puts the panel into a temporary frame with the window color and saves a picture of it. The
    // frame would delete its children at the end of the lambda, while the fixture owns the panel,
    // so the panel is taken out before the frame goes.
    const auto shoot = [&](const QString& name) {
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, KitEnvironment::color(&frame, VantelTheme::Token::window));
        frame.setPalette(palette);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(32, 12, 32, 12);
        panel->setParent(&frame);
        layout->addWidget(panel.get());
        layout->addStretch();
        EXPECT_FALSE(ViewSnapshot::save(frame, name, QSize(520, 200)).isEmpty());
        panel->setParent(nullptr);
    };
    shoot("company-summary-placeholder");
    organizer.setCompanyNote(acme,
                             "Met their team at the fair. They want the portfolio before Friday; ask about "
                             "the Berlin office.");
    run(model->refresh());
    panel->setThreadTags({hot, cold});
    shoot("company-summary-tags");
    panel->beginEditing();
    shoot("company-summary-editing");
}

}  // namespace
}  // namespace vantel::test
