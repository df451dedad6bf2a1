// The setup window: its footer on each page, its keys, the close button's question and
// the skip sheet, and the mail page's blocks for each state of the permission.
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetWindow.h"
#include "Mail/ChosenThunderbird.h"
#include "Setup/Views/ChoiceWord.h"
#include "Setup/Views/MailPage.h"
#include "Setup/Views/SentenceText.h"
#include "Setup/Views/SetupPages.h"
#include "Setup/Views/SkipSheet.h"
#include "SetupFixture.h"
#include "Tracker/InternshipsModel.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QApplication>
#include <QCoroTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Works a shown setup window as a user would, by keys, clicks and closing, and then compares its
// footer, focus, sentences and stored settings. A test calls open first, moves the flow or the
// wizard, and settles before it looks, because the window catches up through the event loop.
// Permission states come from the shared asker: a test sets its answer and waits for the wizard to
// refresh, which is what brings the answer to the page. Tests that open several windows keep the
// same store and asker throughout.
struct SetupWindowTest : ::testing::Test, SetupWindowFixture {
    void settle() {
        // One event can post others, such as a layout request, so a single pass may leave the
        // window half updated.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The visible footer: buttons by title, the step label in brackets.
    QString footer() {
        // Visibility is asked relative to the window, so the result depends on what the page hides
        // and not on whether the window itself is on screen. The main button is listed without a
        // check, as each page expects one.
        QStringList parts;
        if (view->backButton()->isVisibleTo(view.get())) parts << "Back";
        if (view->skipButton()->isVisibleTo(view.get())) parts << "Skip";
        if (view->stepLabel()->isVisibleTo(view.get())) parts << "[" + view->stepLabel()->text() + "]";
        parts << view->primaryButton()->text();
        return parts.join(", ");
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sends the key where a real one would go, to the widget with the focus, and to the window
        // itself when nothing has it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k), modifiers);
        settle();
    }
};

TEST_F(SetupWindowTest, FooterFollowsThePage) {
    open();
    const std::vector<std::pair<SetupPage, QString>> pages{
        {SetupPage::welcome, "Skip, Set up Vantel"},
        {SetupPage::place, "Back, Skip, [1 of 4], Continue"},
        {SetupPage::mail, "Back, Skip, [3 of 4], Check Again"},
        {SetupPage::online, "Back, Skip, [4 of 4], Finish"},
        {SetupPage::done, "Open Mail Stand-in"},
    };
    for (const auto& [page, expected] : pages) {
        // Set straight on the flow, so pages can be visited out of order without meeting what the
        // buttons in between would ask for.
        wizard().flow().setPage(page);
        settle();
        EXPECT_EQ(footer(), expected);
        EXPECT_EQ(view->width(), 640);
        // The width is the same on each page while the height may grow with the content, so only a
        // lower bound is checked.
        EXPECT_GE(view->height(), 398);
    }
}

TEST_F(SetupWindowTest, KeysGoBackAskToSkipAndPressTheMainButton) {
    open();
    // Focus belongs to the active window: without this, focusWidget could be null and the keys
    // would go to the window instead of to a button.
    view->activateWindow();
    key(Qt::Key_Escape);  // used up on welcome, nothing moves
    EXPECT_EQ(wizard().flow().page(), SetupPage::welcome);
    key(Qt::Key_Return);
    EXPECT_EQ(wizard().flow().page(), SetupPage::place);
    // The sign tells the direction: 18 for a page reached by going on, -18 further down for one
    // reached by going back.
    EXPECT_EQ(view->arrivalOffset(), 18);
    ChoiceWord* presence = nullptr;
    // The word is looked up among the page's children by what it chooses, since the window has no
    // accessor for it.
    for (ChoiceWord* word : view->findChildren<ChoiceWord*>())
        if (word->word() == SetupWord::presence) presence = word;
    ASSERT_TRUE(presence);
    presence->setFocus();
    settle();
    EXPECT_EQ(wizard().focusedWord(), SetupWord::presence);
    key(Qt::Key_Return);  // opens the word's menu, the page stays
    EXPECT_EQ(wizard().flow().page(), SetupPage::place);
    EXPECT_TRUE(presence->menu()->isVisible());
    // Closed before the next key, so that Escape is tested on the page and not on an open menu.
    presence->menu()->close();
    settle();
    key(Qt::Key_Escape);
    EXPECT_EQ(wizard().flow().page(), SetupPage::welcome);
    EXPECT_EQ(view->arrivalOffset(), -18);
    // Ctrl and the full stop ask to skip, even on the welcome page, where Escape does nothing.
    key(Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(wizard().askingSkip());
    ASSERT_TRUE(view->skipSheet());
}

TEST_F(SetupWindowTest, ReturnPressesTheFocusedButton) {
    open();
    view->activateWindow();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view->primaryButton());
    key(Qt::Key_Return);  // nothing chosen: the main button
    EXPECT_EQ(wizard().flow().page(), SetupPage::place);
    // The focus has to be on the main button again after the page change, or a second Return would
    // go somewhere else.
    EXPECT_EQ(QApplication::focusWidget(), view->primaryButton());
    view->backButton()->setFocus();
    settle();
    // Qt gives the keypad's Enter a key code of its own, apart from Return, so it needs its own
    // check.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QTest::qWait(300);  // the press is animated
    EXPECT_EQ(wizard().flow().page(), SetupPage::welcome);
    // Back is gone from the welcome page: the keyboard waits on the main button again.
    EXPECT_EQ(QApplication::focusWidget(), view->primaryButton());
    // Back on welcome, Return goes on to the place page, and Skip is then pressed from there. The
    // page must still be place afterwards: asking to skip doesn't move the flow.
    key(Qt::Key_Return);
    view->skipButton()->setFocus();
    settle();
    key(Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_TRUE(wizard().askingSkip());
    EXPECT_EQ(wizard().flow().page(), SetupPage::place);
    EXPECT_TRUE(view->skipSheet());
}

TEST_F(SetupWindowTest, TheKeyboardComesBackToTheMainButtonAfterTheMailIsAsked) {
    // The main button is disabled while the mail opens: the keyboard Qt moves on to Back
    // returns to it, so Return does not go back from the page.
    SetupServices slow = services();
    // The launch takes 150 ms, long enough to see the button disabled while it runs, and then
    // succeeds, unlike the fixture's own, which fails.
    slow.launchMail = []() -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
        co_return true;
    };
    asker->checked = MailAutomationAccess::mailNotRunning;
    // check says that the mail isn't running, while the one queued answer lets ask succeed. The
    // two differ so that the page starts with something to open and ends with access.
    asker->asks = {MailAutomationAccess::allowed};
    open(false, slow);
    wizard().flow().setPage(SetupPage::mail);
    view->activateWindow();
    settle();
    // Gives the page's own check time to finish, so the button is enabled and focused before
    // Return is pressed.
    QTest::qWait(50);
    ASSERT_EQ(QApplication::focusWidget(), view->primaryButton());
    key(Qt::Key_Return);
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    // Well over the 150 ms of the launch, so the button should be back by now.
    QTest::qWait(400);
    settle();
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), view->primaryButton());
    // Had the focus stayed on Back, a Return would leave this page; the page and the focus are
    // both checked for that reason.
    EXPECT_EQ(wizard().flow().page(), SetupPage::mail);
}

