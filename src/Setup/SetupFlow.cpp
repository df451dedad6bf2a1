/*
 * Keeps the choices as a copy that the pages edit, and writes to the preferences only when setup
 * ends. finish() stores that copy through apply(), then settles the usage, the reading consent and
 * the scan range, and tells its caller whether to scan. skip() ignores the edits. The list of
 * pages depends on the chosen usage, so it is worked out again on each call instead of being
 * stored.
 */
#include "Setup/SetupFlow.h"

#include "Appearance/PreferencesStore.h"
#include "Mail/LinuxMailLayer.h"

#include <algorithm>

namespace vantel {

SetupFlow::SetupFlow(PreferencesStore& preferences, bool isFirstRun, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      isFirstRun_(isFirstRun),
      choices_(isFirstRun ? SetupChoices::defaults() : SetupChoices::from(preferences)) {}

void SetupFlow::setChoices(const SetupChoices& choices) {
    if (choices == choices_) return;
    choices_ = choices;
    Q_EMIT choicesChanged();
}

void SetupFlow::setPage(SetupPage page) {
    if (page == page_) return;
    page_ = page;
    Q_EMIT pageChanged();
}

std::vector<SetupPage> SetupFlow::visiblePages() const {
    std::vector<SetupPage> pages;
    for (SetupPage page : allSetupPages)
        if (page != SetupPage::internships || jobHunting(choices_.usage)) pages.push_back(page);
    return pages;
}

std::optional<QString> SetupFlow::stepLabel() const {
    if (page_ == SetupPage::welcome || page_ == SetupPage::done) return std::nullopt;
    const std::vector<SetupPage> pages = visiblePages();
    const auto found = std::find(pages.begin(), pages.end(), page_);
    // setPage() takes any page, and the usage can change while the internships page is shown, so
    // the current page may be missing from the list.
    if (found == pages.end()) return std::nullopt;
    // Welcome sits at index 0, so the index already counts from 1 for the page after it. Welcome
    // and done are the 2 taken off the total: place reads "1 of 5" with all seven pages and "1 of
    // 4" without internships.
    return QString::number(found - pages.begin()) + QStringLiteral(" of ") +
           QString::number(static_cast<qsizetype>(pages.size()) - 2);
}

void SetupFlow::move(int by) {
    const std::vector<SetupPage> pages = visiblePages();
    const auto found = std::find(pages.begin(), pages.end(), page_);
    if (found == pages.end()) return;
    // Signed on purpose: a step of -1 from welcome gives -1, which the next line must catch before
    // the cast to an unsigned index.
    const auto target = (found - pages.begin()) + by;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(pages.size())) return;
    setPage(pages[static_cast<std::size_t>(target)]);
}

std::optional<StarterTracker> SetupFlow::trackerToMake() const {
    if (!forWork(choices_.usage)) return std::nullopt;
    return choices_.starter;
}

// Writes the settings that finish() and skip() have in common. Usage, reading consent and scan
// range are left to those callers, and the starter is only handed out by trackerToMake().
void SetupFlow::apply(const SetupChoices& c) {
    PreferencesStore& p = preferences_;
    // Decided on the stored values before anything is written.
    const bool writesHighlight = (c.preset == DesignPreset::custom && p.preset() != DesignPreset::custom) ||
                                 c.custom.highlight != p.highlight();
    p.setPreset(c.preset);
    if (c.preset == DesignPreset::custom) {
        p.setBackground(c.custom.background);
        p.setText(c.custom.text);
        p.setAccent(c.custom.accent);
    }
    // A switch to the custom design writes the highlight even when it is unchanged; under the
    // other presets a changed highlight is still written, unlike the three colors above.
    if (writesHighlight) p.setHighlight(c.custom.highlight);
    p.setMode(c.mode);
    p.setFontStyle(c.font);
    p.setOwnFontName(c.ownFontName);
    // A stored size that already maps to the chosen step is kept (13 stays 13 for medium).
    if (c.size != textSizeChoice(p.fontSize())) p.setFontSize(points(c.size));
    p.setPresence(c.presence);
    p.setStartAtLogin(c.startAtLogin);
    p.setFollowMail(c.followMail);
    p.setOffline(c.offline);
    p.setMailClient(c.client);
    p.setShortcuts(c.shortcuts);
    p.setUseAppleModel(c.useAppleModel);
    p.setRememberOpenedEmails(c.rememberOpened);
    p.setBackupInterval(c.backup);
}

SetupFlow::FinishOutcome SetupFlow::finish() {
    PreferencesStore& p = preferences_;
    const SetupChoices c = choices_;
    // This and the next flag compare with the stored values, so they must be worked out before
    // apply() replaces the mail client and setScanRange() the range.
    const bool scanWanted = c.range != p.scanRange() || !p.lastScanEnd();
    const bool gmailIsNew = (c.client == MailClient::gmail || c.client == MailClient::both) &&
                            p.mailClient() == LinuxMailLayer::desktopMailClient;
    apply(c);
    p.setMailUsage(c.usage);
    bool sorting = false;
    if (c.sort && jobHunting(c.usage)) {
        p.setReadingConsent(ReadingConsent::allowed);
        p.setScanRange(c.range);
        p.setScanOfferAnswered(true);
        sorting = true;
    } else if (p.readingConsent() != ReadingConsent::declined) {
        // Also reached when sorting is on but the usage does not include job hunting. The stored
        // scan range is left as it was.
        p.setReadingConsent(ReadingConsent::declined);
    }
    p.setThreadsOfferAnswered(true);
    p.setSetupVersion(1);
    // Newly added Gmail is reason enough for a scan: going from the desktop client to both returns
    // the range even if it is unchanged and an earlier scan has ended.
    if (sorting && (gmailIsNew || scanWanted)) return {c.range};
    return {};
}

// A first run stores the usual settings, whatever was picked on the pages. A later run that
// already has a setup version changes no other setting.
void SetupFlow::skip() {
    PreferencesStore& p = preferences_;
    if (isFirstRun_) {
        SetupChoices usual = SetupChoices::defaults();
        usual.sort = false;
        apply(usual);
        p.setMailUsage(SetupChoices::defaults().usage);
    } else if (!p.setupVersion()) {
        // Someone with earlier settings or notes who never finished setup: keep what they
        // had, and for what was never stored the quieter choice.
        const auto stored = [&p](PreferenceKey key) { return p.defaults().object(rawValue(key)).isValid(); };
        // Looks for the key in the raw storage, because the getter falls back to a default and
        // cannot show that nothing was stored.
        if (!stored(PreferenceKey::presence)) p.setPresence(AppPresence::dock);
        if (!stored(PreferenceKey::startAtLogin)) p.setStartAtLogin(false);
        if (!stored(PreferenceKey::followMail)) p.setFollowMail(false);
    }
    p.setSetupVersion(1);
}

}  // namespace vantel
