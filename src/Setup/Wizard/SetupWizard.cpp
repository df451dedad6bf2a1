/*
 * Carries out the setup window's actions on a SetupFlow, which holds the page and choices, and on
 * the SetupServices closures. primary() is the footer button: it may ask for mail access, closes
 * the window on the done page, and otherwise calls advance(). Leaving the last question finishes
 * the flow and starts the scan, tracker and mail bridge before the page changes. mailAccess_,
 * filled by askMail() or refreshMailAccess(), steers the button's title, the mail page's exit and
 * the done page's sentence. Both mail coroutines may outlive the wizard, so they test a QPointer
 * after each wait.
 */
#include "Setup/Wizard/SetupWizard.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/PreferencesStore.h"
#include "Tracker/InternshipsModel.h"

#include <QPointer>

#include <algorithm>

namespace vantel {

namespace {

QString mailDidNotOpen() {
    if (ChosenMailClient::isThunderbird() && !ChosenMailClient::current().installed())
        return QStringLiteral("Thunderbird isn't installed.");
    // Thunderbird is started and may fail to come up; the mail stand-in is never started
    // from here, so all that can be said is that it isn't running.
    if (ChosenMailClient::isThunderbird()) return QStringLiteral("Thunderbird didn't open.");
    return QStringLiteral("%1 isn't running.").arg(ChosenMailClient::name());
}

// Clients other than Gmail are held back by mailAccess_; with Gmail chosen, primary() goes
// straight on without asking.
bool followsDesktopMailClient(MailClient client) {
    return client != MailClient::gmail;
}

// No answer yet, mailNotRunning and notAsked count as undecided, which keeps primary() asking. A
// denial counts as decided, so a refusal does not hold the user on the mail page.
bool decided(std::optional<MailAutomationAccess> access) {
    return access == MailAutomationAccess::allowed || access == MailAutomationAccess::denied;
}

}  // namespace

// The flow parameter is already moved from when initialRange_ is set, so the range is read through
// flow_. That relies on the header declaring flow_ before initialRange_.
SetupWizard::SetupWizard(std::unique_ptr<SetupFlow> flow, SetupServices services, QObject* parent)
    : QObject(parent),
      flow_(std::move(flow)),
      services_(std::move(services)),
      initialRange_(flow_->choices().range) {
    // The unique_ptr is the sole owner; a QObject parent left in place would delete the flow as
    // well.
    flow_->setParent(nullptr);
    // Without a tray there is only the taskbar to keep Vantel in.
    if (!services_.hasTray() && flow_->choices().presence != AppPresence::dock) {
        SetupChoices choices = flow_->choices();
        choices.presence = AppPresence::dock;
        flow_->setChoices(choices);
    }
}

SetupWizard::~SetupWizard() = default;

// The field is assigned before changed() goes out, so a listener reads the new value. T is deduced
// from both arguments and must agree, hence the explicit std::optional at the calls.
template <typename T>
void SetupWizard::set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT changed();
}

void SetupWizard::announce(const QString& text) const {
    if (services_.announce) services_.announce(text);
}

void SetupWizard::setFocusedWord(std::optional<SetupWord> word) {
    set(focusedWord_, word);
}

// Uses the range held at construction, not the current choice. choose() passes the same one, so a
// picked text is read against the list it came from.
QStringList SetupWizard::options(SetupWord word) const {
    return SetupWording::options(word, initialRange_);
}

QString SetupWizard::value(SetupWord word) const {
    return SetupWording::value(word, flow_->choices());
}

void SetupWizard::choose(SetupWord word, const QString& text) {
    flow_->setChoices(SetupWording::chosen(word, text, flow_->choices(), initialRange_));
    set(hintVisible_, false);
    set(squiggled_, std::optional<SetupWord>(word));
    // Reads the value back from the flow, so what is spoken is what was stored.
    announce(label(word, value(word)));
}

// Follows the same branches as primary(); change the two together, or the button will say one
// thing and do another.
QString SetupWizard::primaryTitle() const {
    const SetupChoices& c = flow_->choices();
    switch (flow_->page()) {
        case SetupPage::welcome:
            return QStringLiteral("Set up Vantel");
        case SetupPage::done:
            if (foundSomething()) return QStringLiteral("Open Home");
            return c.client == MailClient::gmail ? QStringLiteral("Open Gmail")
                                                 : QStringLiteral("Open %1").arg(ChosenMailClient::name());
        case SetupPage::mail:
            // The stand-in keeps the decision, so the button looks again instead of asking;
            // Thunderbird can be opened first.
            if (followsDesktopMailClient(c.client) && !decided(mailAccess_))
                return ChosenMailClient::isThunderbird() &&
                               mailAccess_ == MailAutomationAccess::mailNotRunning
                           ? QStringLiteral("Open Thunderbird")
                           : QStringLiteral("Check Again");
            // With Gmail, or once access is allowed or denied, the mail page gets the ordinary
            // title.
            break;
        default:
            break;
    }
    // Leaving the last question finishes setup: the button says so.
    return isLastQuestion() ? QStringLiteral("Finish") : QStringLiteral("Continue");
}

