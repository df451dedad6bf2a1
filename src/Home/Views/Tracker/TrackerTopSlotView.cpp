/*
 * Shows a scan's progress row, a prompt to turn reading on, or nothing, in one slot. The
 * constructor builds both boxes, and `refresh()` then picks which is visible by passing the
 * current consent and scan state to `shows()`. Signals from the preferences and the scanner lead
 * back to `refresh()`, which reads the values afresh, so the view stores no scan figures of its
 * own. The row's buttons act on the scanner directly, and the result comes back through its
 * signals.
 */
#include "Home/Views/Tracker/TrackerTopSlotView.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsView.h"
#include "Appearance/Views/KitLabel.h"
#include "Tracker/Scan/InboxScanner.h"
#include "Tracker/Scan/Views/ScanProgressRow.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// A scan that is counting, running or paused wins over consent, so its controls stay reachable
// even when reading isn't allowed. A finished or idle scan, or none, leaves it to consent: allowed
// gives `nothing`, anything else `prompt`.
TrackerTopSlotView::Shows TrackerTopSlotView::shows(ReadingConsent consent,
                                                    std::optional<ScanState::Case> scan) {
    if (scan) {
        switch (*scan) {
            case ScanState::Case::scanning:
            case ScanState::Case::paused:
            case ScanState::Case::counting:
                return Shows::progress;
            case ScanState::Case::finished:
            case ScanState::Case::idle:
                break;
        }
    }
    return consent == ReadingConsent::allowed ? Shows::nothing : Shows::prompt;
}

// Preferences, defaults and scanner are kept without ownership and must stay alive while the view
// can refresh or be clicked. `scanner` may be null, and then there is no progress row.
TrackerTopSlotView::TrackerTopSlotView(PreferencesStore& preferences, InboxScanner* scanner,
                                       Defaults& defaults, std::function<void()> openSettings,
                                       QWidget* parent)
    : QWidget(parent),
      preferences_(preferences),
      scanner_(scanner),
      defaults_(defaults),
      openSettings_(std::move(openSettings)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    rowBox_ = new QWidget;
    auto* rowLayout = new QVBoxLayout(rowBox_);
    rowLayout->setContentsMargins(32, 8, 32, 8);
    if (scanner_) {
        // The row's actions hold a guarded pointer, so a click after the scanner is gone does
        // nothing.
        QPointer<InboxScanner> scan(scanner_);
        ScanProgressRow::Actions actions;
        actions.pause = [scan] {
            if (scan) scan->pause();
        };
        actions.resume = [scan] {
            if (scan) [[maybe_unused]]
                auto resuming = scan->resume();
        };
        actions.stop = [scan] {
            if (scan) scan->stop();
        };
        row_ = new ScanProgressRow(std::move(actions));
        rowLayout->addWidget(row_);
        // One list can hold these signals because their member pointers have the same type; one
        // with other parameters needs its own `connect`.
        for (auto signal : {&InboxScanner::stateChanged, &InboxScanner::filedChanged,
                            &InboxScanner::skippedChanged, &InboxScanner::stoppingChanged})
            connect(scanner_, signal, this, &TrackerTopSlotView::refresh);
    }
    column->addWidget(rowBox_);

    prompt_ = new QWidget;
    auto* promptColumn = new QVBoxLayout(prompt_);
    promptColumn->setContentsMargins(32, 8, 32, 8);
    promptColumn->setSpacing(4);
    auto* line = new KitLabel(QStringLiteral("Vantel isn't sorting your job application emails."),
                              VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    line->setWordWrap(true);
    promptColumn->addWidget(line);
    settings_ = new QPushButton(QStringLiteral("Turn On in Settings"));
    promptColumn->addWidget(settings_, 0, Qt::AlignLeft);
    column->addWidget(prompt_);
    connect(settings_, &QPushButton::clicked, this, [this] {
        SettingsView::show(SettingsTab::data, false, defaults_);
        if (QWidget* window = this->window()) window->activateWindow();
        if (openSettings_) openSettings_();
    });
    // Consent may change while the view is up, so the prompt comes or goes without a rebuild.
    connect(&preferences_, &PreferencesStore::changed, this, &TrackerTopSlotView::refresh);
    refresh();
}

void TrackerTopSlotView::refresh() {
    // Without a scanner the state is `nullopt`, so consent alone decides.
    shown_ = shows(preferences_.readingConsent(),
                   scanner_ ? std::optional<ScanState::Case>(scanner_->state().which) : std::nullopt);
    rowBox_->setVisible(shown_ == Shows::progress);
    prompt_->setVisible(shown_ == Shows::prompt);
    // `progress` comes only from a scan state, so `scanner_` is set whenever this branch runs.
    if (shown_ == Shows::progress && row_)
        row_->setValues(scanner_->state(), scanner_->filed(), scanner_->isStopping(), scanner_->skipped());
    // Hides the view itself as well, so a surrounding layout gives it no room when there is
    // nothing to show.
    setVisible(shown_ != Shows::nothing);
}

}  // namespace vantel
