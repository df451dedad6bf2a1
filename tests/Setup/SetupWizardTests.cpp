// The choice words, the wizard's buttons, steps, mail permission and done sentences, and
// the services' Gmail day count.
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Mail/Bridge/GmailBridge.h"
#include "Setup/Wizard/SetupWizard.h"
#include "Tracker/InternshipsModel.h"

#include <QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

namespace vantel::test {
namespace {

// Answers each ask with the next queued access and counts the calls.
class FakeAsker final : public MailPermissionAsking {
public:
    // Once the queue is empty, ask() answers with the checked value, so a test sets this only when
    // asking must give something other than checking.
    std::deque<MailAutomationAccess> asks;
    MailAutomationAccess checked = MailAutomationAccess::notAsked;
    int askCount = 0;
    QCoro::Task<MailAutomationAccess> ask() override {
        ++askCount;
        // Copied by value, because pop_front destroys the element that front() refers to.
        const MailAutomationAccess answer = asks.empty() ? checked : asks.front();
        if (!asks.empty()) asks.pop_front();
        co_return answer;
    }
    QCoro::Task<MailAutomationAccess> check() override { co_return checked; }
};

// The service callbacks and the flow refer to the members above the wizard. Being declared last,
// it is destroyed first, while all of them are still alive. What the wizard does is read back from
// two logs: spoken for announcements and calls for services, in the order they happened.
struct WizardTest : ::testing::Test {
    std::unique_ptr<PreferencesStore> store = PreferencesStore::ephemeral();
    std::shared_ptr<FakeAsker> asker = std::make_shared<FakeAsker>();
    QStringList spoken;
    QStringList calls;
    bool launches = false;
    InternshipsModel internships{nullptr};
    std::unique_ptr<SetupWizard> wizard;

    WizardTest() { make(true); }

