// The slot above the job-application tracker's items: the inbox scan's progress while a
// scan counts, runs or is paused (whatever the reading consent), else, while reading job
// emails is not allowed, a line saying so with "Turn On in Settings", else nothing (no
// room taken). It redraws from the scanner and the preferences; it holds no state.
// Main thread only.
#pragma once

#include "Mail/ReadingConsent.h"
#include "Tracker/Scan/ScanState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace vantel {

class Defaults;
class InboxScanner;
class PreferencesStore;
class ScanProgressRow;

class TrackerTopSlotView : public QWidget {
    Q_OBJECT
public:
    enum class Shows { nothing, progress, prompt };
    // `scan`: the scanner's state, none without a scanner.
    static Shows shows(ReadingConsent consent, std::optional<ScanState::Case> scan);

    // `defaults` receives the Settings page to open (the demo's own while in demo mode);
    // `openSettings` brings the Settings window up.
    TrackerTopSlotView(PreferencesStore& preferences, InboxScanner* scanner, Defaults& defaults,
                       std::function<void()> openSettings, QWidget* parent = nullptr);

    Shows current() const { return shown_; }
    ScanProgressRow* progressRow() const { return row_; }
    QPushButton* settingsButton() const { return settings_; }

private:
    void refresh();

    PreferencesStore& preferences_;
    InboxScanner* scanner_;
    Defaults& defaults_;
    std::function<void()> openSettings_;
    Shows shown_ = Shows::nothing;
    QWidget* rowBox_;
    ScanProgressRow* row_ = nullptr;
    QWidget* prompt_;
    QPushButton* settings_;
};

}  // namespace vantel
