// The tray menu, built from what it shows: data in, the list of entries out. The
// builder keeps no state; the tray view builds again whenever an input changes, so an
// open menu and the next opening both show current values.
#pragma once

#include "App/Shell/Tray/MenuBarDeadlines.h"
#include "App/Shell/Tray/MenuBarItem.h"
#include "App/Shell/Tray/ScanLine.h"
#include "Appearance/AppPresence.h"
#include "Appearance/ShortcutLetters.h"
#include "Notes/Organizer/NoteTemplateRecord.h"
#include "Notes/Organizer/ThreadItem.h"

#include <optional>
#include <vector>

namespace vantel {

class PreferencesStore;

class MenuBarMenu {
public:
    struct Inputs {
        ShortcutLetters shortcuts;
        // The panels appear in the menu once they exist in the application.
        bool hasQuickNote = false;
        bool hasTrackerAdd = false;
        // The Today summary's reminder and pinned emails, and its deadline lines.
        std::vector<ThreadItem> reminders;
        std::vector<ThreadItem> pinned;
        std::vector<MenuBarDeadlines::Line> deadlines;
        std::vector<NoteTemplateRecord> snippets;  // the reply snippets in list order
        std::optional<ScanLine> scan;              // none without a scanner or when it is finished or idle
    };

    static constexpr int todayLimit = 6;
    static constexpr int deadlineLimit = 5;

    static std::vector<MenuBarItem> build(const Inputs& inputs);

    // Present once first-run setup is done, unless the presence is the taskbar only.
    static bool isPresent(std::optional<qint64> setupVersion, AppPresence presence);
    static bool isPresent(const PreferencesStore& preferences);
};

}  // namespace vantel
