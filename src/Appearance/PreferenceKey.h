// The keys of the user's settings, in declaration order.
#pragma once

#include "Mail/LinuxMailLayer.h"
#include "Support/RawValues.h"

namespace vantel {

// Lists the setting keys, ties each one to the name it is stored under, and marks the keys that
// belong to first-run setup. Code refers to a setting by its enumerator, and PreferencesStore
// turns that into the stored name and also sends it as the argument of its changed signal. The
// enum, the name table and setupKeys are separate lists, so a new setting has to be entered in the
// first two, and in the third if setup writes it.
enum class PreferenceKey {
    appearanceMode,
    preset,
    background,
    text,
    accent,
    fontStyle,
    fontSize,
    density,
    windowSize,
    // A marker rather than a setting: once it is true, PreferencesStore::adoptPreset leaves a
    // stored warm preset alone.
    vantelDesignAdopted,
    rememberOpenedEmails,
    watchReplies,
    // The one key that PreferencesStore::resetToDefaults keeps.
    adoptableAccounts,
    weeklyDigest,
    mailUsage,
    threadsOfferAnswered,
    readingConsent,
    useAppleModel,
    // Stored in encoded form, like shortcutLetters, and not as plain text.
    scanRange,
    scanResumeEnd,
    scanStart,
    lastScanEnd,
    scanOfferAnswered,
    presence,
    startAtLogin,
    followMail,
    offline,
    mailClient,
    mailSnap,
    // Whether anything is stored here matters as well as the colour: without a stored value the
    // highlight sink is given none.
    highlight,
    // Holds a family name, not a path to the font file.
    ownFont,
    shortcutLetters,
    backupInterval,
    setupVersion,
    spotlightIndexing,
};

template <>
struct RawValues<PreferenceKey> {
    // The strings are the names in the user's stored settings, so changing one leaves the value
    // saved under the old name unread. The size is written out by hand: with a row too few, the
    // array would end in an entry whose name is null.
    static constexpr std::array<std::pair<PreferenceKey, const char*>, 35> table{{
        {PreferenceKey::appearanceMode, "tobrenz.pref.appearance.mode"},
        {PreferenceKey::preset, "tobrenz.pref.appearance.preset"},
        {PreferenceKey::background, "tobrenz.pref.appearance.editorBackground"},
        {PreferenceKey::text, "tobrenz.pref.appearance.editorText"},
        {PreferenceKey::accent, "tobrenz.pref.appearance.accent"},
        {PreferenceKey::fontStyle, "tobrenz.pref.typography.fontStyle"},
        {PreferenceKey::fontSize, "tobrenz.pref.typography.fontSize"},
        {PreferenceKey::density, "tobrenz.pref.layout.density"},
        {PreferenceKey::windowSize, "tobrenz.pref.window.defaultSize"},
        {PreferenceKey::vantelDesignAdopted, "tobrenz.pref.appearance.vantelDesignAdopted"},
        {PreferenceKey::rememberOpenedEmails, "tobrenz.pref.threads.rememberOpenedEmails"},
        {PreferenceKey::watchReplies, "tobrenz.pref.threads.watchReplies"},
        {PreferenceKey::adoptableAccounts, "tobrenz.pref.restore.adoptableAccounts"},
        {PreferenceKey::weeklyDigest, "tobrenz.pref.tracker.weeklyDigest"},
        {PreferenceKey::mailUsage, "tobrenz.pref.setup.mailUsage"},
        {PreferenceKey::threadsOfferAnswered, "tobrenz.pref.threads.offerAnswered"},
        {PreferenceKey::readingConsent, "tobrenz.pref.tracker.readingConsent"},
        {PreferenceKey::useAppleModel, LinuxMailLayer::localModelSwitchKey},
        {PreferenceKey::scanRange, "tobrenz.pref.tracker.scanRange"},
        {PreferenceKey::scanResumeEnd, "tobrenz.pref.tracker.scanResumeEnd"},
        {PreferenceKey::scanStart, "tobrenz.pref.tracker.scanStart"},
        {PreferenceKey::lastScanEnd, "tobrenz.pref.tracker.lastScanEnd"},
        {PreferenceKey::scanOfferAnswered, "tobrenz.pref.tracker.scanOfferAnswered"},
        {PreferenceKey::presence, "tobrenz.pref.app.presence"},
        {PreferenceKey::startAtLogin, "tobrenz.pref.app.startAtLogin"},
        {PreferenceKey::followMail, "tobrenz.pref.app.followMail"},
        {PreferenceKey::offline, "tobrenz.pref.app.offline"},
        {PreferenceKey::mailClient, "tobrenz.pref.mail.client"},
        {PreferenceKey::mailSnap, "tobrenz.pref.app.mailSnap"},
        {PreferenceKey::highlight, "tobrenz.pref.appearance.highlight"},
        {PreferenceKey::ownFont, "tobrenz.pref.typography.ownFont"},
        {PreferenceKey::shortcutLetters, "tobrenz.pref.shortcuts.letters"},
        {PreferenceKey::backupInterval, "tobrenz.pref.backup.interval"},
        {PreferenceKey::setupVersion, "tobrenz.pref.setup.version"},
        {PreferenceKey::spotlightIndexing, "tobrenz.pref.privacy.spotlight"},
    }};
};

// The keys that first-run setup writes.
inline constexpr std::array<PreferenceKey, 10> setupKeys{
    PreferenceKey::presence,     PreferenceKey::startAtLogin,    PreferenceKey::followMail,
    PreferenceKey::offline,      PreferenceKey::mailClient,      PreferenceKey::highlight,
    PreferenceKey::ownFont,      PreferenceKey::shortcutLetters, PreferenceKey::backupInterval,
    PreferenceKey::setupVersion,
};

// PreferencesStore::hasStoredEarlierSettings passes over the keys accepted here. A key that setup
// writes but setupKeys lacks would make a new installation look like one with earlier settings.
constexpr bool isSetupKey(PreferenceKey key) {
    for (PreferenceKey setupKey : setupKeys)
        if (setupKey == key) return true;
    return false;
}

}  // namespace vantel
