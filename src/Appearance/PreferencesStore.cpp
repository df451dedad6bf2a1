/*
 * Holds the user's settings in memory, mirrors them in the defaults and tells listeners which key
 * changed. The constructor reads everything into v_; from then on a setter updates v_ through
 * assign, which signals a real change, and then writes or removes the stored key. Preset, colours
 * and highlight are linked: a preset with a palette overwrites the three colours, editing a colour
 * switches the preset to custom, and the highlight sink is told whenever the outcome may differ.
 * Since changed is emitted before the write, listeners must read the store and not the defaults.
 */
#include "Appearance/PreferencesStore.h"

#include "Appearance/VantelTheme.h"
#include "Mail/LinuxMailLayer.h"
#include "Platform/VolatileDefaults.h"
#include "Support/StrictJson.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vantel {

namespace {

// Both limits are themselves allowed. Reading and setting treat other sizes differently: a stored
// 40 is read as the default 12, while setting 40 gives 32.
constexpr double smallestFontSize = 9;
constexpr double largestFontSize = 32;
constexpr double defaultFontSize = 12;

// Not a PreferenceKey, so the loops over the keys in the two resets do not reach it.
const QString gmailPendingScanDaysKey = QStringLiteral("tobrenz.mail.gmailPendingScanDays");

QString keyText(PreferenceKey key) {
    return rawValue(key);
}

// A missing value and a text that matches no enumerator both give the fallback. The stored text is
// not corrected, so it stays there until the setting is next written or removed.
template <typename E>
E readRaw(const Defaults& defaults, PreferenceKey key, E fallback) {
    const auto text = defaults.string(keyText(key));
    if (!text) return fallback;
    return fromRawValue<E>(*text).value_or(fallback);
}

HexColor readColor(const Defaults& defaults, PreferenceKey key, HexColor fallback) {
    const auto text = defaults.string(keyText(key));
    if (!text) return fallback;
    return HexColor::parse(*text).value_or(fallback);
}

// Tells a stored false from no value at all, which the settings that default to true depend on.
bool readBoolean(const Defaults& defaults, PreferenceKey key, bool fallback) {
    return defaults.storedBoolean(keyText(key)).value_or(fallback);
}

// Works by exclusion: warm, warmNight, paper, slate and custom remain. A preset added to the enum
// counts as having a palette of its own unless it is named here.
bool customPalettePreset(DesignPreset preset) {
    return preset != DesignPreset::vantel && preset != DesignPreset::classic &&
           preset != DesignPreset::system;
}

}  // namespace

