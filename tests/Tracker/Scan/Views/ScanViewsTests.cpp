/*
 * Checks the scan's widgets without a scanner: the progress row gets its values directly, and the
 * prompt gets its estimate from a coroutine that the test resumes by hand. Holding the estimate
 * back lets the tests look at the prompt while it counts, and deliver an answer after the user has
 * moved on. The row is mostly checked through parts(), which lists its visible contents as text.
 * The last test saves pictures of the same states.
 */
#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsSegmented.h"
#include "Tracker/Scan/Views/InboxScanControls.h"
#include "Tracker/Scan/Views/ScanProgressRow.h"
#include "Tracker/Scan/Views/ScanPromptView.h"
#include "Tracker/Scan/Views/ScanTexts.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <coroutine>

using namespace vantel;

namespace {

// An estimate the test answers by hand.
struct ManualEstimate {
    // Goes up when an estimate is requested, not when it is answered.
    int calls = 0;
    // Room for one suspended request, so a test answers it before it causes the next one.
    std::optional<std::coroutine_handle<>> waiter;
    std::optional<long long> answer;

    // The returned function keeps a pointer to this object, which must therefore outlive the calls
    // made through it.
    ScanPromptView::Estimate action() {
        return [this]() -> QCoro::Task<std::optional<long long>> {
            ++calls;
            struct Awaiter {
                ManualEstimate& e;
                // Reporting not ready makes the coroutine suspend every time, even if an answer
                // was set earlier.
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) noexcept { e.waiter = h; }
                void await_resume() const noexcept {}
            };
            co_await Awaiter{*this};
            co_return answer;
        };
    }
    ~ManualEstimate() { answerWith(std::nullopt); }  // no count left hanging
    void answerWith(std::optional<long long> count) {
        // Stored before resuming, because the coroutine reads it as soon as it continues.
        answer = count;
        // The slot is emptied before the coroutine continues, so a request made during the resume
        // can store its own handle. With nobody waiting, the call only sets the answer.
        if (auto h = std::exchange(waiter, std::nullopt)) h->resume();
    }
};

// The estimate is taken by reference and must outlive the prompt. The prompt is shown because some
// tests depend on real visibility.
std::unique_ptr<ScanPromptView> shownPrompt(ManualEstimate& estimate, ScanRange range = {},
                                            std::function<void(ScanRange)> scan = {}) {
    // The third function is left empty, and the prompt then has no button for putting the scan
    // off.
    auto prompt =
        std::make_unique<ScanPromptView>(estimate.action(), std::move(scan), std::function<void()>{}, range);
    prompt->show();
    return prompt;
}

}  // namespace

TEST(ScanProgressRow, ShowsEachStateWithItsTextsAndButtons) {
    // The rows cover singular and plural wording as well as the states. The finished text takes
    // its number from the state, not from the filed count: finished(1) with 7 filed reads "1 email
    // sorted". A scan of 0 messages shows the bar as 0/1; a Qt progress bar with a range of 0 to 0
    // would be a busy indicator.
    const struct {
        ScanState state;
        int filed;
        bool stopping;
        int skipped;
        QStringList parts;
    } cases[] = {
        {ScanState::idle(), 0, false, 0, {}},
        {ScanState::counting(), 0, false, 0, {"spinner", "Getting ready…"}},
        {ScanState::scanning(0, 0),
         0,
         false,
         0,
         {"Scanning your mail", "0 emails found", "[Pause]", "bar 0/1"}},
        {ScanState::scanning(5, 10),
         1,
         true,
         0,
         {"Scanning your mail", "1 email found", "Pausing…", "bar 5/10"}},
        {ScanState::paused(), 0, false, 0, {"(pause.circle)", "Paused", "[Stop]", "[Resume]"}},
        {ScanState::paused(QString("Mail Stand-in isn't open")),
         3,
         false,
         0,
         {"(pause.circle)", "Mail Stand-in isn't open", "· 3 emails found", "[Stop]", "[Resume]"}},
        {ScanState::finished(1), 7, false, 0, {"(checkmark.circle.fill)", "Done · 1 email sorted"}},
        {ScanState::finished(12),
         12,
         false,
         2,
         {"(checkmark.circle.fill)", "Done · 12 emails sorted",
          "· 2 emails couldn't be read and were skipped"}},
        {ScanState::finished(0),
         0,
         false,
         1,
         {"(checkmark.circle.fill)", "Done · 0 emails sorted", "· 1 email couldn't be read and was skipped"}},
    };
    for (const auto& c : cases) {
        ScanProgressRow row({[] {}, [] {}, [] {}});
        row.setValues(c.state, c.filed, c.stopping, c.skipped);
        EXPECT_EQ(row.parts(), c.parts) << c.parts.join(" | ").toStdString();
        // The row hides itself only when idle; a finished scan stays on view.
        EXPECT_EQ(row.isHidden(), c.state.which == ScanState::Case::idle);
    }
    // An empty stop action removes the Stop button instead of leaving one that does nothing.
    ScanProgressRow noStop({[] {}, [] {}, {}});
    noStop.setValues(ScanState::paused(), 0, false, 0);
    EXPECT_EQ(noStop.parts(), (QStringList{"(pause.circle)", "Paused", "[Resume]"}));
}

