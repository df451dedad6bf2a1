// The "Inbox scan" card of the Settings window: the scanner's progress row and, while the
// scanner is finished or idle, the prompt that starts a scan over the stored range.
// Without a scanner only a disabled prompt shows. Follows the scanner's signals.
#pragma once

#include "Appearance/Settings/SettingsCard.h"

#include <QPointer>

namespace vantel {

class InboxScanner;
class PreferencesStore;
class ScanProgressRow;
class ScanPromptView;

class InboxScanControls : public SettingsCard {
    Q_OBJECT
public:
    InboxScanControls(InboxScanner* scanner, PreferencesStore& preferences, QWidget* parent = nullptr);

    ScanProgressRow* progressRow() const { return row_; }  // nullptr without a scanner
    ScanPromptView* prompt() const { return prompt_; }     // nullptr while hidden

private:
    void sync();

    QPointer<InboxScanner> scanner_;
    PreferencesStore& preferences_;
    QWidget* body_;
    ScanProgressRow* row_ = nullptr;
    ScanPromptView* prompt_ = nullptr;
};

}  // namespace vantel