PreferencesStore::PreferencesStore(Defaults& defaults, AppearanceFunction applyAppearance, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      applyAppearance_(applyAppearance ? std::move(applyAppearance)
                                       : AppearanceFunction(&applyToApplication)) {
    // Reading comes first because the appearance is applied from v_.mode. It can also write to the
    // defaults, through adoptPreset.
    readAll();
    applyAppearance_(v_.mode);
}

PreferencesStore::~PreferencesStore() = default;

void PreferencesStore::applyToApplication(AppearanceMode mode) {
    VantelTheme::setApplicationMode(mode);
}

// The store works on the defaults it is given, so it takes over the volatile ones to keep them
// alive as long as itself. The empty function keeps such a store from changing the application's
// theme.
std::unique_ptr<PreferencesStore> PreferencesStore::ephemeral() {
    auto defaults = std::make_unique<VolatileDefaults>();
    auto store = std::make_unique<PreferencesStore>(*defaults, [](AppearanceMode) {});
    store->ownedDefaults_ = std::move(defaults);
    return store;
}

// Reads the given defaults directly, without a store. The fallback has to match the one for
// windowSize in readAll, or the two would disagree when nothing is stored.
WindowSizePreset PreferencesStore::storedWindowSize(const Defaults& defaults) {
    return readRaw(defaults, PreferenceKey::windowSize, WindowSizePreset::comfortable);
}

// Fills the fields directly, so loading emits no changed signal. Where a value is read inside an
// `if`, a missing key leaves the field at its initial value from Values.
void PreferencesStore::readAll() {
    const Defaults& d = defaults_;
    v_.mode = readRaw(d, PreferenceKey::appearanceMode, AppearanceMode::system);
    adoptPreset();
    // After the adoption, so that a migrated installation reads the default palette.
    v_.background = readColor(d, PreferenceKey::background, PreferenceDefaults::palette.background);
    v_.text = readColor(d, PreferenceKey::text, PreferenceDefaults::palette.text);
    v_.accent = readColor(d, PreferenceKey::accent, PreferenceDefaults::palette.accent);
    v_.fontStyle = readRaw(d, PreferenceKey::fontStyle, FontStyle::system);
    const auto size = d.number(keyText(PreferenceKey::fontSize));
    // NaN fails both comparisons and so ends at the default as well.
    v_.fontSize = size && *size >= smallestFontSize && *size <= largestFontSize ? *size : defaultFontSize;
    v_.density = readRaw(d, PreferenceKey::density, EditorDensity::relaxed);
    v_.windowSize = readRaw(d, PreferenceKey::windowSize, WindowSizePreset::comfortable);
    v_.rememberOpenedEmails = d.boolean(keyText(PreferenceKey::rememberOpenedEmails));
    v_.watchReplies = readBoolean(d, PreferenceKey::watchReplies, true);
    if (const auto accounts = d.stringArray(keyText(PreferenceKey::adoptableAccounts)))
        v_.adoptableAccounts = std::set<QString>(accounts->cbegin(), accounts->cend());
    v_.weeklyDigest = readBoolean(d, PreferenceKey::weeklyDigest, true);
    v_.mailUsage = readRaw(d, PreferenceKey::mailUsage, MailUsage::jobs);
    v_.threadsOfferAnswered = d.boolean(keyText(PreferenceKey::threadsOfferAnswered));
    v_.readingConsent = readRaw(d, PreferenceKey::readingConsent, ReadingConsent::unasked);
    v_.useAppleModel = d.boolean(keyText(PreferenceKey::useAppleModel));
    if (const auto data = d.data(keyText(PreferenceKey::scanRange)))
        v_.scanRange = ScanRange::decode(*data).value_or(ScanRange{});
    v_.scanResumeEnd = d.date(keyText(PreferenceKey::scanResumeEnd));
    v_.scanStart = d.date(keyText(PreferenceKey::scanStart));
    v_.lastScanEnd = d.date(keyText(PreferenceKey::lastScanEnd));
    v_.scanOfferAnswered = d.boolean(keyText(PreferenceKey::scanOfferAnswered));
    v_.presence = readRaw(d, PreferenceKey::presence, SetupDefaults::presence);
    v_.startAtLogin = readBoolean(d, PreferenceKey::startAtLogin, SetupDefaults::startAtLogin);
    v_.followMail = readBoolean(d, PreferenceKey::followMail, SetupDefaults::followMail);
    v_.offline = d.boolean(keyText(PreferenceKey::offline));
    // There are two fallbacks here: with nothing stored the field keeps its initial value, while a
    // text that names no known client gives the desktop's mail client.
    if (const auto client = d.string(keyText(PreferenceKey::mailClient)))
        v_.mailClient = mailClientFromRaw(*client).value_or(LinuxMailLayer::desktopMailClient);
    v_.mailSnap = readRaw(d, PreferenceKey::mailSnap, MailSnapSide::off);
    v_.highlight = readColor(d, PreferenceKey::highlight, SetupDefaults::highlight);
    v_.ownFontName = d.string(keyText(PreferenceKey::ownFont));
    // Letters that cannot be decoded are replaced by the default set as a whole, and the result is
    // validated in either case.
    if (const auto data = d.data(keyText(PreferenceKey::shortcutLetters)))
        v_.shortcuts = ShortcutLetters::decode(*data).value_or(ShortcutLetters{}).validated();
    v_.backupInterval = readRaw(d, PreferenceKey::backupInterval, BackupInterval::daily);
    v_.setupVersion = d.integer(keyText(PreferenceKey::setupVersion));
    v_.spotlightIndexing = d.boolean(keyText(PreferenceKey::spotlightIndexing));
}

// Installations from before the product design move from the old warm default to it,
// once; a preset chosen after that is kept as it is.
void PreferencesStore::adoptPreset() {
    const auto text = defaults_.string(keyText(PreferenceKey::preset));
    const auto stored = text ? fromRawValue<DesignPreset>(*text) : std::nullopt;
    // With no usable preset there is nothing to move, and the marker stays unwritten; setPreset
    // writes it along with a later choice.
    if (!stored) {
        v_.preset = DesignPreset::vantel;
        return;
    }
    v_.preset = *stored;
    // Once the marker is set, a stored warm is the user's own choice and must not be replaced.
    if (defaults_.boolean(keyText(PreferenceKey::vantelDesignAdopted))) return;
    if (*stored == DesignPreset::warm) {
        write(PreferenceKey::preset, rawValue(DesignPreset::vantel));
        remove(PreferenceKey::background);
        remove(PreferenceKey::text);
        remove(PreferenceKey::accent);
        v_.preset = DesignPreset::vantel;
    }
    // Written for every recognised preset and not just after a move, so a user on paper who later
    // picks warm keeps it at the next launch.
    write(PreferenceKey::vantelDesignAdopted, true);
}

// Setters change a field through here so that listeners hear of it. An equal value emits nothing,
// which also ends the round when a listener sets the same value again. The field is set before the
// signal, so a directly connected slot already reads the new value from the store.
template <typename T>
void PreferencesStore::assign(T Values::* field, const T& value, PreferenceKey key) {
    if (v_.*field == value) return;
    v_.*field = value;
    Q_EMIT changed(key);
}

void PreferencesStore::write(PreferenceKey key, const QVariant& value) {
    defaults_.set(keyText(key), value);
}

void PreferencesStore::remove(PreferenceKey key) {
    defaults_.removeObject(keyText(key));
}

// The write happens even when the value is unchanged. Choosing what is already the default
// therefore stores it, and it holds from then on even if the default changes.
void PreferencesStore::setBoolean(bool Values::* field, bool on, PreferenceKey key) {
    assign(field, on, key);
    write(key, on);
}

// Stores the enumerator's text and not its number, so the order of an enum can change without
// altering the meaning of saved settings. Like setBoolean, it writes an unchanged value too.
template <typename E>
void PreferencesStore::setRaw(E Values::* field, E value, PreferenceKey key) {
    assign(field, value, key);
    write(key, rawValue(value));
}

// The appearance function runs on each call, even when the mode is the same as before.
void PreferencesStore::setMode(AppearanceMode mode) {
    setRaw(&Values::mode, mode, PreferenceKey::appearanceMode);
    applyAppearance_(mode);
}

// Presets without a palette here (classic, system and custom) leave the colours as they are: going
// from paper to custom starts the user off with paper's colours. The marker is written so that
// choosing warm is not undone by adoptPreset at the next launch.
void PreferencesStore::setPreset(DesignPreset preset) {
    setRaw(&Values::preset, preset, PreferenceKey::preset);
    syncHighlight();
    write(PreferenceKey::vantelDesignAdopted, true);
    std::optional<EditorPalette> colors = palette(preset);
    if (!colors && preset == DesignPreset::vantel) colors = PreferenceDefaults::palette;
    if (colors) setPaletteColors(*colors);
}

// Does not go through setColor, because its markCustom would turn the preset just chosen into
// custom. All three fields are changed before the first write.
void PreferencesStore::setPaletteColors(const EditorPalette& colors) {
    assign(&Values::background, colors.background, PreferenceKey::background);
    assign(&Values::text, colors.text, PreferenceKey::text);
    assign(&Values::accent, colors.accent, PreferenceKey::accent);
    write(PreferenceKey::background, colors.background.hex());
    write(PreferenceKey::text, colors.text.hex());
    write(PreferenceKey::accent, colors.accent.hex());
}

// Unlike the other setters, this one returns before writing when the colour is the same.
// Confirming the current colour in a picker therefore does not turn paper into custom.
void PreferencesStore::setColor(HexColor Values::* field, HexColor color, PreferenceKey key) {
    if ((v_.*field).hex() == color.hex()) return;
    assign(field, color, key);
    write(key, color.hex());
    markCustom();
}

void PreferencesStore::setBackground(HexColor color) {
    setColor(&Values::background, color, PreferenceKey::background);
}
void PreferencesStore::setText(HexColor color) {
    setColor(&Values::text, color, PreferenceKey::text);
}
void PreferencesStore::setAccent(HexColor color) {
    setColor(&Values::accent, color, PreferenceKey::accent);
}

// Only the preset changes, the colours stay: a new accent under slate gives a custom look with
// slate's background and text. The sink is told because custom is the one preset under which the
// user's highlight paints.
void PreferencesStore::markCustom() {
    if (v_.preset == DesignPreset::custom) return;
    assign(&Values::preset, DesignPreset::custom, PreferenceKey::preset);
    write(PreferenceKey::preset, rawValue(DesignPreset::custom));
    syncHighlight();
}

void PreferencesStore::setFontStyle(FontStyle style) {
    setRaw(&Values::fontStyle, style, PreferenceKey::fontStyle);
}

void PreferencesStore::setFontSize(double size) {
    // Clamping would let NaN through, since it compares false with both limits. Infinite sizes are
    // ignored here too instead of becoming 9 or 32.
    if (!std::isfinite(size)) return;
    const double clamped = std::clamp(size, smallestFontSize, largestFontSize);
    assign(&Values::fontSize, clamped, PreferenceKey::fontSize);
    write(PreferenceKey::fontSize, clamped);
}

void PreferencesStore::setDensity(EditorDensity density) {
    setRaw(&Values::density, density, PreferenceKey::density);
}

void PreferencesStore::setWindowSize(WindowSizePreset size) {
    setRaw(&Values::windowSize, size, PreferenceKey::windowSize);
}

void PreferencesStore::setRememberOpenedEmails(bool on) {
    setBoolean(&Values::rememberOpenedEmails, on, PreferenceKey::rememberOpenedEmails);
}
void PreferencesStore::setWatchReplies(bool on) {
    setBoolean(&Values::watchReplies, on, PreferenceKey::watchReplies);
}
void PreferencesStore::setWeeklyDigest(bool on) {
    setBoolean(&Values::weeklyDigest, on, PreferenceKey::weeklyDigest);
}
void PreferencesStore::setThreadsOfferAnswered(bool on) {
    setBoolean(&Values::threadsOfferAnswered, on, PreferenceKey::threadsOfferAnswered);
}
void PreferencesStore::setSpotlightIndexing(bool on) {
    setBoolean(&Values::spotlightIndexing, on, PreferenceKey::spotlightIndexing);
}
void PreferencesStore::setScanOfferAnswered(bool on) {
    setBoolean(&Values::scanOfferAnswered, on, PreferenceKey::scanOfferAnswered);
}
void PreferencesStore::setStartAtLogin(bool on) {
    setBoolean(&Values::startAtLogin, on, PreferenceKey::startAtLogin);
}
void PreferencesStore::setFollowMail(bool on) {
    setBoolean(&Values::followMail, on, PreferenceKey::followMail);
}
void PreferencesStore::setOffline(bool on) {
    setBoolean(&Values::offline, on, PreferenceKey::offline);
}

void PreferencesStore::setUseAppleModel(bool on) {
    // When the defaults report the value as forced, the call does nothing: no change in memory, no
    // signal, no write.
    if (defaults_.objectIsForced(keyText(PreferenceKey::useAppleModel))) return;
    setBoolean(&Values::useAppleModel, on, PreferenceKey::useAppleModel);
}

// An empty set is stored as no key at all. Otherwise the list comes out sorted and without
// duplicates, because it is taken from a std::set.
void PreferencesStore::setAdoptableAccounts(const std::set<QString>& accounts) {
    assign(&Values::adoptableAccounts, accounts, PreferenceKey::adoptableAccounts);
    if (accounts.empty())
        remove(PreferenceKey::adoptableAccounts);
    else
        write(PreferenceKey::adoptableAccounts, QStringList(accounts.cbegin(), accounts.cend()));
}

void PreferencesStore::setMailUsage(MailUsage usage) {
    setRaw(&Values::mailUsage, usage, PreferenceKey::mailUsage);
}
void PreferencesStore::setPresence(AppPresence presence) {
    setRaw(&Values::presence, presence, PreferenceKey::presence);
}
void PreferencesStore::setMailSnap(MailSnapSide side) {
    setRaw(&Values::mailSnap, side, PreferenceKey::mailSnap);
}
void PreferencesStore::setBackupInterval(BackupInterval interval) {
    setRaw(&Values::backupInterval, interval, PreferenceKey::backupInterval);
}

void PreferencesStore::setMailClient(MailClient client) {
    assign(&Values::mailClient, client, PreferenceKey::mailClient);
    write(PreferenceKey::mailClient, rawValue(client));
}

void PreferencesStore::setReadingConsent(ReadingConsent consent) {
    setRaw(&Values::readingConsent, consent, PreferenceKey::readingConsent);
    // A Gmail scan left pending by first-run setup must not run after a refusal.
    if (consent == ReadingConsent::declined) defaults_.removeObject(gmailPendingScanDaysKey);
}

// Structured values are stored as their JSON; one that cannot be encoded leaves no key.
template <typename T>
void PreferencesStore::setEncoded(T Values::* field, const T& value, PreferenceKey key) {
    // Memory is updated before encoding is tried, so a value that cannot be encoded still applies
    // for this run but is not there to be read at the next launch.
    assign(field, value, key);
    try {
        write(key, value.encoded());
    } catch (const JsonError&) {
        remove(key);
    }
}

// No value is stored as a missing key, so nothing has to stand for "none" in the defaults.
template <typename T>
void PreferencesStore::setOptional(std::optional<T> Values::* field, const std::optional<T>& value,
                                   PreferenceKey key) {
    assign(field, value, key);
    if (value)
        write(key, QVariant::fromValue(*value));
    else
        remove(key);
}

void PreferencesStore::setScanRange(const ScanRange& range) {
    setEncoded(&Values::scanRange, range, PreferenceKey::scanRange);
}

void PreferencesStore::setScanResumeEnd(const std::optional<QDateTime>& date) {
    setOptional(&Values::scanResumeEnd, date, PreferenceKey::scanResumeEnd);
}
void PreferencesStore::setScanStart(const std::optional<QDateTime>& date) {
    setOptional(&Values::scanStart, date, PreferenceKey::scanStart);
}
void PreferencesStore::setLastScanEnd(const std::optional<QDateTime>& date) {
    setOptional(&Values::lastScanEnd, date, PreferenceKey::lastScanEnd);
}

void PreferencesStore::setHighlight(HexColor color) {
    assign(&Values::highlight, color, PreferenceKey::highlight);
    // The write has to come before syncHighlight, which looks in the defaults for a stored
    // highlight. In the other order the first colour a user picks would not reach the sink.
    write(PreferenceKey::highlight, color.hex());
    syncHighlight();
}

void PreferencesStore::setOwnFontName(const std::optional<QString>& name) {
    setOptional(&Values::ownFontName, name, PreferenceKey::ownFont);
}

void PreferencesStore::setShortcuts(const ShortcutLetters& letters) {
    setEncoded(&Values::shortcuts, letters, PreferenceKey::shortcutLetters);
}

void PreferencesStore::setSetupVersion(const std::optional<qint64>& version) {
    setOptional(&Values::setupVersion, version, PreferenceKey::setupVersion);
}

// The new sink is told the current state at once, since it missed what was loaded or set before.
// An empty sink is allowed and turns the reports off.
void PreferencesStore::setHighlightSink(HighlightSink sink) {
    highlightSink_ = std::move(sink);
    syncHighlight();
}

// The user's highlight paints only under the custom look; otherwise the theme uses
// its own attention colour.
void PreferencesStore::syncHighlight() {
    if (!highlightSink_) return;
    // The colour in v_ alone does not show whether the user chose it, as it may be the default, so
    // the stored key is checked. Custom with nothing stored gives the sink none.
    const bool stored = defaults_.object(keyText(PreferenceKey::highlight)).isValid();
    highlightSink_(stored && v_.preset == DesignPreset::custom ? std::optional(v_.highlight) : std::nullopt);
}

// The fixed presets are answered from the fields as well, not from palette(): setPreset copied
// their colours there.
std::optional<EditorPalette> PreferencesStore::customPalette() const {
    if (!customPalettePreset(v_.preset)) return std::nullopt;
    return EditorPalette{v_.background, v_.text, v_.accent};
}

std::optional<Contrast> PreferencesStore::textContrast() const {
    const auto colors = customPalette();
    if (!colors) return std::nullopt;
    // The namespace is spelled out because the member of the same name hides the free function.
    return vantel::textContrast(contrastRatio(colors->text, colors->background));
}

std::optional<Contrast> PreferencesStore::accentContrast() const {
    const auto colors = customPalette();
    if (!colors) return std::nullopt;
    return vantel::accentContrast(contrastRatio(colors->accent, colors->background));
}

// Either condition is enough: a user on jobs counts even after declining consent, and one on work
// counts once consent is allowed.
bool PreferencesStore::usesInternships() const {
    return jobHunting(v_.mailUsage) || v_.readingConsent == ReadingConsent::allowed;
}

// Looks at what is stored and not at v_, where a default and a chosen value look alike. Building
// the store cannot turn the answer to true by itself, because adoptPreset writes only when a
// preset is already stored.
bool PreferencesStore::hasStoredEarlierSettings() const {
    for (PreferenceKey key : allCases<PreferenceKey>()) {
        if (isSetupKey(key)) continue;
        if (defaults_.object(keyText(key)).isValid()) return true;
    }
    return false;
}

// Adoptable accounts survive both in the defaults and in memory. The stored keys go first, so by
// the time listeners hear of a change the old values are gone from the defaults.
void PreferencesStore::resetToDefaults() {
    for (PreferenceKey key : allCases<PreferenceKey>())
        if (key != PreferenceKey::adoptableAccounts) remove(key);

    // The initial values of Values serve as the defaults. Fields are assigned one at a time, so
    // that each real change signals its own key; a field left out of this list would keep its old
    // value until the next launch.
    const Values fresh;
    assign(&Values::mode, fresh.mode, PreferenceKey::appearanceMode);
    assign(&Values::preset, fresh.preset, PreferenceKey::preset);
    assign(&Values::background, fresh.background, PreferenceKey::background);
    assign(&Values::text, fresh.text, PreferenceKey::text);
    assign(&Values::accent, fresh.accent, PreferenceKey::accent);
    assign(&Values::fontStyle, fresh.fontStyle, PreferenceKey::fontStyle);
    assign(&Values::fontSize, fresh.fontSize, PreferenceKey::fontSize);
    assign(&Values::rememberOpenedEmails, fresh.rememberOpenedEmails, PreferenceKey::rememberOpenedEmails);
    assign(&Values::watchReplies, fresh.watchReplies, PreferenceKey::watchReplies);
    assign(&Values::weeklyDigest, fresh.weeklyDigest, PreferenceKey::weeklyDigest);
    assign(&Values::mailUsage, fresh.mailUsage, PreferenceKey::mailUsage);
    assign(&Values::threadsOfferAnswered, fresh.threadsOfferAnswered, PreferenceKey::threadsOfferAnswered);
    assign(&Values::readingConsent, fresh.readingConsent, PreferenceKey::readingConsent);
    assign(&Values::useAppleModel, fresh.useAppleModel, PreferenceKey::useAppleModel);
    assign(&Values::spotlightIndexing, fresh.spotlightIndexing, PreferenceKey::spotlightIndexing);
    assign(&Values::scanRange, fresh.scanRange, PreferenceKey::scanRange);
    assign(&Values::scanResumeEnd, fresh.scanResumeEnd, PreferenceKey::scanResumeEnd);
    assign(&Values::scanStart, fresh.scanStart, PreferenceKey::scanStart);
    assign(&Values::lastScanEnd, fresh.lastScanEnd, PreferenceKey::lastScanEnd);
    assign(&Values::scanOfferAnswered, fresh.scanOfferAnswered, PreferenceKey::scanOfferAnswered);
    assign(&Values::density, fresh.density, PreferenceKey::density);
    assign(&Values::windowSize, fresh.windowSize, PreferenceKey::windowSize);
    assign(&Values::presence, fresh.presence, PreferenceKey::presence);
    assign(&Values::startAtLogin, fresh.startAtLogin, PreferenceKey::startAtLogin);
    assign(&Values::followMail, fresh.followMail, PreferenceKey::followMail);
    assign(&Values::offline, fresh.offline, PreferenceKey::offline);
    assign(&Values::mailClient, fresh.mailClient, PreferenceKey::mailClient);
    assign(&Values::mailSnap, fresh.mailSnap, PreferenceKey::mailSnap);
    assign(&Values::highlight, fresh.highlight, PreferenceKey::highlight);
    assign(&Values::ownFontName, fresh.ownFontName, PreferenceKey::ownFont);
    assign(&Values::shortcuts, fresh.shortcuts, PreferenceKey::shortcutLetters);
    assign(&Values::backupInterval, fresh.backupInterval, PreferenceKey::backupInterval);
    assign(&Values::setupVersion, fresh.setupVersion, PreferenceKey::setupVersion);

    // Assigning the mode and preset reaches neither the theme nor the sink, so both are told here.
    // With the highlight key removed, the sink is given none.
    applyAppearance_(v_.mode);
    syncHighlight();
}

// Resets the look alone: mode, preset, colours, highlight, font, density and window size. The
// design marker has no field in Values, so it appears only among the removed keys. Its removal
// does not bring the old move back, because adoptPreset finds no stored preset and returns before
// it looks at the marker.
void PreferencesStore::resetAppearance() {
    for (PreferenceKey key : {PreferenceKey::appearanceMode, PreferenceKey::preset, PreferenceKey::background,
                              PreferenceKey::text, PreferenceKey::accent, PreferenceKey::vantelDesignAdopted,
                              PreferenceKey::highlight, PreferenceKey::fontStyle, PreferenceKey::fontSize,
                              PreferenceKey::ownFont, PreferenceKey::density, PreferenceKey::windowSize})
        remove(key);

    const Values fresh;
    assign(&Values::mode, fresh.mode, PreferenceKey::appearanceMode);
    assign(&Values::preset, fresh.preset, PreferenceKey::preset);
    assign(&Values::background, fresh.background, PreferenceKey::background);
    assign(&Values::text, fresh.text, PreferenceKey::text);
    assign(&Values::accent, fresh.accent, PreferenceKey::accent);
    assign(&Values::highlight, fresh.highlight, PreferenceKey::highlight);
    assign(&Values::fontStyle, fresh.fontStyle, PreferenceKey::fontStyle);
    assign(&Values::fontSize, fresh.fontSize, PreferenceKey::fontSize);
    // Only the remembered family name is dropped; the font file and its registration are not
    // touched here.
    assign(&Values::ownFontName, fresh.ownFontName, PreferenceKey::ownFont);
    assign(&Values::density, fresh.density, PreferenceKey::density);
    assign(&Values::windowSize, fresh.windowSize, PreferenceKey::windowSize);

    // Comes after the assignments because both calls read the new mode and preset from v_.
    applyAppearance_(v_.mode);
    syncHighlight();
}

}  // namespace vantel
