// The note window's tracker button: where it stands, what it loads for the shown email,
// and the notice of a failed filing.
#include "NoteViewFixture.h"

#include "Doubles/InMemoryApplications.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Tracker/TrackerMenuModel.h"
#include "Tracker/Views/TrackerMenuButton.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMenu>

using namespace vantel;
using namespace vantel::test;

namespace {

// Runs each store call at once, on this thread.
class AtOnceStoreCaller final : public StoreCaller {
public:
    // Keeps a reference, so the store has to outlive this caller.
    explicit AtOnceStoreCaller(ApplicationServing& store) : store_(store) {}
    bool servesApprovals() const override { return false; }
    // The job is finished when post() returns, and an exception it lets out passes straight to
    // whoever posted it.
    void post(Job job) override { job(TrackerServices{store_, nullptr}); }

private:
    ApplicationServing& store_;
};

// Puts a real TrackerMenuModel over an in-memory application store, so tests can prepare
// applications directly and then read what the button makes of them.
class NoteTracker : public NoteViewFixture {
protected:
    void SetUp() override { ViewSnapshot::pinFont(); }
    // The inspector preference goes in before the view is built, so the window opens in that form.
    NoteEditorView& makeTrackerView(QSize size = {480, 560}, bool inspector = false) {
        preferences->defaults().set(NoteEditorView::showsInspectorKey, inspector);
        NoteEditorView::Options options;
        options.trackerMenu = &menu;
        return makeView(std::move(options), {}, size);
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Adds an application at Acme and returns its ID; the role is the title the button and its
    // menu show.
    QUuid item(const QString& role) {
        return applications.newApplication(std::nullopt, "acme.com", "Acme", role, {});
    }

    // Declared before the menu, whose store caller refers to it.
    InMemoryApplications applications{clock};
    TrackerMenuModel menu{std::make_unique<AtOnceStoreCaller>(applications), clock};
};

TEST_F(NoteTracker, TheButtonLeadsTheChipRowAndTheInspector) {
    makeTrackerView();
    showNote("a", "A's note");
    settle();
    TrackerMenuButton* chip = view->chipTrackerButton();
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisibleTo(view.get()));
    EXPECT_EQ(chip->text(), "Add to Tracker");
    EXPECT_TRUE(view->chipRowSlot()->isVisibleTo(view.get()))
        << "the tracker button alone fills the chip row";
    EXPECT_TRUE(QFileInfo::exists(ViewSnapshot::save(*view, "note-tracker-chip-row", {480, 560})));

    const QUuid engineer = item("Engineer");
    // Files the email directly in the store: the reference stands for the email's identity and is
    // then moved to the application. This happens before the new view loads, so the button opens
    // with "Engineer".
    const QUuid reference = applications.trackerReference(identityOf("a"), {}, std::nullopt);
    applications.moveEmail(reference, engineer);
    // Destroyed by hand because makeView() builds the new view before it lets go of the old one,
    // and for that moment both would share the menu model.
    view.reset();
    makeTrackerView({720, 560}, true);
    showNote("a", "A's note");
    settle();
    // value(0) gives an empty string when there are no sections, so the check fails instead of
    // reading out of range.
    EXPECT_EQ(view->inspectorSections().value(0), "Tracker");
    ASSERT_NE(view->inspectorTrackerButton(), nullptr);
    EXPECT_EQ(view->inspectorTrackerButton()->text(), "Engineer");
    EXPECT_EQ(view->inspectorTrackerButton()->accessibleDescription(), "In Engineer");
    ViewSnapshot::save(*view, "note-tracker-inspector", {720, 560});
}

TEST_F(NoteTracker, LoadsTheShownEmailAndWaitsWhileCovered) {
    makeTrackerView();
    showNote("a", "A's note");
    settle();
    EXPECT_EQ(menu.identity(), identityOf("a"));
    EXPECT_EQ(menu.label().title, QString("Subject a"));

    // While the view is inert, showing "b" leaves the menu on "a"; the load is made up once the
    // view is active again.
    view->setInert(true);
    showNote("b", "B's note");
    settle();
    EXPECT_EQ(menu.identity(), identityOf("a")) << "no load while covered";
    view->setInert(false);
    settle();
    EXPECT_EQ(menu.identity(), identityOf("b"));
}

TEST_F(NoteTracker, AFailedFilingShowsANoticeUntilTheEmailChanges) {
    const QUuid engineer = item("Engineer");
    makeTrackerView();
    SelectedMessage fromAcme = selectedMessage("a");
    // The sender's domain gives the email its company, acme.com, the one the "Engineer"
    // application belongs to. The message is changed by hand, so the note is stored and the email
    // selected in two steps instead of through showNote().
    fromAcme.sender = Field<QString>::value("Jo <jo@acme.com>");
    storeNote("a", "A's note");
    select(MailAccess::message(fromAcme));
    settle();
    ASSERT_EQ(menu.company().value_or(CompanyIdentity{}).key, "acme.com");
    // Armed after the email has loaded, so the filing meets the error and not the load.
    applications.failNext(OrganizerError(OrganizerError::Case::database));
    TrackerMenuButton* chip = view->chipTrackerButton();
    ASSERT_TRUE(runMenuCommand(chip->commands(), "Engineer"));
    settle();
    const auto notices = view->shownNotices();
    // Stops the test here if there is no notice, as back() on an empty list is undefined.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "Vantel couldn't add this email. Try again.");
    EXPECT_TRUE(view->notice()->isVisibleTo(view.get()));
    // Waits in real time; the fixture's virtual timers are not what this fade runs on.
    QTest::qWait(400);  // the notice fades in
    ViewSnapshot::save(*view, "note-tracker-failure-notice", {480, 560});

    showNote("b", "B's note");
    settle();
    EXPECT_TRUE(view->shownNotices().empty());
    (void)engineer;
}

TEST_F(NoteTracker, UnfileableEmailsDimTheButton) {
    makeTrackerView();
    showNote("a", "A's note");
    settle();
    // Shows the menu an email without an identity, which can't be filed. The button dims to half
    // opacity and its menu holds just the reason.
    [[maybe_unused]] auto clearing = menu.show(std::nullopt, {}, std::nullopt);
    settle();
    TrackerMenuButton* chip = view->chipTrackerButton();
    EXPECT_EQ(chip->opacity(), 0.5);
    EXPECT_EQ(menuTitles(chip->commands()),
              QStringList{"Only emails with a Message-ID can go in a tracker."});
}

}  // namespace
