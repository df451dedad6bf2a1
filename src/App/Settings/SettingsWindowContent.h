// The Settings window's content as the application builds it: a fixed 760 by 560
// SettingsView over the running environment, its pages reaching the environment's
// services where they exist (a page whose services the environment lacks, as in some
// tests, has no factory, so no row). Each opening builds the content anew.
//
// Main thread only; the environment outlives every window.
#pragma once

#include "Appearance/Settings/SettingsTab.h"
#include "Appearance/WindowSizePreset.h"

#include <QWidget>

#include <functional>

namespace vantel {

class Announcer;

class AppEnvironment;
class AppWindows;
class Defaults;
class SettingsChooser;

class SettingsWindowContent {
public:
    struct Hooks {
        // The note window, for resizing it once to a chosen size; nullptr while closed.
        std::function<QWidget*()> noteWindow;
        // Opens first-run setup; empty while the application has no setup window.
        std::function<void()> runSetup;
        // Asks the user for files, colours and confirmations; none: the desktop's dialogs.
        SettingsChooser* chooser = nullptr;
        // The Backups part's way to the backup window and its automatic-backup status row.
        std::function<void()> showBackupWindow;
        std::function<QWidget*()> automaticBackupStatus;
        // Speaks the Keyboard Shortcuts section's changes; none: silent.
        Announcer* announcer = nullptr;
    };

    static std::function<QWidget*()> factory(AppEnvironment& environment, Hooks hooks);

    // Stores the page and opens Settings (the tray's "About Vantel" opens Account); on
    // Writing, `snippets` picks the Snippets segment.
    static void openAt(SettingsTab tab, Defaults& defaults, AppWindows& windows, bool snippets = false);

    // Resizes the note window once: the preset's content size plus its frame, its top
    // left corner kept, fitted into the screen that holds most of it.
    static void resize(QWidget* noteWindow, WindowSizePreset preset);

    // Shows the folder of the login item's autostart entry in the file manager, made
    // first when missing: the place where this desktop keeps its login items.
    static void openAutostartFolder();
};

}  // namespace vantel
