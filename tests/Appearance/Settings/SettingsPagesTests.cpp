// The General, Data & Privacy and Account pages.
#include "LocalModel/LocalModelAvailability.h"
#include "SettingsFixture.h"

#include "App/Settings/Views/AboutSettingsTab.h"
#include "App/Settings/Views/PrivacySettingsTab.h"
#include "Appearance/Settings/GeneralSettingsTab.h"
#include "Appearance/Settings/SettingsPictureTile.h"
#include "Appearance/Settings/SettingsSidebar.h"
#include "Appearance/Settings/SettingsSwitch.h"
#include "Appearance/Settings/SettingsToggleRow.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Backup/Views/BackupsSettingsTab.h"
#include "LocalModel/LocalModelAvailability.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vantel;
using namespace vantel::test;

// The pages follow the desktop's look as the app applies it: a dark desktop that draws the
// page as a light one means the look never reached the page.
TEST(SettingsWindow, DrawsInTheDesktopsLook) {
    // The desktop look is set for the whole process, so it goes in before the fixture and window
    // are built and is put back before returning. Otherwise the second drawing, or a later test,
    // would start from the look of the first.
    auto draw = [](bool dark) {
        VantelTheme::setDesktopAppearance({dark, false});
        VantelTheme::setApplicationMode(AppearanceMode::system);
        SettingsFixture f;
        f.defaults.set(SettingsView::tabKey, QString("general"));
        VantelWindowBackground window;
        KitEnvironment::setAppearance(&window, {dark, false});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the view's parent, and the window then deletes it, so the
        // unique_ptr has to let go or the view would be deleted twice. The window is declared
        // after the fixture and so is destroyed first, while the defaults the view points to still
        // exist.
        layout->addWidget(f.window().release());
        const QImage image = ViewSnapshot::render(window, QSize(760, 560));
        VantelTheme::setDesktopAppearance({});
        return image;
    };
    EXPECT_NE(draw(false), draw(true));
}

TEST(GeneralSettingsTab, RowsComeAndGoWithTheNoticeAndJobHunting) {
    SettingsFixture f;
    std::optional<QString> notice;
    // Captured by reference, so a change to the variable is what the next call returns. The page
    // learns of it through servicesChanged() further down.
    f.services.loginNotice = [&notice] { return notice; };
    f.preferences->setMailUsage(MailUsage::everything);
    f.preferences->setReadingConsent(ReadingConsent::unasked);
    auto view = f.window();
    // isVisible() is true just when the parents are shown too, so without this each visibility
    // check below would read false.
    view->show();
    auto* general = view->findChild<GeneralSettingsTab*>();
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->noticeRow()->isVisible());
    EXPECT_FALSE(general->weeklyRow()->isVisible());

    // Mail usage was already set to everything, and the row stayed hidden while consent was
    // unasked. Allowing reading brings it in with no call to servicesChanged(), because the page
    // follows the preferences by itself.
    f.preferences->setReadingConsent(ReadingConsent::allowed);
    EXPECT_TRUE(general->weeklyRow()->isVisible());

    notice = QStringLiteral("Turn Vantel's autostart entry on to start it when you log in.");
    view->servicesChanged();
    EXPECT_TRUE(general->noticeRow()->isVisible());
    EXPECT_EQ(general->noticeRow()->titleLabel()->text(), *notice);
    EXPECT_NE(named<QPushButton>(general->noticeRow(), "Open Autostart Folder"), nullptr);
    // Rows 1 to 5 keep their dividers whichever rows show; only the last row has none.
    EXPECT_FALSE(general->startAtLoginRow()->isLast());
    // The notice row is showing here and still is not last.
    EXPECT_FALSE(general->noticeRow()->isLast());
    EXPECT_TRUE(general->advancedRow()->isLast());

    notice.reset();
    view->servicesChanged();
    EXPECT_FALSE(general->noticeRow()->isVisible());
}