QCoro::Task<void> SetupWizard::primary() {
    const SetupPage page = flow_->page();
    // A second press during a pending request is dropped, so two requests never overlap through
    // this button.
    if (page == SetupPage::mail && askingMail_) co_return;
    if (page == SetupPage::done) {
        if (foundSomething()) {
            if (services_.openHome) services_.openHome();
        } else if (services_.openMail) {
            services_.openMail();
        }
        // Closing comes last: nothing after it touches the wizard, which may go away with its
        // window.
        if (close_) close_();
        co_return;
    }
    if (page == SetupPage::mail && followsDesktopMailClient(flow_->choices().client) &&
        !decided(mailAccess_)) {
        // Stays on the page even when access is granted; the next press finds the answer decided
        // and advances.
        co_await askMail();
        co_return;
    }
    advance();
}

void SetupWizard::advance() {
    if (isLastQuestion()) {
        // Taken before finish(), so the tracker is worked out from the flow as the user left it.
        const std::optional<StarterTracker> tracker = flow_->trackerToMake();
        const SetupFlow::FinishOutcome outcome = flow_->finish();
        if (outcome.scan && services_.startScan) services_.startScan(*outcome.scan);
        if (tracker && services_.makeTracker) services_.makeTracker(*tracker);
        if (services_.startMailBridge) services_.startMailBridge();
    }
    move(true);
}

// Going back from the done page is refused, so the last question cannot be left, and setup
// finished, a second time.
void SetupWizard::goBack() {
    const SetupPage page = flow_->page();
    if (page == SetupPage::welcome || page == SetupPage::done) return;
    move(false);
}

void SetupWizard::leavePage() {
    set(squiggled_, std::optional<SetupWord>());
    set(focusedWord_, std::optional<SetupWord>());
    set(mailNote_, std::optional<QString>());
}

void SetupWizard::move(bool forward) {
    // Word marks and the mail note belong to the page being left. The direction is set before the
    // flow moves, so a listener to pageChanged already reads the right one.
    leavePage();
    set(direction_, forward ? Direction::forward : Direction::back);
    flow_->move(forward ? 1 : -1);
    // Spoken after the move, so it names the new page.
    announce(announcement());
}

QString SetupWizard::announcement() const {
    QString name;
    switch (flow_->page()) {
        case SetupPage::welcome:
            name = QStringLiteral("Welcome");
            break;
        case SetupPage::place:
            name = QStringLiteral("Where Vantel lives");
            break;
        case SetupPage::use:
            name = QStringLiteral("What you use %1 for").arg(ChosenMailClient::name());
            break;
        case SetupPage::mail:
            name = QStringLiteral("%1 access").arg(ChosenMailClient::name());
            break;
        case SetupPage::internships:
            name = QStringLiteral("Job emails");
            break;
        case SetupPage::online:
            name = QStringLiteral("Internet");
            break;
        case SetupPage::done:
            name = QStringLiteral("Done");
            break;
    }
    // With a step label of "2", the online page is spoken as "Step 2: Internet"; without a label
    // the bare name is used.
    if (const std::optional<QString> step = flow_->stepLabel())
        return QStringLiteral("Step ") + *step + QStringLiteral(": ") + name;
    return name;
}

// Launches the client first if it was last seen not running, then asks for permission. askingMail_
// is cleared on each path where the wizard still exists.
QCoro::Task<void> SetupWizard::askMail() {
    QPointer<SetupWizard> self(this);
    set(askingMail_, true);
    set(mailNote_, std::optional<QString>());
    // The services outlive this wizard's window only through these copies.
    const std::shared_ptr<MailPermissionAsking> asker = services_.mail;
    if (mailAccess_ == MailAutomationAccess::mailNotRunning) {
        bool opened = false;
        // An empty launchMail leaves opened false, so the user gets the note and no permission is
        // asked for.
        if (services_.launchMail) opened = co_await services_.launchMail();
        // The wizard may have been destroyed during the wait; no member may be touched before this
        // test.
        if (!self) co_return;
        if (!opened) {
            set(mailNote_, std::optional<QString>(mailDidNotOpen()));
            // mailAccess_ stays mailNotRunning, so the next press tries the launch again.
            announce(mailDidNotOpen());
            set(askingMail_, false);
            co_return;
        }
    }
    if (asker) {
        const MailAutomationAccess answer = co_await asker->ask();
        if (!self) co_return;
        set(mailAccess_, std::optional<MailAutomationAccess>(answer));
        // The client can also turn out not to be running at this point. Answers other than the
        // three handled here are stored without a note or announcement.
        if (answer == MailAutomationAccess::mailNotRunning) {
            set(mailNote_, std::optional<QString>(mailDidNotOpen()));
            announce(mailDidNotOpen());
        } else if (answer == MailAutomationAccess::allowed) {
            announce(QStringLiteral("Vantel can see %1.").arg(ChosenMailClient::name()));
        } else if (answer == MailAutomationAccess::denied) {
            announce(QStringLiteral("Vantel can't see %1 yet.").arg(ChosenMailClient::name()));
        }
    }
    set(askingMail_, false);
}