    // Builds a new wizard over the same store, asker and logs. Whatever an earlier wizard wrote or
    // recorded is still there, so a test that compares the whole call list must clear it first.
    void make(bool firstRun) {
        SetupServices services;
        services.mail = asker;
        services.launchMail = [this]() -> QCoro::Task<bool> {
            calls << "launchMail";
            co_return launches;
        };
        services.announce = [this](const QString& text) { spoken << text; };
        services.startScan = [this](const ScanRange& range) {
            calls << "scan " + SetupWording::describe(range);
        };
        services.makeTracker = [this](const StarterTracker& s) { calls << "make " + s.rawValue(); };
        services.startMailBridge = [this] { calls << "bridge"; };
        services.openHome = [this] { calls << "home"; };
        services.openMail = [this] { calls << "mail"; };
        services.internships = &internships;
        wizard = std::make_unique<SetupWizard>(std::make_unique<SetupFlow>(*store, firstRun), services);
        wizard->setClose([this] { calls << "close"; });
    }
    void choose(SetupWord word, const QString& text) { wizard->choose(word, text); }
    void goTo(SetupPage page) { wizard->flow().setPage(page); }
    // Waits until the task has ended, running the event loop meanwhile, so the checks after it see
    // the final state.
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
    // Fills the model with the given number of companies, each holding the same number of empty
    // applications: groups(3, 2) makes 3 companies and 6 applications in all.
    void groups(int companies, int each) {
        std::vector<CompanyGroup> list;
        for (int i = 0; i < companies; ++i) {
            CompanyGroup group;
            group.id = QString::number(i);
            group.applications = std::vector<ApplicationSummary>(static_cast<std::size_t>(each));
            list.push_back(group);
        }
        internships.setGroups(list);
    }
};

// The third field, true for everything, beats count and unit: 5 years and 1 year both read "all of
// it". A single year is "a year", while a single week or day keeps its digit.
TEST(SetupWordingTest, DescribeRanges) {
    const std::vector<std::pair<ScanRange, QString>> cases{
        {{2, ScanUnit::weeks, false}, "2 weeks"},  {{3, ScanUnit::months, false}, "3 months"},
        {{1, ScanUnit::weeks, false}, "1 week"},   {{1, ScanUnit::days, false}, "1 day"},
        {{5, ScanUnit::years, true}, "all of it"}, {{1, ScanUnit::years, true}, "all of it"},
        {{1, ScanUnit::years, false}, "a year"}};
    for (const auto& [range, text] : cases) EXPECT_EQ(SetupWording::describe(range), text);
}

TEST(SetupWordingTest, ValuesAndLabels) {
    const SetupChoices& c = SetupChoices::defaults();
    EXPECT_EQ(SetupWording::value(SetupWord::presence, c), "tray");
    EXPECT_EQ(SetupWording::value(SetupWord::online, c), "checks for updates once a day");
    EXPECT_EQ(SetupWording::value(SetupWord::starter, c), "deals");
    EXPECT_EQ(label(SetupWord::login, "Don't start"), "Start at log in: Don't start");
    // Ten starter trackers and the closing "nothing yet".
    EXPECT_EQ(SetupWording::options(SetupWord::starter, c.range).size(), 11);
    EXPECT_EQ(SetupWording::options(SetupWord::starter, c.range).last(), "nothing yet");
}

TEST_F(WizardTest, RangeWordKeepsAnEarlierRangeOnOffer) {
    EXPECT_EQ(wizard->options(SetupWord::range).size(), 4);  // 6 months is a preset
    store->setScanRange({3, ScanUnit::months, false});
    // Only a returning user's wizard starts from the stored range. As 3 months is none of the four
    // presets, it is added as a fifth option at the end.
    make(false);
    EXPECT_EQ(wizard->options(SetupWord::range),
              (QStringList{"2 weeks", "6 months", "a year", "all of it", "3 months"}));
    // Picking another range and coming back shows that the extra option belongs to the range the
    // wizard began with, not the one currently chosen.
    choose(SetupWord::range, "a year");
    choose(SetupWord::range, "3 months");
    EXPECT_EQ(wizard->flow().choices().range, ScanRange(3, ScanUnit::months, false));
    make(true);  // another initial range: the text is no choice
    choose(SetupWord::range, "3 months");
    EXPECT_EQ(wizard->flow().choices().range, ScanRange(6, ScanUnit::months, false));
}

TEST_F(WizardTest, ChooseAppliesHidesTheHintSquigglesAndSpeaks) {
    choose(SetupWord::starter, "deal flow");
    EXPECT_EQ(wizard->flow().choices().starter->kind(), StarterTracker::Kind::dealFlow);
    choose(SetupWord::starter, "nothing yet");
    EXPECT_FALSE(wizard->flow().choices().starter);
    choose(SetupWord::starter, "no such");
    EXPECT_FALSE(wizard->flow().choices().starter);
    // The choices above were spoken too; clearing leaves just the one under test.
    spoken.clear();
    choose(SetupWord::client, "Outlook");  // unknown: kept, yet still squiggled and spoken
    EXPECT_EQ(wizard->flow().choices().client, MailClient::appleMail);
    EXPECT_FALSE(wizard->hintVisible());
    EXPECT_EQ(wizard->squiggled(), SetupWord::client);
    EXPECT_EQ(spoken, QStringList{"Where you read mail: Mail Stand-in"});
    choose(SetupWord::presence, "taskbar");
    EXPECT_EQ(wizard->flow().choices().presence, AppPresence::dock);
    EXPECT_EQ(store->presence(), AppPresence::menuBar);  // nothing is written before the end
}

// Back does nothing on the first and the last page, and skipping can't be asked for once setup is
// done. In between, moving forward speaks the step label together with the page's title.
TEST_F(WizardTest, StepsAnnounceAndBackStopsAtTheEnds) {
    wizard->goBack();
    EXPECT_EQ(wizard->flow().page(), SetupPage::welcome);
    run(wizard->primary());
    EXPECT_EQ(wizard->flow().page(), SetupPage::place);
    EXPECT_EQ(spoken.last(), "Step 1 of 4: Where Vantel lives");
    choose(SetupWord::login, "Don't start");
    wizard->goBack();
    EXPECT_EQ(wizard->flow().page(), SetupPage::welcome);
    EXPECT_EQ(wizard->direction(), SetupWizard::Direction::back);
    // The login word was squiggled by the choice above; leaving its page must clear that.
    EXPECT_FALSE(wizard->squiggled());
    goTo(SetupPage::done);
    wizard->goBack();
    EXPECT_EQ(wizard->flow().page(), SetupPage::done);
    wizard->requestSkip();
    EXPECT_FALSE(wizard->askingSkip());
}

// While access is unknown, the main button asks and stays on the page. A denial counts as decided:
// the title turns to "Continue" and the next press moves on without asking again, so the count
// stays at 1.
TEST_F(WizardTest, MailPageButtonChecksUntilDecided) {
    goTo(SetupPage::mail);
    EXPECT_EQ(wizard->primaryTitle(), "Check Again");  // not yet known
    asker->asks = {MailAutomationAccess::denied};
    run(wizard->primary());
    EXPECT_EQ(wizard->flow().page(), SetupPage::mail);
    EXPECT_EQ(wizard->mailAccess(), MailAutomationAccess::denied);
    EXPECT_EQ(spoken.last(), "Vantel can't see Mail Stand-in yet.");
    EXPECT_EQ(wizard->primaryTitle(), "Continue");
    run(wizard->primary());
    EXPECT_EQ(wizard->flow().page(), SetupPage::online);
    EXPECT_EQ(asker->askCount, 1);

    // The new wizard knows no access yet, but with Gmail as the client the button continues at
    // once. The asker is shared with the first wizard, so an unchanged count of 1 proves that no
    // second ask took place.
    make(true);
    goTo(SetupPage::use);
    choose(SetupWord::usage, "job hunting");
    goTo(SetupPage::mail);
    choose(SetupWord::client, "Gmail in Chrome");
    EXPECT_EQ(wizard->primaryTitle(), "Continue");
    run(wizard->primary());
    EXPECT_EQ(asker->askCount, 1);
    EXPECT_EQ(wizard->flow().page(), SetupPage::internships);
}

// When the mail program isn't running, the button launches it first and asks only if that worked.
// A failed launch leaves a note, keeps the access as it was and ends the asking state, so the
// button can be tried again; the second try succeeds and clears the note.
TEST_F(WizardTest, MailNotRunningAndTheStandInAbsentLeavesANote) {
    goTo(SetupPage::mail);
    asker->checked = MailAutomationAccess::mailNotRunning;
    run(wizard->refreshMailAccess());
    EXPECT_TRUE(wizard->canContinueWithoutMail());
    run(wizard->primary());
    EXPECT_EQ(calls, QStringList{"launchMail"});
    EXPECT_EQ(wizard->mailNote(), "Mail Stand-in isn't running.");
    EXPECT_EQ(wizard->mailAccess(), MailAutomationAccess::mailNotRunning);
    EXPECT_FALSE(wizard->askingMail());
    EXPECT_EQ(asker->askCount, 0);
    launches = true;
    asker->asks = {MailAutomationAccess::allowed};
    run(wizard->primary());
    EXPECT_FALSE(wizard->mailNote());
    EXPECT_EQ(wizard->mailAccess(), MailAutomationAccess::allowed);
    EXPECT_EQ(spoken.last(), "Vantel can see Mail Stand-in.");
}

TEST_F(WizardTest, LeavingTheLastQuestionFinishesOnce) {
    goTo(SetupPage::use);
    choose(SetupWord::usage, "work and job hunting");
    goTo(SetupPage::internships);
    EXPECT_EQ(wizard->primaryTitle(), "Continue");
    goTo(SetupPage::online);
    EXPECT_EQ(wizard->primaryTitle(), "Finish");  // it finishes setup, as it says
    run(wizard->primary());
    EXPECT_EQ(wizard->flow().page(), SetupPage::done);
    // Finishing calls the services in this order: the scan with the chosen range, the tracker for
    // the work part of the usage, then the mail bridge.
    EXPECT_EQ(calls, (QStringList{"scan 6 months", "make deals", "bridge"}));
    EXPECT_EQ(store->setupVersion(), 1);
    EXPECT_EQ(store->mailUsage(), MailUsage::both);
    calls.clear();
    run(wizard->primary());  // done: open mail, close
    EXPECT_EQ(calls, (QStringList{"mail", "close"}));

    // A first run starts from the usual choices again, whatever the wizard before it stored, so
    // only the bridge is started.
    make(true);  // usage everything: no scan, no tracker
    calls.clear();
    goTo(SetupPage::online);
    wizard->advance();
    EXPECT_EQ(calls, (QStringList{"bridge"}));
}

// The sentence is worked out from the current access, choices and groups, so each change shows
// without leaving the page. Missing access comes first, then what was found for a job hunter, then
// the plain invitation to select an email.
TEST_F(WizardTest, DoneSentences) {
    goTo(SetupPage::done);
    EXPECT_TRUE(wizard->doneSentence().startsWith("Vantel can't see Mail Stand-in yet."));
    EXPECT_EQ(wizard->primaryTitle(), "Open Mail Stand-in");
    asker->checked = MailAutomationAccess::allowed;
    run(wizard->refreshMailAccess());
    EXPECT_EQ(wizard->doneSentence(), "Select an email in Mail Stand-in and Vantel opens its note.");
    choose(SetupWord::usage, "job hunting");
    // A company without applications counts as nothing found.
    groups(1, 0);
    EXPECT_EQ(wizard->doneSentence(),
              "Nothing found yet. Select an email in Mail Stand-in and Vantel opens its note.");
    EXPECT_FALSE(wizard->foundSomething());
    groups(1, 1);
    EXPECT_EQ(wizard->doneSentence(), "Found 1 company and 1 application.");
    groups(3, 2);
    EXPECT_EQ(wizard->doneSentence(), "Found 3 companies and 6 applications.");
    EXPECT_TRUE(wizard->foundSomething());
    EXPECT_EQ(wizard->primaryTitle(), "Open Home");
    // The three groups are still in the model, but with sorting off they are no longer mentioned.
    choose(SetupWord::sort, "Don't sort");
    EXPECT_EQ(wizard->doneSentence(), "Select an email in Mail Stand-in and Vantel opens its note.");
    choose(SetupWord::client, "Gmail in Chrome");
    EXPECT_EQ(wizard->primaryTitle(), "Open Gmail");
}

TEST_F(WizardTest, SkipAndKeys) {
    goTo(SetupPage::place);
    EXPECT_EQ(wizard->route(Qt::Key_Period, Qt::ControlModifier), SetupWizard::KeyRoute::handled);
    EXPECT_TRUE(wizard->askingSkip());
    wizard->keepGoing();
    EXPECT_EQ(wizard->flow().page(), SetupPage::place);
    // With no word focused, Return is passed on instead of being taken by the wizard.
    EXPECT_EQ(wizard->route(Qt::Key_Return, Qt::NoModifier), SetupWizard::KeyRoute::pass);
    wizard->setFocusedWord(SetupWord::presence);
    EXPECT_EQ(wizard->route(Qt::Key_Down, Qt::NoModifier), SetupWizard::KeyRoute::openFocusedWord);
    // The keypad's Enter carries KeypadModifier, which must not count as a real modifier; Shift
    // does, and the next check passes that key on.
    EXPECT_EQ(wizard->route(Qt::Key_Enter, Qt::KeypadModifier), SetupWizard::KeyRoute::openFocusedWord);
    EXPECT_EQ(wizard->route(Qt::Key_Return, Qt::ShiftModifier), SetupWizard::KeyRoute::pass);
    EXPECT_EQ(wizard->route(Qt::Key_Escape, Qt::NoModifier), SetupWizard::KeyRoute::handled);
    EXPECT_EQ(wizard->flow().page(), SetupPage::welcome);
    // There is no page before welcome, yet Escape is still taken here rather than passed on.
    EXPECT_EQ(wizard->route(Qt::Key_Escape, Qt::NoModifier), SetupWizard::KeyRoute::handled);
    wizard->requestSkip();
    wizard->confirmSkip();
    EXPECT_FALSE(wizard->askingSkip());
    EXPECT_EQ(store->setupVersion(), 1);
    // Skipping closes the window and nothing else: no scan, tracker or bridge is started.
    EXPECT_EQ(calls, QStringList{"close"});
}

TEST_F(WizardTest, InertServicesAnswerNotAsked) {
    SetupServices inert = SetupServices::inert();
    EXPECT_EQ(QCoro::waitFor(inert.mail->ask()), MailAutomationAccess::notAsked);
    EXPECT_FALSE(QCoro::waitFor(inert.launchMail()));
}

// The count is one more than the days between the range's start and now: one day gives 2, and 13
// June to 13 December is 183 days, so 184. The "everything" flag gives a fixed 3650, whatever the
// count and unit.
TEST(SetupServicesTest, GmailDayCount) {
    const QTimeZone utc("UTC");
    const QDateTime december13(QDate(2026, 12, 13), QTime(10, 0), utc);
    EXPECT_EQ(SetupServices::gmailScanDays({1, ScanUnit::years, true}, december13, utc), 3650);
    EXPECT_EQ(SetupServices::gmailScanDays({1, ScanUnit::days, false}, december13, utc), 2);
    EXPECT_EQ(SetupServices::gmailScanDays({6, ScanUnit::months, false}, december13, utc), 184);
    InMemoryDefaults defaults;
    GmailBridge::leaveScan(defaults, 184);
    defaults.set("tobrenz.pref.tracker.readingConsent", QString("allowed"));
    EXPECT_EQ(GmailBridge::takeScan(defaults), 184);
    // The first take removed the request, so one scan can't be run twice.
    EXPECT_EQ(GmailBridge::takeScan(defaults), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