TEST(ScanProgressRow, ButtonsCallTheirActions) {
    QStringList called;
    ScanProgressRow row({[&] { called << "pause"; }, [&] { called << "resume"; }, [&] { called << "stop"; }});
    row.setValues(ScanState::scanning(1, 2), 0, false, 0);
    row.findChild<QPushButton*>("", Qt::FindChildrenRecursively)->click();
    row.setValues(ScanState::paused(), 0, false, 0);
    // The row itself is never shown, so isVisible() would be false for each button. isVisibleTo()
    // tells whether a button would appear along with the row, which leaves out hidden ones.
    for (QPushButton* button : row.findChildren<QPushButton*>())
        if (button->isVisibleTo(&row)) button->click();
    EXPECT_EQ(called, (QStringList{"pause", "stop", "resume"}));
}

// Progress can arrive between the press and the release of the mouse. If the row built a new
// button for each update, that click would be lost.
TEST(ScanProgressRow, ProgressKeepsThePauseButtonThatIsBeingPressed) {
    int paused = 0;
    ScanProgressRow row({[&] { ++paused; }, [] {}, [] {}});
    row.setValues(ScanState::scanning(1, 10), 1, false, 0);
    // A QPointer turns null when its object is deleted, so it reveals whether the button was
    // replaced.
    QPointer<QPushButton> pause = row.findChild<QPushButton*>();
    ASSERT_TRUE(pause);
    row.setValues(ScanState::scanning(2, 12), 2, false, 0);
    // Carries out any pending deleteLater(), which would otherwise leave a replaced button alive
    // and hide the problem.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(pause) << "the scan's progress replaced the button";
    EXPECT_EQ(row.parts(), (QStringList{"Scanning your mail", "2 emails found", "[Pause]", "bar 2/12"}));
    pause->click();
    EXPECT_EQ(paused, 1);
    row.setValues(ScanState::scanning(3, 12), 2, true, 0);
    EXPECT_EQ(row.parts(), (QStringList{"Scanning your mail", "2 emails found", "Pausing…", "bar 3/12"}));
}

