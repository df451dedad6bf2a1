// The one owner of the user's settings. Every setting is read once, with its default
// and repair, when the store is built; every change goes through a setter that updates
// the property and writes the stored form. changed(key) tells observers, only on a
// real change, which setting moved. A bad stored value is never surfaced and never
// rewritten by reading: it stays until a setter writes the key.
//
// Main thread only; the highlight sink runs synchronously inside the setter that
// triggers it.
#pragma once

#include "Appearance/AppPresence.h"
#include "Appearance/AppearanceMode.h"
#include "Appearance/BackupInterval.h"
#include "Appearance/ContrastLevel.h"
#include "Appearance/DesignPreset.h"
#include "Appearance/EditorDensity.h"
#include "Appearance/FontStyle.h"
#include "Appearance/HexColor.h"
#include "Appearance/MailSnapSide.h"
#include "Appearance/MailUsage.h"
#include "Appearance/PreferenceDefaults.h"
#include "Appearance/PreferenceKey.h"
#include "Appearance/ScanRange.h"
#include "Appearance/SetupDefaults.h"
#include "Appearance/ShortcutLetters.h"
#include "Appearance/WindowSizePreset.h"
#include "Mail/LinuxMailLayer.h"
#include "Mail/MailClient.h"
#include "Mail/ReadingConsent.h"
#include "Platform/Defaults.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vantel {

class PreferencesStore final : public QObject {
    Q_OBJECT

public:
    using AppearanceFunction = std::function<void(AppearanceMode)>;
    using HighlightSink = std::function<void(std::optional<HexColor>)>;

    // Without an appearance function the store uses applyToApplication.
    explicit PreferencesStore(Defaults& defaults, AppearanceFunction applyAppearance = {},
                              QObject* parent = nullptr);
    ~PreferencesStore() override;

    // Sets the application's own appearance mode, which the theme resolves against
    // the desktop's preference.
    static void applyToApplication(AppearanceMode mode);
    // A store over fresh in-memory defaults, whose appearance function does nothing.
    static std::unique_ptr<PreferencesStore> ephemeral();
    static WindowSizePreset storedWindowSize(const Defaults& defaults);

    Defaults& defaults() const { return defaults_; }

    // Installing a sink pushes the current highlight at once.
    void setHighlightSink(HighlightSink sink);

    AppearanceMode mode() const { return v_.mode; }
    DesignPreset preset() const { return v_.preset; }
    HexColor background() const { return v_.background; }
    HexColor text() const { return v_.text; }
    HexColor accent() const { return v_.accent; }
    FontStyle fontStyle() const { return v_.fontStyle; }
    double fontSize() const { return v_.fontSize; }
    bool rememberOpenedEmails() const { return v_.rememberOpenedEmails; }
    bool watchReplies() const { return v_.watchReplies; }
    const std::set<QString>& adoptableAccounts() const { return v_.adoptableAccounts; }
    bool weeklyDigest() const { return v_.weeklyDigest; }
    MailUsage mailUsage() const { return v_.mailUsage; }
    bool threadsOfferAnswered() const { return v_.threadsOfferAnswered; }
    ReadingConsent readingConsent() const { return v_.readingConsent; }
    bool useAppleModel() const { return v_.useAppleModel; }
    bool spotlightIndexing() const { return v_.spotlightIndexing; }
    ScanRange scanRange() const { return v_.scanRange; }
    std::optional<QDateTime> scanResumeEnd() const { return v_.scanResumeEnd; }
    std::optional<QDateTime> scanStart() const { return v_.scanStart; }
    std::optional<QDateTime> lastScanEnd() const { return v_.lastScanEnd; }
    bool scanOfferAnswered() const { return v_.scanOfferAnswered; }
    EditorDensity density() const { return v_.density; }
    WindowSizePreset windowSize() const { return v_.windowSize; }
    AppPresence presence() const { return v_.presence; }
    bool startAtLogin() const { return v_.startAtLogin; }
    bool followMail() const { return v_.followMail; }
    bool offline() const { return v_.offline; }
    MailClient mailClient() const { return v_.mailClient; }
    MailSnapSide mailSnap() const { return v_.mailSnap; }
    HexColor highlight() const { return v_.highlight; }
    std::optional<QString> ownFontName() const { return v_.ownFontName; }
    ShortcutLetters shortcuts() const { return v_.shortcuts; }
    BackupInterval backupInterval() const { return v_.backupInterval; }
    std::optional<qint64> setupVersion() const { return v_.setupVersion; }