TEST(GeneralSettingsTab, ControlsWriteThePreferences) {
    SettingsFixture f;
    bool setupRun = false;
    f.services.runSetup = [&setupRun] { setupRun = true; };
    f.services.presenceNotice = [] {
        return std::optional<QString>(
            "This desktop has no system tray, so Vantel stays in the taskbar instead.");
    };
    auto view = f.window();
    auto* general = view->findChild<GeneralSettingsTab*>();

    general->presenceTile(AppPresence::dock)->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.app.presence"), "dock");
    // Counting over the three tiles shows that choosing one clears the others: a sum of 2 would
    // mean the old choice stayed lit.
    int selected = 0;
    for (AppPresence p : {AppPresence::menuBar, AppPresence::dock, AppPresence::both})
        selected += general->presenceTile(p)->isSelected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(general->presenceTile(AppPresence::dock)->isSelected());
    EXPECT_EQ(general->presenceTile(AppPresence::menuBar)->text(), "Tray");
    EXPECT_EQ(general->presenceTile(AppPresence::both)->text(), "Tray and taskbar");
    EXPECT_TRUE(general->presenceNotice()->text().startsWith("This desktop has no system tray"));

    // QComboBox emits activated when a person picks an entry, not when code sets the index, so the
    // test sends the signal itself. Index 2 is stored as "right".
    general->snapPicker()->setCurrentIndex(2);
    Q_EMIT general->snapPicker()->activated(2);
    EXPECT_EQ(f.defaults.string("tobrenz.pref.app.mailSnap"), "right");
    // Sent while the picker still stands at index 2. Storing "off" therefore shows that the
    // handler takes the index from the signal and not from the picker.
    Q_EMIT general->snapPicker()->activated(0);
    EXPECT_EQ(f.defaults.string("tobrenz.pref.app.mailSnap"), "off");

    // One click stores false, so with nothing stored the switch starts on. The advanced switch
    // below is the opposite: one click stores true.
    general->startAtLoginRow()->toggle()->click();
    EXPECT_EQ(f.defaults.storedBoolean("tobrenz.pref.app.startAtLogin"), false);

    EXPECT_EQ(view->sidebar()->row(SettingsTab::rules), nullptr);
    general->advancedRow()->toggle()->click();
    EXPECT_EQ(f.defaults.storedBoolean(GeneralSettingsTab::advancedOrganisingKey), true);

    general->runSetupButton()->click();
    EXPECT_TRUE(setupRun);
}

TEST(GeneralSettingsTab, RunSetupAgainIsDisabledWithoutASetupWindow) {
    SettingsFixture f;
    auto view = f.window();
    // The fixture leaves runSetup unset, and the button is disabled for that reason.
    EXPECT_FALSE(view->findChild<GeneralSettingsTab*>()->runSetupButton()->isEnabled());
    // The window opens on General, so the Account page has to be chosen before its tab can be
    // found under the view.
    view->sidebar()->row(SettingsTab::account)->click();
    EXPECT_FALSE(view->findChild<AboutSettingsTab*>()->runSetupButton()->isEnabled());
}

TEST(BackupsSettingsTab, TilesHelpTagAndTheWaitingText) {
    EXPECT_EQ(BackupsSettingsTab::helpTag("B"), "Open Backup & Export (Ctrl+Alt+B)");
    SettingsFixture f;
    // The fixture has already built a store over empty defaults. The interval is written first and
    // a new store is then built, so that it starts from "weekly".
    f.defaults.set("tobrenz.pref.backup.interval", "weekly");
    f.preferences = std::make_unique<PreferencesStore>(f.defaults, [](AppearanceMode) {});
    // The services hold a plain pointer, and replacing the store above deleted the object it
    // pointed to. It must be set again before the tab is built.
    f.services.preferences = f.preferences.get();
    BackupsSettingsTab tab(f.services);
    EXPECT_TRUE(tab.tile(BackupInterval::weekly)->isSelected());
    EXPECT_FALSE(tab.tile(BackupInterval::daily)->isSelected());
    // The cast is unchecked and relies on status() being a KitLabel. With no backup service set up
    // by the test, the tab shows its waiting text and the export button stays disabled.
    EXPECT_EQ(static_cast<KitLabel*>(tab.status())->text(), BackupsSettingsTab::waitingText);
    EXPECT_FALSE(tab.exportButton()->isEnabled());

    tab.tile(BackupInterval::daily)->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.backup.interval"), "daily");
    EXPECT_TRUE(tab.tile(BackupInterval::daily)->isSelected());

    // The tab is not rebuilt here: the tooltip follows the preferences while the tab exists, and
    // the stored lower-case "k" is shown as "K".
    ShortcutLetters letters;
    letters.backup = "k";
    f.preferences->setShortcuts(letters);
    EXPECT_EQ(tab.exportButton()->toolTip(), "Open Backup & Export (Ctrl+Alt+K)");
}