// The quiet counterpart of askMail(): it calls check() instead of ask(), launches nothing, and
// leaves the note and askingMail_ alone.
QCoro::Task<void> SetupWizard::refreshMailAccess() {
    QPointer<SetupWizard> self(this);
    const std::shared_ptr<MailPermissionAsking> asker = services_.mail;
    if (!asker) co_return;
    const MailAutomationAccess answer = co_await asker->check();
    if (self) set(mailAccess_, std::optional<MailAutomationAccess>(answer));
}

// In this state primary() would ask again, so the way forward is advance(). Before a first answer
// this is false.
bool SetupWizard::canContinueWithoutMail() const {
    return flow_->page() == SetupPage::mail && flow_->choices().client != MailClient::gmail &&
           mailAccess_ == MailAutomationAccess::mailNotRunning;
}

void SetupWizard::requestSkip() {
    if (flow_->page() == SetupPage::done) return;
    set(askingSkip_, true);
}

void SetupWizard::confirmSkip() {
    set(askingSkip_, false);
    // Bypasses advance(), so no scan, tracker or mail bridge is started from here.
    flow_->skip();
    if (close_) close_();
}

void SetupWizard::keepGoing() {
    set(askingSkip_, false);
}

// Groups with 3 and 1 applications give 2 companies and 4 applications; without a model both
// counts stay 0.
SetupWizard::Found SetupWizard::found() const {
    Found found;
    if (!services_.internships) return found;
    for (const CompanyGroup& group : services_.internships->groups()) {
        ++found.companies;
        found.applications += static_cast<int>(group.applications.size());
    }
    return found;
}

// The model is counted afresh on each call, so the done page's button can change as results
// arrive.
bool SetupWizard::foundSomething() const {
    const SetupChoices& c = flow_->choices();
    if (mailAccess_ != MailAutomationAccess::allowed || !jobHunting(c.usage) || !c.sort) return false;
    const Found f = found();
    return f.companies > 0 && f.applications > 0;
}

// Cases run from the most basic obstacle to success: no access, no sorting of job mail wanted,
// nothing found, then the counts.
QString SetupWizard::doneSentence() const {
    const SetupChoices& c = flow_->choices();
    if (mailAccess_ != MailAutomationAccess::allowed) {
        const ChosenMailClient::Client client = ChosenMailClient::current();
        if (ChosenMailClient::isThunderbird() && client.switchedOff && client.switchedOff())
            return QStringLiteral(
                "Vantel can't see Thunderbird yet: its Vantel add-on is switched off there. Switch it on as "
                "the note window says, then select an email and Vantel opens its note.");
        return ChosenMailClient::isThunderbird()
                   ? QStringLiteral(
                         "Vantel can't see Thunderbird yet. Add Vantel to Thunderbird from the note window, "
                         "then select an email and Vantel opens its note.")
                   : QStringLiteral(
                         "Vantel can't see %1 yet. Allow Vantel in %1, then select an email and Vantel "
                         "opens its note.")
                         .arg(ChosenMailClient::name());
    }
    if (!jobHunting(c.usage) || !c.sort)
        return QStringLiteral("Select an email in %1 and Vantel opens its note.")
            .arg(ChosenMailClient::name());
    const Found f = found();
    if (f.companies < 1 || f.applications < 1)
        return QStringLiteral("Nothing found yet. Select an email in %1 and Vantel opens its note.")
            .arg(ChosenMailClient::name());
    // One company with three applications reads "Found 1 company and 3 applications."
    return QStringLiteral("Found %1 %2 and %3 %4.")
        .arg(f.companies)
        .arg(f.companies == 1 ? QStringLiteral("company") : QStringLiteral("companies"))
        .arg(f.applications)
        .arg(f.applications == 1 ? QStringLiteral("application") : QStringLiteral("applications"));
}

// For visible pages mail, online, done this is true on online and false on the other two. A page
// missing from the list also gives false.
bool SetupWizard::isLastQuestion() const {
    const std::vector<SetupPage> pages = flow_->visiblePages();
    const auto found = std::find(pages.begin(), pages.end(), flow_->page());
    if (found == pages.end() || found + 1 == pages.end()) return false;
    return *(found + 1) == SetupPage::done;
}

SetupWizard::KeyRoute SetupWizard::route(int key, Qt::KeyboardModifiers modifiers) {
    // Drops other modifiers such as the keypad flag, so Enter on the numeric keypad still counts
    // as unmodified.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Used up even on the welcome and done pages, where goBack() does nothing.
    if (key == Qt::Key_Escape && held == Qt::NoModifier) {
        goBack();
        return KeyRoute::handled;
    }
    if (key == Qt::Key_Period && held == Qt::ControlModifier) {
        requestSkip();
        return KeyRoute::handled;
    }
    const bool opens =
        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down;
    // Without a focused word these keys pass on, so they keep their usual effect in the window.
    if (opens && held == Qt::NoModifier) return focusedWord_ ? KeyRoute::openFocusedWord : KeyRoute::pass;
    return KeyRoute::pass;
}

}  // namespace vantel