// The warning depends on the exact count and not on the rounded one: 5000 and 5001 both read as
// 5,000, but only 5001 may take a while.
TEST(ScanPrompt, EstimateTexts) {
    const std::pair<std::optional<long long>, const char*> cases[] = {
        {std::nullopt, "Counting…"},
        {5000, "about 5,000 emails"},
        {5001, "about 5,000 emails · may take a while"},
        {12345, "about 12,000 emails · may take a while"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(ScanTexts::estimate(count, false), text);
    // The count is null both while counting and after a failure; the second argument tells them
    // apart.
    EXPECT_EQ(ScanTexts::estimate(std::nullopt, true), "Can't count: open Mail Stand-in to see how many");
}

// A failed count is asked for again the next time the box is ticked, which makes two calls. A
// successful one is kept, so ticking again after 6,200 makes no third call.
TEST(ScanPrompt, AsksForTheEstimateOnlyWhileAllIsTickedAndOnlyOnce) {
    ManualEstimate estimate;
    auto prompt = shownPrompt(estimate);
    EXPECT_EQ(estimate.calls, 0);
    EXPECT_TRUE(prompt->estimateLabel()->isHidden());
    prompt->allToggle()->click();
    EXPECT_EQ(estimate.calls, 1);
    EXPECT_EQ(prompt->estimateLabel()->text(), "Counting…");
    estimate.answerWith(std::nullopt);
    EXPECT_EQ(prompt->estimateLabel()->text(), "Can't count: open Mail Stand-in to see how many");
    // Two clicks untick and tick the box again, here and below.
    prompt->allToggle()->click();
    prompt->allToggle()->click();
    EXPECT_EQ(estimate.calls, 2);
    estimate.answerWith(6200);
    EXPECT_EQ(prompt->estimateLabel()->text(), "about 6,200 emails · may take a while");
    prompt->allToggle()->click();
    prompt->allToggle()->click();
    EXPECT_EQ(estimate.calls, 2);
    EXPECT_EQ(prompt->estimateLabel()->text(), "about 6,200 emails · may take a while");
}

// Opening with everything selected asks for the count straight away. The answer 10 arrives after
// the box was unticked, so it is neither shown nor kept, and the next tick asks again.
TEST(ScanPrompt, AnOlderEstimateArrivingLateIsDropped) {
    ManualEstimate first;
    auto prompt = shownPrompt(first, ScanRange(6, ScanUnit::months, true));
    EXPECT_EQ(first.calls, 1);
    prompt->allToggle()->click();  // off: the running count no longer matters
    first.answerWith(10);
    EXPECT_FALSE(prompt->estimateLabel()->isVisible());
    prompt->allToggle()->click();
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(prompt->estimateLabel()->text(), "Counting…");
    first.answerWith(20);
    EXPECT_EQ(prompt->estimateLabel()->text(), "about 20 emails");
}

// The amount is held between 1 and 999, and it survives ticking and unticking the box for all
// mail.
TEST(ScanPrompt, TheRangeIsClampedKeptUnderAllAndHandedToScan) {
    ManualEstimate estimate;
    std::optional<ScanRange> started;
    auto prompt =
        shownPrompt(estimate, ScanRange(6, ScanUnit::months, false), [&](ScanRange r) { started = r; });
    EXPECT_EQ(prompt->notNowButton(), nullptr);
    QSpinBox* amount = prompt->amountField();
    for (const auto& [typed, stored] : {std::pair{"0", 1}, {"2500", 999}, {"14", 14}}) {
        // Selects the old number so that the typed one replaces it instead of being added to it.
        amount->selectAll();
        QTest::keyClicks(amount, typed);
        QTest::keyClick(amount, Qt::Key_Enter);
        amount->interpretText();
        EXPECT_EQ(prompt->range().amount(), stored) << typed;
    }
    // From 14 this would reach -86, and the amount stops at 1.
    amount->stepBy(-100);
    EXPECT_EQ(prompt->range().amount(), 1);
    prompt->unitPicker()->segment(1)->click();
    prompt->allToggle()->click();
    EXPECT_FALSE(prompt->lookBackRow()->isEnabled());
    prompt->scanButton()->click();
    // The amount and unit are handed over even with everything selected, so the choice is not lost
    // when the box is unticked later.
    EXPECT_EQ(started, ScanRange(1, ScanUnit::weeks, true));
    prompt->allToggle()->click();
    EXPECT_TRUE(prompt->lookBackRow()->isEnabled());
    EXPECT_EQ(prompt->range(), ScanRange(1, ScanUnit::weeks, false));
}

// A null scanner is allowed: the card still shows the prompt, but disabled and without a progress
// row.
TEST(InboxScanControls, WithoutAScannerShowsADisabledPrompt) {
    auto preferences = PreferencesStore::ephemeral();
    InboxScanControls card(nullptr, *preferences);
    ASSERT_NE(card.prompt(), nullptr);
    EXPECT_FALSE(card.prompt()->isEnabled());
    EXPECT_EQ(card.progressRow(), nullptr);
}

// Saves one picture per state. The only check is that each widget renders at all, so a changed
// look doesn't fail the test.
TEST(ScanViewSnapshots, PromptAndRowStates) {
    ViewSnapshot::pinFont();
    const auto save = [](QWidget& widget, const QString& name) {
        // The width is fixed and the height follows the contents, with 16 pixels to spare.
        const QString path = ViewSnapshot::save(widget, name, QSize(520, widget.sizeHint().height() + 16));
        EXPECT_FALSE(ViewSnapshot::render(widget).isNull()) << path.toStdString();
    };
    ManualEstimate estimate;
    auto prompt = shownPrompt(estimate);
    save(*prompt, "scan-prompt-all-off");
    prompt->allToggle()->click();
    save(*prompt, "scan-prompt-counting");
    estimate.answerWith(std::nullopt);
    save(*prompt, "scan-prompt-cannot-count");
    ManualEstimate big;
    // Opens with everything selected, so a request is already waiting when the answer is given.
    auto large = shownPrompt(big, ScanRange(6, ScanUnit::months, true));
    big.answerWith(12345);
    save(*large, "scan-prompt-may-take-a-while");
    prompt->setEnabled(false);
    save(*prompt, "scan-prompt-disabled");

    const std::pair<const char*, std::tuple<ScanState, int, bool, int>> rows[] = {
        {"scan-row-getting-ready", {ScanState::counting(), 0, false, 0}},
        {"scan-row-scanning", {ScanState::scanning(40, 120), 3, false, 0}},
        {"scan-row-pausing", {ScanState::scanning(40, 120), 3, true, 0}},
        {"scan-row-paused-reason", {ScanState::paused(QString("Mail Stand-in isn't open")), 3, false, 0}},
        {"scan-row-paused", {ScanState::paused(), 0, false, 0}},  // as a relaunch shows it
        {"scan-row-finished-skipped", {ScanState::finished(12), 12, false, 2}},
    };
    for (const auto& [name, values] : rows) {
        // A new row for each picture keeps one state from leaving traces in the next.
        ScanProgressRow row({[] {}, [] {}, [] {}});
        const auto& [state, filed, stopping, skipped] = values;
        row.setValues(state, filed, stopping, skipped);
        save(row, name);
    }
}
