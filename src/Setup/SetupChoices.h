// One value of every first-run choice. The setup flow edits a copy page by page and
// writes it into the preferences when setup ends; defaults() are the usual settings,
// which the preferences store also falls back to (through SetupDefaults).
#pragma once

#include "Appearance/AppPresence.h"
#include "Appearance/AppearanceMode.h"
#include "Appearance/BackupInterval.h"
#include "Appearance/DesignPreset.h"
#include "Appearance/FontStyle.h"
#include "Appearance/HexColor.h"
#include "Appearance/MailUsage.h"
#include "Appearance/ScanRange.h"
#include "Appearance/SetupDefaults.h"
#include "Appearance/ShortcutLetters.h"
#include "Mail/LinuxMailLayer.h"
#include "Mail/MailClient.h"
#include "Setup/StarterTracker.h"
#include "Setup/TextSizeChoice.h"

#include <QString>

#include <optional>

namespace vantel {

class PreferencesStore;

struct SetupChoices {
    struct Custom {
        HexColor background;
        HexColor text;
        HexColor accent;
        HexColor highlight;
        bool operator==(const Custom&) const = default;
    };

    AppPresence presence = SetupDefaults::presence;
    bool startAtLogin = SetupDefaults::startAtLogin;
    bool followMail = SetupDefaults::followMail;
    DesignPreset preset = DesignPreset::system;
    AppearanceMode mode = AppearanceMode::system;
    Custom custom;
    FontStyle font = FontStyle::serif;
    std::optional<QString> ownFontName;
    TextSizeChoice size = TextSizeChoice::medium;
    ShortcutLetters shortcuts;
    bool sort = true;  // sort job-application emails (the reading consent)
    ScanRange range{6, ScanUnit::months, false};
    bool useAppleModel = false;
    bool rememberOpened = false;
    BackupInterval backup = BackupInterval::daily;
    MailUsage usage = MailUsage::everything;
    std::optional<StarterTracker> starter = StarterTracker(StarterTracker::Kind::deals);
    bool offline = false;
    MailClient client = LinuxMailLayer::desktopMailClient;

    bool operator==(const SetupChoices&) const = default;

    static constexpr HexColor defaultHighlight = SetupDefaults::highlight;
    static const SetupChoices& defaults();
    // The choices as the settings stand now, for running setup again; the starter is
    // always deals.
    static SetupChoices from(const PreferencesStore& preferences);
};

}  // namespace vantel