    void setMode(AppearanceMode mode);
    void setPreset(DesignPreset preset);
    void setBackground(HexColor color);
    void setText(HexColor color);
    void setAccent(HexColor color);
    void setFontStyle(FontStyle style);
    void setFontSize(double size);  // ignores a value that is not finite; clamps to 9...32
    void setDensity(EditorDensity density);
    void setWindowSize(WindowSizePreset size);
    void setRememberOpenedEmails(bool on);
    void setWatchReplies(bool on);
    void setWeeklyDigest(bool on);
    void setThreadsOfferAnswered(bool on);
    void setSpotlightIndexing(bool on);
    void setScanOfferAnswered(bool on);
    void setStartAtLogin(bool on);
    void setFollowMail(bool on);
    void setOffline(bool on);
    void setUseAppleModel(bool on);  // does nothing while a managed profile forces the key
    void setAdoptableAccounts(const std::set<QString>& accounts);
    void setMailUsage(MailUsage usage);
    void setPresence(AppPresence presence);
    void setMailClient(MailClient client);
    void setMailSnap(MailSnapSide side);
    void setBackupInterval(BackupInterval interval);
    void setReadingConsent(ReadingConsent consent);
    void setScanRange(const ScanRange& range);
    void setScanResumeEnd(const std::optional<QDateTime>& date);
    void setScanStart(const std::optional<QDateTime>& date);
    void setLastScanEnd(const std::optional<QDateTime>& date);
    void setHighlight(HexColor color);
    void setOwnFontName(const std::optional<QString>& name);
    void setShortcuts(const ShortcutLetters& letters);
    void setSetupVersion(const std::optional<qint64>& version);

    // The stored editor colours under the presets that use them; none under vantel,
    // classic and system.
    std::optional<EditorPalette> customPalette() const;
    std::optional<Contrast> textContrast() const;
    std::optional<Contrast> accentContrast() const;
    bool usesInternships() const;
    bool hasStoredEarlierSettings() const;

    // Removes every setting but the adoptable accounts, and any other key of the table
    // is left alone; first-run setup opens again at the next launch.
    void resetToDefaults();
    // Returns the Appearance page's twelve settings to their defaults (mode, design and
    // its colours, the adoption mark, highlight, font style, size and own font, density,
    // window size) and keeps every other setting, setup's included.
    void resetAppearance();

Q_SIGNALS:
    void changed(vantel::PreferenceKey key);

private:
    struct Values {
        AppearanceMode mode = AppearanceMode::system;
        DesignPreset preset = DesignPreset::vantel;
        HexColor background = PreferenceDefaults::palette.background;
        HexColor text = PreferenceDefaults::palette.text;
        HexColor accent = PreferenceDefaults::palette.accent;
        FontStyle fontStyle = FontStyle::system;
        double fontSize = 12;
        bool rememberOpenedEmails = false;
        bool watchReplies = true;
        std::set<QString> adoptableAccounts;
        bool weeklyDigest = true;
        MailUsage mailUsage = MailUsage::jobs;
        bool threadsOfferAnswered = false;
        ReadingConsent readingConsent = ReadingConsent::unasked;
        bool useAppleModel = false;
        bool spotlightIndexing = false;
        ScanRange scanRange;
        std::optional<QDateTime> scanResumeEnd;
        std::optional<QDateTime> scanStart;
        std::optional<QDateTime> lastScanEnd;
        bool scanOfferAnswered = false;
        EditorDensity density = EditorDensity::relaxed;
        WindowSizePreset windowSize = WindowSizePreset::comfortable;
        AppPresence presence = SetupDefaults::presence;
        bool startAtLogin = SetupDefaults::startAtLogin;
        bool followMail = SetupDefaults::followMail;
        bool offline = false;
        MailClient mailClient = LinuxMailLayer::desktopMailClient;
        MailSnapSide mailSnap = MailSnapSide::off;
        HexColor highlight = SetupDefaults::highlight;
        std::optional<QString> ownFontName;
        ShortcutLetters shortcuts;
        BackupInterval backupInterval = BackupInterval::daily;
        std::optional<qint64> setupVersion;
    };

    void readAll();
    void adoptPreset();
    // Sets the field and tells observers when the value changed.
    template <typename T>
    void assign(T Values::* field, const T& value, PreferenceKey key);
    void write(PreferenceKey key, const QVariant& value);
    void remove(PreferenceKey key);
    void setBoolean(bool Values::* field, bool on, PreferenceKey key);
    template <typename E>
    void setRaw(E Values::* field, E value, PreferenceKey key);
    void setColor(HexColor Values::* field, HexColor color, PreferenceKey key);
    void setPaletteColors(const EditorPalette& palette);
    template <typename T>
    void setEncoded(T Values::* field, const T& value, PreferenceKey key);
    // Writes the value, or removes the key for none (dates, the font name, the setup version).
    template <typename T>
    void setOptional(std::optional<T> Values::* field, const std::optional<T>& value, PreferenceKey key);
    void markCustom();
    void syncHighlight();

    Defaults& defaults_;
    std::unique_ptr<Defaults> ownedDefaults_;  // only for ephemeral()
    AppearanceFunction applyAppearance_;
    HighlightSink highlightSink_;
    Values v_;
};

}  // namespace vantel