TEST(AboutSettingsTab, VersionsAndTheNotesFolder) {
    // Either half may be absent. Without a short version the text falls back to "Development
    // build"; without a build number the brackets go too, so "0.1.0" stands alone.
    EXPECT_EQ(AboutSettingsTab::version(QString("2.0.1"), QString("310")), "2.0.1 (310)");
    EXPECT_EQ(AboutSettingsTab::version(std::nullopt, QString("310")), "Development build (310)");
    EXPECT_EQ(AboutSettingsTab::version(std::nullopt, std::nullopt), "Development build");
    EXPECT_EQ(AboutSettingsTab::version(QString("0.1.0"), std::nullopt), "0.1.0");
    EXPECT_EQ(AboutSettingsTab::displayPath("/home/ada/.local/share/Vantel/Notes", "/home/ada"),
              "~/.local/share/Vantel/Notes");
    // The home folder has to match as a whole folder name. "/home/ada" is also how
    // "/home/adam/Notes" begins, and a plain prefix test would shorten it to "~m/Notes".
    EXPECT_EQ(AboutSettingsTab::displayPath("/home/adam/Notes", "/home/ada"), "/home/adam/Notes");
    // With "/" as the home folder each absolute path would match, so nothing is shortened.
    EXPECT_EQ(AboutSettingsTab::displayPath("/data/Vantel/Notes", "/"), "/data/Vantel/Notes");

    SettingsFixture f;
    f.services.shortVersion = QString("0.1.0");
    f.services.notesFolder = "/home/ada/.local/share/Vantel/Notes";
    f.services.homeFolder = "/home/ada";
    QString shown;
    f.services.showInFileManager = [&shown](const QString& folder) { shown = folder; };
    AboutSettingsTab tab(f.services);
    EXPECT_EQ(tab.versionLabel()->text(), "Version 0.1.0");
    EXPECT_EQ(tab.notesDetail()->text(), "Kept on this computer, in ~/.local/share/Vantel/Notes.");
    // The label shows the path shortened with "~", but the file manager has to be given the full
    // one.
    tab.showButton()->click();
    EXPECT_EQ(shown, "/home/ada/.local/share/Vantel/Notes");
}

TEST(PrivacySettingsTab, RepliesRowFollowsJobHuntingAndConsent) {
    struct Row {
        MailUsage usage;
        ReadingConsent consent;
        bool shown;
        bool enabled;
    };
    // Shown and enabled are separate answers. With usage set to jobs the row shows even after
    // consent was declined, but its switch is locked; with usage set to everything and consent
    // unasked it is hidden; once consent is allowed it shows and works.
    const Row rows[] = {
        {MailUsage::everything, ReadingConsent::unasked, false, false},
        {MailUsage::jobs, ReadingConsent::declined, true, false},
        {MailUsage::everything, ReadingConsent::allowed, true, true},
    };
    for (const Row& row : rows) {
        SettingsFixture f;
        f.preferences->setMailUsage(row.usage);
        f.preferences->setReadingConsent(row.consent);
        PrivacySettingsTab tab(f.services);
        tab.show();
        EXPECT_EQ(tab.repliesRow()->isVisible(), row.shown);
        EXPECT_EQ(tab.repliesRow()->toggle()->isEnabled(), row.enabled);
    }
}

