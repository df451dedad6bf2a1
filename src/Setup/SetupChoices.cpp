/*
 * Builds the two starting points for setup: the usual choices, made once from the member defaults
 * and the default palette, and the choices read back from the stored preferences.
 */
#include "Setup/SetupChoices.h"

#include "Appearance/PreferenceDefaults.h"
#include "Appearance/PreferencesStore.h"

namespace vantel {

const SetupChoices& SetupChoices::defaults() {
    static const SetupChoices usual = [] {
        SetupChoices choices;
        choices.custom = {PreferenceDefaults::palette.background, PreferenceDefaults::palette.text,
                          PreferenceDefaults::palette.accent, defaultHighlight};
        return choices;
    }();
    return usual;
}

SetupChoices SetupChoices::from(const PreferencesStore& p) {
    SetupChoices c;
    c.presence = p.presence();
    c.startAtLogin = p.startAtLogin();
    c.followMail = p.followMail();
    c.preset = p.preset();
    c.mode = p.mode();
    c.custom = {p.background(), p.text(), p.accent(), p.highlight()};
    c.font = p.fontStyle();
    c.ownFontName = p.ownFontName();
    // Only the step is kept, not the point size; SetupFlow::apply() compares steps again before it
    // writes a size.
    c.size = textSizeChoice(p.fontSize());
    c.shortcuts = p.shortcuts();
    // Sorting starts switched on for any consent other than a refusal, not only for one that was
    // given.
    c.sort = p.readingConsent() != ReadingConsent::declined;
    c.range = p.scanRange();
    c.useAppleModel = p.useAppleModel();
    c.rememberOpened = p.rememberOpenedEmails();
    c.backup = p.backupInterval();
    c.usage = p.mailUsage();
    c.starter = StarterTracker(StarterTracker::Kind::deals);
    c.offline = p.offline();
    c.client = p.mailClient();
    return c;
}

}  // namespace vantel