TEST_F(SetupWindowTest, CloseAsksFirstAndTheSheetKeepsOrSkips) {
    open();
    wizard().flow().setPage(SetupPage::place);
    settle();
    // close returns false when the window refuses the close event, and the window stays up behind
    // its sheet.
    EXPECT_FALSE(view->close());  // asks instead
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(view->skipSheet());
    // The report is a text of what is wrong with the sheet's bounds, so an empty one passes and
    // anything else is printed.
    EXPECT_EQ(SheetBounds::report(*view->skipSheet()), "");
    // Attached to setup's window, with no minimise or maximise.
    EXPECT_TRUE(SheetWindow::isAttached(view->skipSheet()));
    QTest::keyClick(view->skipSheet(), Qt::Key_Return);  // Continue Setup
    settle();
    EXPECT_FALSE(wizard().askingSkip());
    EXPECT_FALSE(view->skipSheet());
    EXPECT_EQ(wizard().flow().page(), SetupPage::place);

    // Asked again, because the first answer took the sheet away: Return and Escape must both keep
    // setup going, and each needs a sheet of its own.
    wizard().requestSkip();
    settle();
    ASSERT_TRUE(view->skipSheet());
    QTest::keyClick(view->skipSheet(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(wizard().askingSkip());

    wizard().requestSkip();
    settle();
    ASSERT_TRUE(view->skipSheet());
    // Skipping ends setup for good: the version is stored, the window goes away and closed is
    // reported.
    view->skipSheet()->skipButton()->click();
    settle();
    EXPECT_EQ(store->setupVersion(), 1);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(calls.contains("closed"));
}

// Run again, setup keeps every choice when skipped, and the sheet says so.
TEST_F(SetupWindowTest, SkippingARunAgainSaysTheSettingsStay) {
    // Reads the sheet through view at each call, so the same lambda serves both the first window's
    // sheet and the second's.
    const auto words = [&] {
        QStringList texts;
        for (const KitLabel* label : view->skipSheet()->findChildren<KitLabel*>()) texts << label->text();
        return texts.join(u'\n');
    };
    open();
    wizard().requestSkip();
    settle();
    ASSERT_TRUE(view->skipSheet());
    EXPECT_TRUE(words().contains(SkipSheet::explanation));
    view->skipSheet()->skipButton()->click();
    settle();

    // Set before open, so the flow is built over a store that already holds a choice.
    store->setPresence(AppPresence::menuBar);
    // The empty services fall back to the fixture's own, and the last argument makes this a run
    // that isn't the first.
    open(false, {}, false);
    wizard().requestSkip();
    settle();
    ASSERT_TRUE(view->skipSheet());
    EXPECT_FALSE(words().contains(QStringLiteral("usual settings"))) << words().toStdString();
    EXPECT_TRUE(words().contains(SkipSheet::keptExplanation));
    view->skipSheet()->skipButton()->click();
    settle();
    EXPECT_EQ(store->presence(), AppPresence::menuBar) << "the choice is kept, as the sheet says";
}

TEST_F(SetupWindowTest, ClosingOnDoneClosesAndReopeningStartsAtWelcome) {
    open();
    wizard().flow().setPage(SetupPage::done);
    settle();
    // On the done page there is nothing left to skip, so the close is accepted at once, without a
    // sheet.
    EXPECT_TRUE(view->close());
    EXPECT_TRUE(calls.contains("closed"));
    // A new flow over the same store: the page reached last time isn't carried over.
    open();
    EXPECT_EQ(wizard().flow().page(), SetupPage::welcome);
}

TEST_F(SetupWindowTest, MailPageBlocksFollowTheAccess) {
    // access empty means that only the page's own check has run. note asks the wizard for the mail
    // as well, whose failed launch adds the ✗ line. has and hasNot are pieces of the page's text,
    // with what can be chosen in square brackets.
    struct Case {
        const char* name;
        MailClient client;
        std::optional<MailAutomationAccess> access;
        bool note;
        QStringList has;
        QStringList hasNot;
    };
    const std::vector<Case> cases{
        {"unknown",
         MailClient::appleMail,
         std::nullopt,
         false,
         {"choose Check Again"},
         {"✓", "✗", "[Continue Without It]"}},
        {"not running",
         MailClient::appleMail,
         MailAutomationAccess::mailNotRunning,
         false,
         {"[Continue Without It]"},
         {"✗"}},
        {"not running + note",
         MailClient::appleMail,
         MailAutomationAccess::mailNotRunning,
         true,
         {"✗ Mail Stand-in isn't running.", "[Continue Without It]"},
         {}},
        {"denied",
         MailClient::appleMail,
         MailAutomationAccess::denied,
         false,
         {"✗ Vantel can't see Mail Stand-in yet", "or continue."},
         {"choose Check Again"}},
        {"allowed",
         MailClient::appleMail,
         MailAutomationAccess::allowed,
         false,
         {"✓ Vantel can see Mail Stand-in."},
         {"Check Again"}},
        {"gmail", MailClient::gmail, std::nullopt, false, {"[Add to Chrome]"}, {"stand-in", "✓", "✗"}},
        {"both",
         MailClient::both,
         MailAutomationAccess::allowed,
         false,
         {"[Add to Chrome]", "✓ Vantel can see Mail Stand-in."},
         {}},
    };
    for (const Case& c : cases) {
        open(true);
        SetupChoices choices = wizard().flow().choices();
        choices.client = c.client;
        // The client is set before the page, so the mail page is shown for the right one from the
        // start.
        wizard().flow().setChoices(choices);
        wizard().flow().setPage(SetupPage::mail);
        settle();  // the page's own check runs: not asked
        if (c.access) {
            // The permission is refreshed after the page's own check has settled, so that this
            // answer is the later one and stays.
            asker->checked = *c.access;
            QCoro::waitFor(wizard().refreshMailAccess());
            if (c.note) QCoro::waitFor(wizard().askMail());  // launching fails
            // Put back because the asker is shared: the next case's window must find not asked
            // when its page runs its own check.
            asker->checked = MailAutomationAccess::notAsked;
        }
        settle();
        // Fetched after settling, so it is the page the window shows now. The cast gives null for
        // another kind of page, hence the assertion.
        auto* page = qobject_cast<MailPage*>(view->page());
        ASSERT_TRUE(page) << c.name;
        // Joined into one text, so a case can look for a phrase without knowing which block holds
        // it.
        const QString shown = page->shownTexts().join("\n");
        EXPECT_TRUE(shown.startsWith("I read my mail in ")) << c.name;
        for (const QString& text : c.has)
            EXPECT_TRUE(shown.contains(text)) << c.name << ": " << text.toStdString();
        for (const QString& text : c.hasNot)
            EXPECT_FALSE(shown.contains(text)) << c.name << ": " << text.toStdString();
    }
}

TEST_F(SetupWindowTest, TheWindowFitsTheMailPageAfterBackAndAPermissionChange) {
    // The page's area is as tall as the page needs once its layouts settle (else its last
    // line is cut off), and the window shrinks back after.
    const auto cutOff = [this]() -> QStringList {
        QWidget* page = view->page();
        // The text wraps, so the height needed depends on the width the page really has.
        const int needed = page->heightForWidth(page->width());
        // An empty list means that nothing is cut off; otherwise the entry carries both heights
        // for the failure message.
        if (page->height() >= needed) return {};
        return {QStringLiteral("page %1 high, needs %2").arg(page->height()).arg(needed)};
    };
    open(true);
    SetupChoices choices = wizard().flow().choices();
    choices.client = MailClient::appleMail;
    wizard().flow().setChoices(choices);
    wizard().flow().setPage(SetupPage::place);
    settle();
    // The place page's height at the start is the yardstick: after all the changes the window has
    // to come back to exactly this.
    const int before = view->height();
    // Both orders are run, so the page goes from allowed to denied and the other way, and a height
    // left over from one state would show in the next.
    const std::pair<MailAutomationAccess, MailAutomationAccess> changes[] = {
        {MailAutomationAccess::allowed, MailAutomationAccess::denied},
        {MailAutomationAccess::denied, MailAutomationAccess::allowed},
    };
    for (const auto& [first, then] : changes) {
        for (const MailAutomationAccess access : {first, then}) {
            wizard().flow().setPage(SetupPage::mail);
            settle();
            asker->checked = access;
            QCoro::waitFor(wizard().refreshMailAccess());
            settle();
            EXPECT_TRUE(cutOff().isEmpty()) << cutOff().join(", ").toStdString();
            // Leaves the mail page each time, so that the next access meets a page newly come to
            // and not one already sized.
            wizard().goBack();
            settle();
        }
    }
    wizard().flow().setPage(SetupPage::place);
    settle();
    EXPECT_EQ(view->height(), before);
}

TEST_F(SetupWindowTest, MailPageOffersTheAddOnWhenThunderbirdIsTheClient) {
    // Made before open and kept for the whole test: while it is here the pages speak of
    // Thunderbird, and its fields set what is known of the installation and the add-on.
    ChosenThunderbird thunderbird;
    struct Case {
        const char* name;
        MailAutomationAccess access;
        bool installed;
        QStringList has;
        QStringList hasNot;
        // Has a default so that only the one case that needs it has to name it.
        bool switchedOff = false;
    };
    const std::vector<Case> cases{
        {"not running",
         MailAutomationAccess::mailNotRunning,
         true,
         {"through its Vantel add-on", "Open Thunderbird, and Vantel checks again.", "[Continue Without It]"},
         {"stand-in", "✗"}},
        {"not installed",
         MailAutomationAccess::mailNotRunning,
         false,
         {"✗ Thunderbird isn't installed.", "[Continue Without It]"},
         {"checks again"}},
        {"add-on not connected",
         MailAutomationAccess::denied,
         true,
         {"✗ Vantel can't see Thunderbird yet", "[Add Vantel to Thunderbird], or continue."},
         {"stand-in", "Check Again"}},
        // Adding it again would change nothing: the page says how to switch it on.
        {"add-on switched off",
         MailAutomationAccess::denied,
         true,
         {"✗ Vantel can't see Thunderbird yet", "switch Vantel on."},
         {"Add Vantel"},
         true},
        {"connected", MailAutomationAccess::allowed, true, {"✓ Vantel can see Thunderbird."}, {"Add Vantel"}},
    };
    for (const Case& c : cases) {
        // Set before open, so that the page's first check already sees this case's Thunderbird.
        thunderbird.installed = c.installed;
        thunderbird.switchedOff = c.switchedOff;
        thunderbird.advice = c.switchedOff ? QStringLiteral("In Thunderbird, switch Vantel on.") : QString();
        open(false);
        wizard().flow().setPage(SetupPage::mail);
        settle();
        asker->checked = c.access;
        QCoro::waitFor(wizard().refreshMailAccess());
        settle();
        const QString shown = qobject_cast<MailPage*>(view->page())->shownTexts().join("\n");
        for (const QString& text : c.has)
            EXPECT_TRUE(shown.contains(text)) << c.name << ": " << shown.toStdString();
        for (const QString& text : c.hasNot)
            EXPECT_FALSE(shown.contains(text)) << c.name << ": " << text.toStdString();
        // Not running and not installed share one access value, so the main button reads the same
        // for both; only the page's words tell them apart.
        if (c.access == MailAutomationAccess::mailNotRunning) {
            EXPECT_EQ(wizard().primaryTitle(), "Open Thunderbird") << c.name;
        }
        // Both denied cases are compared: the done page's sentence speaks of being switched off
        // exactly when the add-on is.
        if (c.access == MailAutomationAccess::denied)
            EXPECT_EQ(wizard().doneSentence().contains("switched off"), c.switchedOff) << c.name;
    }
}

// Thunderbird reopened sees the add-on a while after it runs without it: the access stays
// "denied" all along, and the page's words follow the profile at the page's next check.
TEST_F(SetupWindowTest, MailPageFollowsTheAddOnsAdviceWhileTheAccessStaysTheSame) {
    ChosenThunderbird thunderbird;
    thunderbird.advice = QStringLiteral("Add Vantel to Thunderbird, then follow what Vantel says.");
    open(false);
    wizard().flow().setPage(SetupPage::mail);
    settle();
    // The answer stays denied until the end of the test, so a change in the words can't come from
    // a change in the access.
    asker->checked = MailAutomationAccess::denied;
    QCoro::waitFor(wizard().refreshMailAccess());
    settle();
    auto* page = qobject_cast<MailPage*>(view->page());
    ASSERT_TRUE(page->shownTexts().join("\n").contains("then follow what Vantel says"));
    // Measured with the short advice showing, to compare with the longer text below.
    const int before = view->height();
    thunderbird.advice = QStringLiteral(
        "Vantel is in Thunderbird now. Quit and reopen Thunderbird, then open its ☰ menu, choose \"Vantel "
        "added to Thunderbird\" and choose Enable.");
    // Nothing is refreshed by hand here: the page has to check again by itself within 5 seconds.
    // page is the pointer taken earlier, so the words must change in the same page.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->shownTexts().join("\n").contains("choose Enable."); }, 5000))
        << page->shownTexts().join("\n").toStdString();
    settle();
    EXPECT_GT(view->height(), before) << "the window grows to the longer words";
}

// Where the desktop shows no tray, setup offers no tray to keep Vantel in.
TEST_F(SetupWindowTest, ThePlacePageOffersTheTrayOnlyWhereThereIsOne) {
    for (bool tray : {true, false}) {
        // Starts from the fixture's services, as open ignores a set without a mail asker.
        SetupServices custom = services();
        custom.trayAvailable = [tray] { return tray; };
        open(false, custom);
        wizard().flow().setPage(SetupPage::place);
        settle();
        SentenceText* question = view->page()->question();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->accessibleName(), tray ? QStringLiteral("Keep Vantel in my tray.")
                                                   : QStringLiteral("Keep Vantel in my taskbar."));
        // With no tray there is nothing to choose between, so the sentence is plain text with no
        // choice word in it.
        EXPECT_EQ(question->findChildren<ChoiceWord*>().isEmpty(), !tray);
        // The stored choice has to agree with the sentence, or setup would keep Vantel in a tray
        // that isn't there.
        EXPECT_EQ(wizard().flow().choices().presence, tray ? AppPresence::menuBar : AppPresence::dock);
    }
}

TEST_F(SetupWindowTest, TheJobEmailSentenceReadsForEveryRange) {
    const std::vector<std::pair<QString, QString>> cases{
        {"2 weeks", "Sort my job application emails, looking back 2 weeks."},
        {"a year", "Sort my job application emails, looking back a year."},
        {"all of it", "Sort my job application emails, looking back through all of it."},
    };
    open(false);
    // The range is part of the sentence only when sorting is on, so usage and sort are chosen
    // before the page is shown.
    wizard().choose(SetupWord::usage, "job hunting");
    wizard().choose(SetupWord::sort, "Sort");
    wizard().flow().setPage(SetupPage::internships);
    settle();
    // The last range needs the word through after back and the others don't, which is why whole
    // sentences are compared and not just the range.
    for (const auto& [range, sentence] : cases) {
        wizard().choose(SetupWord::range, range);
        settle();
        ASSERT_NE(view->page()->question(), nullptr);
        EXPECT_EQ(view->page()->question()->accessibleName(), sentence);
    }
    // Turning sorting off drops the range from the sentence, whichever one was chosen last.
    wizard().choose(SetupWord::sort, "Don't sort");
    settle();
    EXPECT_EQ(view->page()->question()->accessibleName(), "Don't sort my job application emails.");
}

// The tracker's items load after each filing: the done page's count follows them.
TEST_F(SetupWindowTest, TheDoneSentenceFollowsTheTrackersItems) {
    InternshipsModel internships{nullptr};
    SetupServices custom = services();
    custom.internships = &internships;
    open(false, custom);
    wizard().choose(SetupWord::usage, "job hunting");
    wizard().choose(SetupWord::sort, "Sort");
    // Access is allowed so that the done page has no missing permission to report in place of the
    // count.
    asker->checked = MailAutomationAccess::allowed;
    QCoro::waitFor(wizard().refreshMailAccess());
    wizard().flow().setPage(SetupPage::done);
    settle();
    // The tracker is still empty, so there is no count to give yet.
    EXPECT_EQ(view->page()->question()->accessibleName(), "You're set.");
    // Two groups with one application each give 2 companies and 2 applications. The page is
    // already showing when they arrive, so it has to follow the model without being opened again.
    std::vector<CompanyGroup> groups(2);
    groups[0].id = "acme";
    groups[0].applications = std::vector<ApplicationSummary>(1);
    groups[1].id = "globex";
    groups[1].applications = std::vector<ApplicationSummary>(1);
    internships.setGroups(groups);
    settle();
    EXPECT_EQ(view->page()->question()->accessibleName(), "Found 2 companies and 2 applications.");
    EXPECT_EQ(view->primaryButton()->text(), "Open Home");
}

TEST_F(SetupWindowTest, MailPageWithoutGmailOfferedAsksPlainly) {
    open(false);
    wizard().flow().setPage(SetupPage::mail);
    settle();
    const QStringList shown = qobject_cast<MailPage*>(view->page())->shownTexts();
    EXPECT_EQ(shown[0], "Vantel needs to see which email you're reading.");
    EXPECT_TRUE(shown[1].startsWith("So your note follows it."));
}

}  // namespace
}  // namespace vantel::test