TEST(PrivacySettingsTab, SwitchesActAndAbsentServicesDisableTheirButtons) {
    SettingsFixture f;
    int filed = 0, refreshed = 0;
    f.services.readingTurnedOn = [&filed] { ++filed; };
    f.services.refreshSpotlight = [&refreshed] { ++refreshed; };
    PrivacySettingsTab tab(f.services);
    tab.show();
    // Consent starts as unasked, so the first click turns reading on. That stores "allowed" and
    // calls readingTurnedOn once.
    tab.readingRow()->toggle()->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.tracker.readingConsent"), "allowed");
    EXPECT_EQ(filed, 1);
    // Stands for a scan still waiting to run. Turning reading off must remove the stored 30 as
    // well as store "declined", or the waiting scan would outlast the consent. The count stays at
    // 1 because readingTurnedOn belongs to turning on alone.
    f.defaults.set("tobrenz.mail.gmailPendingScanDays", 30);
    tab.readingRow()->toggle()->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.tracker.readingConsent"), "declined");
    EXPECT_FALSE(f.defaults.object("tobrenz.mail.gmailPendingScanDays").isValid());
    EXPECT_EQ(filed, 1);
    // Changing this switch also has to call refreshSpotlight, once for the click.
    tab.spotlightRow()->toggle()->click();
    EXPECT_EQ(f.defaults.storedBoolean("tobrenz.pref.privacy.spotlight"), true);
    EXPECT_EQ(refreshed, 1);
    tab.rememberRow()->toggle()->click();
    EXPECT_EQ(f.defaults.storedBoolean("tobrenz.pref.threads.rememberOpenedEmails"), true);

    // None of the services behind these controls was set. The buttons stay in place but disabled,
    // the Outlook row is hidden, and the scan section is not made at all, hence the null.
    EXPECT_FALSE(tab.forgetButton()->isEnabled());
    EXPECT_FALSE(tab.seeAllButton()->isEnabled());
    EXPECT_FALSE(tab.outlookRow()->isVisible());
    EXPECT_EQ(tab.scanSection(), nullptr);
    EXPECT_FALSE(tab.modelRow()->isVisible());  // no local model given
}

TEST(PrivacySettingsTab, TheLocalModelSwitchShowsOnceAModelIsFoundAndLocksWhenForced) {
    for (const bool forced : {false, true}) {
        SettingsFixture f;
        // A forced value is one the user may not change, so the switch is checked as locked and
        // the click further down is left out for this pass.
        if (forced) f.defaults.setForced("tobrenz.pref.tracker.useAppleModel", true);
        // Declared before the tab, so it outlives the tab that reads it through the services'
        // plain pointer.
        LocalModelAvailability model(LocalModelClient::Configuration{});
        f.services.localModel = &model;
        PrivacySettingsTab tab(f.services);
        tab.show();
        EXPECT_FALSE(tab.modelRow()->isVisible()) << "still looking";
        // Gives the search its result by hand. The row was hidden until now and appears in the tab
        // that is already open.
        model.settle(QStringList{"llama"});
        ASSERT_TRUE(tab.modelRow()->isVisible());
        EXPECT_EQ(
            tab.modelRow()->detailLabel()->text(),
            QString(forced ? "Set by your organization. " : "") +
                "Sorts tracker emails, and suggests to-dos when you ask. The model runs on this computer.");
        EXPECT_EQ(tab.modelRow()->toggle()->isEnabled(), !forced);
        if (!forced) {
            tab.modelRow()->toggle()->click();
            EXPECT_EQ(f.defaults.storedBoolean("tobrenz.pref.tracker.useAppleModel"), true);
        }
    }
    SettingsFixture none;
    LocalModelAvailability missing(LocalModelClient::Configuration{});
    none.services.localModel = &missing;
    PrivacySettingsTab tab(none.services);
    tab.show();
    // Settling with nullopt, where the first case gave a list of names, ends the search with no
    // model, and the row stays hidden.
    missing.settle(std::nullopt);
    EXPECT_FALSE(tab.modelRow()->isVisible());

    // A model named in the settings that the server forwards elsewhere: said, and never on.
    SettingsFixture remote;
    LocalModelClient::Configuration cloud;
    cloud.model = QStringLiteral("gpt-oss:120b-cloud");
    LocalModelAvailability forwarded(cloud);
    remote.services.localModel = &forwarded;
    PrivacySettingsTab cloudTab(remote.services);
    cloudTab.show();
    // The list also holds a second model, "llama3.2:3b". It must not be taken in place of the
    // named one: the row explains the remote model, the switch stays locked and isAvailable()
    // stays false.
    forwarded.settle(QStringList{"gpt-oss:120b-cloud", "llama3.2:3b"});
    ASSERT_TRUE(cloudTab.modelRow()->isVisible());
    EXPECT_EQ(
        cloudTab.modelRow()->detailLabel()->text(),
        "The model gpt-oss:120b-cloud runs on a remote service, not on this computer, so Vantel sends it "
        "no email. Set a model that runs here, then quit and reopen Vantel.");
    EXPECT_FALSE(cloudTab.modelRow()->toggle()->isEnabled());
    EXPECT_FALSE(forwarded.isAvailable());
}

