// What the settings pages reach of the running application, handed in by whoever builds
// the window. Every function may be empty: the page then shows the control's absent
// case (disabled, or a waiting text) and never a control that does nothing.
#pragma once

#include "Appearance/WindowSizePreset.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vantel {

class Defaults;
class LocalModelAvailability;
class PreferencesStore;
class SettingsChooser;
class UpdateModel;

struct SettingsServices {
    PreferencesStore* preferences = nullptr;
    // The window's own keys and the advanced-organising switch (the demo suite in demo mode).
    Defaults* defaults = nullptr;
    SettingsChooser* chooser = nullptr;

    // General.
    std::function<std::optional<QString>()> loginNotice;
    std::function<std::optional<QString>()> presenceNotice;  // why a tray choice stays in the taskbar
    std::function<void()> openLoginItems;
    std::function<void()> runSetup;
    std::function<QWidget*()> shortcutsSection;  // the Keyboard Shortcuts section of General

    // Writing: the page of the templates (false) or the snippets (true).
    std::function<QWidget*(bool snippets)> templatesPage;

    // Appearance.
    std::function<void(WindowSizePreset)> resizeNoteWindow;
    QString fontsFolder;

    // Data & Privacy.
    std::function<void()> readingTurnedOn;
    std::function<void()> refreshSpotlight;
    std::function<bool()> outlookConnected;
    std::function<bool()> disconnectOutlook;
    std::function<void()> stopBridgeIfUnused;
    std::function<void()> forgetEmailsWithoutNotes;
    std::function<void()> showStoredData;
    std::function<QWidget*()> scanControls;           // the "Inbox scan" card
    std::function<QWidget*()> automaticBackupStatus;  // the automatic-backup status row
    std::function<void()> showBackupWindow;
    // Whether a local model answered at launch; none: no model switch.
    LocalModelAvailability* localModel = nullptr;

    // Account.
    std::optional<QString> shortVersion;
    std::optional<QString> buildNumber;
    QString notesFolder;
    QString homeFolder;
    std::function<void(const QString& folder)> showInFileManager;
    UpdateModel* updates = nullptr;  // the Updates card; none: no card
    std::function<void(const QUrl&)> openURL;
};

}  // namespace vantel
