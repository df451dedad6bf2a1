/*
 * Connects one settings card to the inbox scanner, with data flowing both ways. The scanner's four
 * change signals lead to sync(), which copies its current values into the progress row and adds or
 * removes the prompt. Button clicks travel back through callbacks that call the scanner's pause,
 * resume, stop or start.
 */
#include "Tracker/Scan/Views/InboxScanControls.h"

#include "Appearance/PreferencesStore.h"
#include "Tracker/Scan/InboxScanner.h"
#include "Tracker/Scan/Views/ScanProgressRow.h"
#include "Tracker/Scan/Views/ScanPromptView.h"

#include <QVBoxLayout>

namespace vantel {

InboxScanControls::InboxScanControls(InboxScanner* scanner, PreferencesStore& preferences, QWidget* parent)
    : SettingsCard(parent), scanner_(scanner), preferences_(preferences), body_(new QWidget) {
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    addRow(body_);
    // With no scanner the constructor returns before any connection is made and row_ stays null,
    // so sync() must not get past its own scanner_ check.
    if (!scanner) {
        prompt_ =
            new ScanPromptView([]() -> QCoro::Task<std::optional<long long>> { co_return std::nullopt; },
                               [](ScanRange) {}, {}, preferences_.scanRange());
        prompt_->setEnabled(false);
        column->addWidget(prompt_);
        return;
    }
    // The callbacks hold a QPointer, which turns null when the scanner is destroyed, so a late
    // click does nothing.
    const QPointer<InboxScanner> target(scanner);
    row_ = new ScanProgressRow({[target] {
                                    if (target) target->pause();
                                },
                                [target] {
                                    if (target) target->resume();
                                },
                                [target] {
                                    if (target) target->stop();
                                }});
    column->addWidget(row_);
    for (auto signal : {&InboxScanner::stateChanged, &InboxScanner::filedChanged,
                        &InboxScanner::skippedChanged, &InboxScanner::stoppingChanged})
        connect(scanner, signal, this, &InboxScanControls::sync);
    // The signals report later changes only, so the first state has to be fetched here.
    sync();
}

void InboxScanControls::sync() {
    if (!scanner_) return;
    const ScanState& state = scanner_->state();
    row_->setValues(state, scanner_->filed(), scanner_->isStopping(), scanner_->skipped());
    const bool offer = state.which == ScanState::Case::finished || state.which == ScanState::Case::idle;
    if (offer && !prompt_) {
        const QPointer<InboxScanner> target(scanner_);
        prompt_ = new ScanPromptView(
            [target]() -> QCoro::Task<std::optional<long long>> {
                if (!target) co_return std::nullopt;
                co_return co_await target->estimateAll();
            },
            [target](ScanRange range) {
                if (target) target->start(range);
            },
            {}, preferences_.scanRange());
        body_->layout()->addWidget(prompt_);
    } else if (!offer && prompt_) {
        // Hidden at once because deleteLater() waits for the event loop. A plain delete could
        // destroy the prompt while its own Scan Inbox click is still being handled.
        prompt_->hide();
        prompt_->deleteLater();
        prompt_ = nullptr;
    }
}

}  // namespace vantel
