// The Updates card of Settings following the update model, the offline switch and the
// settings an organisation forces.
#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Settings/SettingsSwitch.h"
#include "Appearance/Views/KitLabel.h"
#include "Doubles/InMemoryDefaults.h"
#include "Support/Clock.h"
#include "TestSupport.h"
#include "Updates/FakeUpdateParts.h"
#include "Updates/UpdateModel.h"
#include "Updates/Views/UpdatesCard.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Drives a real update model and the settings card built on it against in-memory settings, a fake
// feed, fake alerts and a fake downloader. Each test calls make() first, then clicks the card's
// own controls or changes the stored settings, and reads back labels, enabled states and stored
// values. The model and the preferences share one settings store, so a change made through either
// side can be checked on the other. Work held behind a promise moves on only after the test
// finishes that promise and lets the event loop run.
class UpdatesCardTest : public ::testing::Test {
protected:
    test::TemporaryFolder downloads;
    test::FakeFeed feed;
    InMemoryDefaults defaults;
    ManualClock clock;
    test::FakeAlerts alerts;
    test::FakeDownloader downloader;
    PreferencesStore preferences{defaults, [](AppearanceMode) {}};
    std::vector<QUrl> opened;
    // Declared after the fakes and before the card, because members are destroyed in reverse: the
    // card goes first, then the model it refers to, then what the model uses.
    std::unique_ptr<UpdateModel> model;
    std::unique_ptr<UpdatesCard> card;

    // Builds the model, then the card on top of it; a second call replaces both, so a reference
    // returned earlier must not be used afterwards.
    UpdatesCard& make(
        std::optional<UpdateHost> host = UpdateHost::fromFeed("https://vendor.test/releases.json")) {
        model = std::make_unique<UpdateModel>(UpdateModel::Dependencies{
            SemanticVersion{1, 4, 0}, host, feed, defaults, clock, alerts, {}, downloader, downloads.path()});
        card = std::make_unique<UpdatesCard>(*model, preferences,
                                             [this](const QUrl& url) { opened.push_back(url); });
        return *card;
    }
    QString detail() const { return card->automaticRow()->detailLabel()->text(); }
    // Several passes, since handling one event may queue another that a single pass would leave
    // undone.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(UpdatesCardTest, OfflineAndManagedSettingsLockTheControls) {
    UpdatesCard& view = make();
    EXPECT_TRUE(view.automaticSwitch()->isEnabled());
    EXPECT_TRUE(view.checkNowButton()->isEnabled());
    EXPECT_TRUE(view.installRow()->isHidden());  // three rows while no download ran
    EXPECT_EQ(detail(),
              "Vantel checks vendor.test about once a day. It sends nothing about you and installs nothing.");

    view.offlineSwitch()->click();
    EXPECT_TRUE(preferences.offline());
    EXPECT_EQ(defaults.storedBoolean(UpdateModel::offlineKey), true);
    EXPECT_FALSE(view.automaticSwitch()->isEnabled());
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    EXPECT_TRUE(detail().startsWith("Vantel checks vendor.test"));
    // Back online, so that the next block sees the effect of its own key alone.
    view.offlineSwitch()->click();

    // Written straight to the store with no new make(), so the existing card has to follow the
    // change.
    defaults.set(UpdateModel::checkNowDisabledKey, true);
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    EXPECT_TRUE(view.automaticSwitch()->isEnabled());
    view.automaticSwitch()->click();
    EXPECT_FALSE(model->automatic());
    EXPECT_EQ(defaults.storedBoolean(UpdateModel::automaticKey), false);

    // The click above stored false; forcing the key must lock the switch whatever the user chose.
    defaults.setForced(UpdateModel::automaticKey, true);
    make();
    // Goes through card, as view refers to the card that make() just replaced.
    EXPECT_FALSE(card->automaticSwitch()->isEnabled());
    EXPECT_EQ(detail(),
              "Set by your organization. Vantel checks vendor.test about once a day. It sends nothing "
              "about you and installs nothing.");
}

TEST_F(UpdatesCardTest, FollowsACheckAndADownload) {
    UpdatesCard& view = make();
    QPromise<void> answer;
    // Holds the check open, so the "Checking" state can be seen before the answer arrives.
    feed.gate = answer.future();
    feed.answer = std::nullopt;
    view.checkNowButton()->click();
    EXPECT_EQ(detail(), "Checking\u2026");
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    answer.start();
    answer.finish();
    settle();
    EXPECT_EQ(detail(), "Couldn't reach vendor.test. Vantel will try again later.");
    EXPECT_TRUE(view.checkNowButton()->isEnabled());

    feed.gate.reset();
    // Newer than the 1.4.0 that make() gives the model; the 64 c's are a checksum the download
    // will not match.
    feed.answer = std::vector<ReleaseInfo>{{"1.5.0", "d", {}, {}, {}, {}, QString(64, 'c'), {}}};
    QPromise<void> transfer;
    downloader.gate = transfer.future();
    // Reported while the transfer is still held: 0.4237 is shown as 42%.
    downloader.reportBeforeGate = 0.4237;
    alerts.choices = {UpdateChoice::install};
    view.checkNowButton()->click();
    settle();
    // isHidden() reads the widget's own flag; isVisible() would be false regardless, as the test
    // never shows the card.
    EXPECT_FALSE(view.installRow()->isHidden());
    EXPECT_EQ(view.installRow()->titleLabel()->text(), "Downloading the update");
    EXPECT_EQ(view.installRow()->detailLabel()->text(), "42%");
    EXPECT_FALSE(view.progressBar()->isHidden());
    EXPECT_EQ(view.progressBar()->accessibleName(), "Download progress");

    transfer.start();
    transfer.finish();
    // The checksum runs on a worker thread.
    for (int i = 0; i < 500 && model->install().kind == UpdateInstall::Kind::downloading; ++i)
        QTest::qWait(10);
    // The wait above ends after about 5 s (500 waits of 10 ms), so a stuck download fails here
    // instead of hanging.
    ASSERT_EQ(model->install(), UpdateInstall::failed(UpdateDownloadError::Kind::mismatch));
    EXPECT_EQ(view.installRow()->titleLabel()->text(), "The download didn't match");
    EXPECT_TRUE(view.progressBar()->isHidden());
    ASSERT_FALSE(view.downloadPageButton()->isHidden());
    view.downloadPageButton()->click();
    EXPECT_EQ(opened, std::vector{QUrl("https://vendor.test/download/#v1.5.0")});
}

TEST_F(UpdatesCardTest, ABuildWithoutAFeedSaysSo) {
    UpdatesCard& view = make(std::nullopt);
    EXPECT_EQ(detail(), "Update checks are not set up for this build.");
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    EXPECT_FALSE(view.automaticSwitch()->isEnabled());
}

}  // namespace
}  // namespace vantel