TEST(PrivacySettingsTab, OutlookDisconnectFailureKeepsTheRowAndSuccessStopsTheBridge) {
    SettingsFixture f;
    bool connected = true, keychainRefuses = true;
    int stops = 0;
    f.services.outlookConnected = [&connected] { return connected; };
    // Plays both outcomes. While keychainRefuses is set it returns false and leaves connected
    // true; afterwards it clears connected, which is what outlookConnected reports the next time
    // it is asked.
    f.services.disconnectOutlook = [&] {
        if (keychainRefuses) return false;
        connected = false;
        return true;
    };
    f.services.stopBridgeIfUnused = [&stops] { ++stops; };
    PrivacySettingsTab tab(f.services);
    tab.show();
    ASSERT_TRUE(tab.outlookRow()->isVisible());
    EXPECT_EQ(tab.outlookRow()->detailLabel()->text(), PrivacySettingsTab::outlookDetail);

    // The refused attempt: the row stays so that the user can try again, its detail text turns
    // into the error, and the bridge is not stopped, since the connection is still there.
    named<QPushButton>(&tab, "Disconnect")->click();
    EXPECT_TRUE(tab.outlookRow()->isVisible());
    EXPECT_EQ(tab.outlookRow()->detailLabel()->text(),
              "Vantel couldn't disconnect: your keyring kept the connection. Try again.");
    EXPECT_EQ(stops, 0);

    // The second attempt runs in the same tab, so the earlier failure must not block it. Success
    // hides the row and asks once for the bridge to stop.
    keychainRefuses = false;
    named<QPushButton>(&tab, "Disconnect")->click();
    EXPECT_FALSE(tab.outlookRow()->isVisible());
    EXPECT_EQ(stops, 1);
}

TEST(PrivacySettingsTab, ForgetAsksFirstAndTheScanCardJoinsUnderItsTitle) {
    SettingsFixture f;
    int forgotten = 0;
    f.services.forgetEmailsWithoutNotes = [&forgotten] { ++forgotten; };
    f.services.scanControls = [] { return new QLabel("scan card"); };
    PrivacySettingsTab tab(f.services);
    // Refusing must leave the count at 0 although the question was put. FakeChooser records the
    // title before it answers, so asked has an entry to read whichever way it answers.
    f.chooser.confirms = false;
    tab.forgetButton()->click();
    EXPECT_EQ(forgotten, 0);
    EXPECT_EQ(f.chooser.asked.back(), "Forget emails without notes?");
    f.chooser.confirms = true;
    tab.forgetButton()->click();
    EXPECT_EQ(forgotten, 1);
    ASSERT_NE(tab.scanSection(), nullptr);
    // The unchecked cast holds because the factory above made a QLabel. The text shows that the
    // tab took in that very widget.
    EXPECT_EQ(static_cast<QLabel*>(tab.scanSection())->text(), "scan card");
    EXPECT_NE(named<QLabel>(&tab, "Inbox scan"), nullptr);
}
