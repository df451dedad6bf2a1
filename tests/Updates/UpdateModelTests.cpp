// The update model over a fake feed, clock, alerts and downloader (and once over the real
// downloader and a loopback HTTPS server).
#include "Doubles/InMemoryDefaults.h"
#include "Peers/TestCertificate.h"
#include "Peers/TestHttpsServer.h"
#include "Support/Clock.h"
#include "Support/Sha256.h"
#include "TestSupport.h"
#include "Updates/FakeUpdateParts.h"
#include "Updates/HTTPUpdateDownloader.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateModel.h"
#include "Updates/UpdateTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <deque>

namespace vantel {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateDownloadError::Kind;
using test::FakeAlerts;
using test::FakeDownloader;
using test::FakeFeed;

// Drives the update model from a check through the alert to a finished or failed download. A test
// sets the feed's answer and the choices the alerts will give, runs the model's coroutine to its
// end with QCoro::waitFor, then reads the model's state and what the fakes recorded. The fakes
// belong to the fixture, so calling make() again gives a fresh model over the same stored settings
// and counters. The tests at the end check the texts and the host address without a model.
ReleaseInfo releaseInfo(const char* version, std::optional<QString> withdrawn = std::nullopt,
                        std::optional<QString> sha256 = std::nullopt,
                        std::optional<std::int64_t> size = std::nullopt) {
    return {QString::fromLatin1(version), "d", {"Note"}, {}, std::nullopt, withdrawn, sha256, size};
}

// The offset is added, so a negative one lies in the past: -25h gives the time 25 hours ago on the
// test clock.
QDateTime dateOf(const Clock& clock, std::chrono::milliseconds offset = 0ms) {
    return QDateTime::fromMSecsSinceEpoch(clock.nowMilliseconds() + offset.count(), Qt::UTC);
}

class UpdateModelTest : public ::testing::Test {
protected:
    test::TemporaryFolder downloads;
    FakeFeed feed;
    InMemoryDefaults defaults;
    ManualClock clock;
    FakeAlerts alerts;
    FakeDownloader downloader;
    // Addresses the model asks to open are collected here and no browser is started.
    std::vector<QUrl> opened;
    // This and host are read when make() is called, so a test that changes them must do so before.
    std::optional<SemanticVersion> current = SemanticVersion{1, 4, 0};
    std::optional<UpdateHost> host = UpdateHost::fromFeed("https://updates.example.test:8443/releases.json");
    // Declared last so that it is destroyed first, while the fakes it works with still exist.
    std::unique_ptr<UpdateModel> model;

    // The new model is built before the assignment destroys the old one. A reference from an
    // earlier call is invalid afterwards.
    UpdateModel& make(UpdateDownloading* otherDownloader = nullptr) {
        model = std::make_unique<UpdateModel>(UpdateModel::Dependencies{
            current, host, feed, defaults, clock, alerts, [this](const QUrl& url) { opened.push_back(url); },
            otherDownloader ? *otherDownloader : downloader, downloads.path()});
        return *model;
    }

    static void settle() {
        // Runs several rounds because handling one event can queue another. It doesn't wait for
        // time to pass.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(UpdateModelTest, AutomaticChecksRunOncePerDay) {
    UpdateModel& updates = make();
    QCoro::waitFor(updates.checkIfDue());  // first launch: no last check
    EXPECT_EQ(feed.calls, 1);
    EXPECT_EQ(updates.status().kind, UpdateStatus::Kind::upToDate);
    // The manual clock stands still unless advanced, so the stored time can be compared exactly.
    EXPECT_EQ(defaults.date(UpdateModel::lastCheckKey), dateOf(clock));

    const struct {
        const char* name;
        // The age of the stored check, with a negative one lying in the future. Exactly 24 h is
        // already due, 23 h 59 min isn't, and a time in the future doesn't bring on a check.
        std::chrono::milliseconds lastCheckAgo;
        bool checks;
    } cases[] = {
        {"23 h 59 min ago", 23h + 59min, false},
        {"24 h ago", 24h, true},
        {"in the future", -1h, false},
    };
    for (const auto& c : cases) {
        // Negated because dateOf() adds: 24h is stored as a day ago and -1h as an hour ahead.
        defaults.set(UpdateModel::lastCheckKey, dateOf(clock, -c.lastCheckAgo));
        // The counter runs through the whole test, so each case looks only at the difference.
        const int before = feed.calls;
        QCoro::waitFor(updates.checkIfDue());
        EXPECT_EQ(feed.calls - before, c.checks ? 1 : 0) << c.name;
    }

    updates.setAutomatic(false);
    EXPECT_EQ(defaults.storedBoolean(UpdateModel::automaticKey), false);
    // Without a stored check the next one would be due, as at the first launch, so only the
    // automatic setting can hold it back.
    defaults.removeObject(UpdateModel::lastCheckKey);
    QCoro::waitFor(updates.checkIfDue());
    QCoro::waitFor(updates.checkIfDue());
    // Two in all: the first launch and the 24 h case.
    EXPECT_EQ(feed.calls, 2);
}

TEST_F(UpdateModelTest, OfflineManagedAndUnparseableVersionBarChecks) {
    // Has a checksum, so that the download() call below is given a notice with something to
    // download.
    feed.answer = std::vector{releaseInfo("1.5.0", std::nullopt, QString(64, 'a'))};
    {
        defaults.set(UpdateModel::offlineKey, true);
        UpdateModel& updates = make();
        QCoro::waitFor(updates.checkIfDue());
        QCoro::waitFor(updates.checkNow());
        // The notice is made by hand because no check runs while offline. This shows that
        // download() itself refuses too.
        QCoro::waitFor(updates.download(*UpdateNotice::make(*feed.answer, *current)));
        EXPECT_EQ(feed.calls, 0);
        EXPECT_EQ(updates.status().kind, UpdateStatus::Kind::idle);
        EXPECT_EQ(updates.install().kind, UpdateInstall::Kind::idle);
        // The settings outlive the model, so each block undoes its own before the next one starts.
        defaults.set(UpdateModel::offlineKey, false);
    }
    {
        defaults.set(UpdateModel::checkNowDisabledKey, true);
        UpdateModel& updates = make();
        QCoro::waitFor(updates.checkNow());
        EXPECT_EQ(feed.calls, 0);
        // The key bars only the check the user asks for. The automatic one still runs, and is due
        // because no check has been stored yet.
        QCoro::waitFor(updates.checkIfDue());
        EXPECT_EQ(feed.calls, 1);
        defaults.removeObject(UpdateModel::checkNowDisabledKey);
        // The automatic check above stored its time. If that stayed, the builds below would be
        // quiet just because a check was recent.
        defaults.removeObject(UpdateModel::lastCheckKey);
    }
    // A build whose version does not parse, and one without a feed, never check.
    const std::optional<UpdateHost> feedHost = host;
    // The pairs hold copies. The loop overwrites current and host, and the second build still
    // needs the original 1.4.0.
    const std::pair<std::optional<SemanticVersion>, std::optional<UpdateHost>> builds[] = {
        {std::nullopt, feedHost}, {current, std::nullopt}};
    for (const auto& [version, where] : builds) {
        current = version;
        host = where;
        UpdateModel& updates = make();
        QCoro::waitFor(updates.checkIfDue());
        QCoro::waitFor(updates.checkNow());
        // Still the one call from the block above.
        EXPECT_EQ(feed.calls, 1);
    }
}

TEST_F(UpdateModelTest, AnUnreachableFeedKeepsTheLastCheck) {
    UpdateModel& updates = make();
    // More than a day ago, so a check is due.
    const QDateTime earlier = dateOf(clock, -25h);
    defaults.set(UpdateModel::lastCheckKey, earlier);
    feed.answer = std::nullopt;
    QCoro::waitFor(updates.checkIfDue());
    EXPECT_EQ(updates.status().kind, UpdateStatus::Kind::unreachable);
    // A failed check doesn't store its time, so the next checkIfDue() is due at once, without
    // moving the clock.
    EXPECT_EQ(defaults.date(UpdateModel::lastCheckKey), earlier);
    feed.answer = std::vector{releaseInfo("1.5.0"), releaseInfo("1.6.0", "broken")};
    QCoro::waitFor(updates.checkIfDue());
    EXPECT_EQ(feed.calls, 2);
    EXPECT_EQ(updates.status(), UpdateStatus::available("1.5.0"));
    // 1.6.0 is higher but withdrawn, so 1.5.0 counts as the latest.
    EXPECT_EQ(updates.latest(), (SemanticVersion{1, 5, 0}));
    // One version below the latest is enough: 1.4.0 is behind 1.5.0, and a text that doesn't parse
    // beside it changes nothing. An empty list needs no update.
    EXPECT_TRUE(updates.needsUpdate({"1.4.0", "nonsense"}));
    EXPECT_FALSE(updates.needsUpdate({"1.5.0"}));
    EXPECT_FALSE(updates.needsUpdate({}));
}

TEST_F(UpdateModelTest, SkippedVersionsQuietOnlyAutomaticChecks) {
    UpdateModel& updates = make();
    updates.isTeamOwner = [] { return true; };
    defaults.set(UpdateModel::skippedKey, QStringLiteral("1.5.0"));
    feed.answer = std::vector{releaseInfo("1.5.0")};
    // False runs the check as an automatic one.
    QCoro::waitFor(updates.check(false));
    // Skipping holds back only the alert; the status still names the version.
    EXPECT_EQ(updates.status(), UpdateStatus::available("1.5.0"));
    EXPECT_TRUE(alerts.presented.empty());

    alerts.choices = {UpdateChoice::skip};
    // A check the user asks for shows the alert although 1.5.0 is stored as skipped.
    QCoro::waitFor(updates.checkNow());
    ASSERT_EQ(alerts.presented.size(), 1u);
    // The answer of isTeamOwner is passed on to the alert.
    EXPECT_EQ(alerts.owners, std::vector<bool>{true});

    // Skipping holds for one version only. 1.5.1 is now the newest, so the automatic check alerts
    // again.
    feed.answer = std::vector{releaseInfo("1.5.0"), releaseInfo("1.5.1")};
    QCoro::waitFor(updates.check(false));
    ASSERT_EQ(alerts.presented.size(), 2u);
    EXPECT_EQ(alerts.presented.back().version, "1.5.1");
}

TEST_F(UpdateModelTest, AWithdrawnRunningVersionAlertsAtEveryDueCheck) {
    UpdateModel& updates = make();
    defaults.set(UpdateModel::skippedKey, QStringLiteral("9.0.0"));
    feed.answer = std::vector{releaseInfo("1.4.0", "Loses notes"), releaseInfo("1.3.2")};
    for (int i = 0; i < 2; ++i) {
        // Each check stores its time, so without this step the second one wouldn't be due.
        clock.advance(25h);
        QCoro::waitFor(updates.checkIfDue());
    }
    // Two alerts for the same offer: having shown it once doesn't silence it while the running
    // version is withdrawn.
    ASSERT_EQ(alerts.presented.size(), 2u);
    EXPECT_EQ(alerts.presented.back().version, "1.3.2");
    EXPECT_EQ(alerts.presented.back().withdrawn, "Loses notes");
}

TEST_F(UpdateModelTest, ANoticeWithoutChecksumOnlyOpensTheDownloadPage) {
    UpdateModel& updates = make();
    feed.answer = std::vector{releaseInfo("1.5.0")};
    alerts.choices = {UpdateChoice::download};
    QCoro::waitFor(updates.checkNow());
    ASSERT_EQ(alerts.presented.size(), 1u);
    EXPECT_FALSE(alerts.presented[0].download);
    // The address keeps the host and port of the feed and carries the version in its fragment.
    EXPECT_EQ(opened, std::vector{QUrl("https://updates.example.test:8443/download/#v1.5.0")});
    // Called directly, download() also does nothing for a notice without verification data, so no
    // unverifiable file is requested.
    QCoro::waitFor(updates.download(alerts.presented[0]));
    EXPECT_TRUE(downloader.sources.empty());

    QStringList labels;
    for (const auto& [label, choice] : UpdateTexts::availableButtons(false)) labels.append(label);
    EXPECT_EQ(labels, (QStringList{"Download\u2026", "Later", "Skip This Version"}));
}

TEST_F(UpdateModelTest, DownloadsVerifiesAndNamesTheFile) {
    // The checksum of the bytes the fake delivers, so the cases using it pass verification.
    const QString sum = Sha256::hexDigest(downloader.body);
    const struct {
        const char* name;
        std::optional<std::int64_t> size;
        // The first case gives it in capitals and is still verified, because the notice holds it
        // in lower case.
        QString sha256;
        std::optional<Kind> transferError;
        UpdateInstall::Kind install;
        std::optional<Kind> error;
        // The most bytes the downloader may accept: the size from the feed, but no more than 200
        // MiB. 300 MiB is 314,572,800 bytes and is cut to 209,715,200, which is also used when the
        // feed gives no size.
        std::int64_t limit;
    } cases[] = {
        {"verified", 12, sum.toUpper(), {}, UpdateInstall::Kind::ready, {}, 12},
        {"300 MiB capped", 300LL * 1024 * 1024, sum, {}, UpdateInstall::Kind::ready, {}, 209'715'200},
        {"mismatch", {}, QString(64, 'c'), {}, UpdateInstall::Kind::failed, Kind::mismatch, 209'715'200},
        {"too large", 5, sum, Kind::tooLarge, UpdateInstall::Kind::failed, Kind::tooLarge, 5},
    };
    for (const auto& c : cases) {
        test::TemporaryFolder folder;
        // A new model for each case, so that the install state of the last one doesn't carry over.
        UpdateModel& updates = make();
        // The fakes are shared by the cases. The announcements are cleared so that they can be
        // counted, while limits and sources pile up and are read from the back.
        alerts.announced.clear();
        downloader.error = c.transferError;
        feed.answer = std::vector{releaseInfo("1.5.0", std::nullopt, c.sha256, c.size)};
        alerts.choices = {UpdateChoice::install};
        QCoro::waitFor(updates.checkNow());
        settle();
        EXPECT_EQ(updates.install().kind, c.install) << c.name;
        if (c.error) {
            // Compared only for failures, since the other states have no error to tell.
            EXPECT_EQ(updates.install().error, *c.error) << c.name;
        }
        EXPECT_EQ(downloader.limits.back(), c.limit) << c.name;
        EXPECT_EQ(downloader.sources.back(),
                  QUrl("https://updates.example.test:8443/download/Vantel-1.5.0.tar.gz"));
        // Must hold for each outcome: a verified file has been moved to its final name, and a
        // refused one must not stay behind.
        EXPECT_FALSE(QFileInfo::exists(downloads.file(".Vantel-1.5.0.tar.gz.part"))) << c.name;
        // One announcement per download, carrying the same state that install() reports.
        ASSERT_EQ(alerts.announced.size(), 1u) << c.name;
        EXPECT_EQ(alerts.announced[0].first, updates.install()) << c.name;
        EXPECT_EQ(alerts.announced[0].second, "1.5.0") << c.name;
        if (c.install == UpdateInstall::Kind::ready) {
            EXPECT_EQ(QFileInfo(updates.install().file).dir().path(), downloads.path()) << c.name;
            // Frees the plain name again, so that a later verified case doesn't have to be
            // numbered.
            QFile::remove(updates.install().file);
        }
    }
}

TEST_F(UpdateModelTest, ALateProgressReportNeverOverwritesTheResult) {
    UpdateModel& updates = make();
    feed.answer = std::vector{releaseInfo("1.5.0", std::nullopt, Sha256::hexDigest(downloader.body))};
    alerts.choices = {UpdateChoice::install};
    QCoro::waitFor(updates.checkNow());
    // checkNow() ends only after the download it led to, so the result can be read without
    // settling.
    ASSERT_EQ(updates.install().kind, UpdateInstall::Kind::ready);
    // Calls the progress callback the fake kept, after the download has ended.
    downloader.lastProgress(0.5);
    // The report may reach the model through the event loop, so it has to be handled before the
    // second look.
    settle();
    EXPECT_EQ(updates.install().kind, UpdateInstall::Kind::ready);
}

TEST_F(UpdateModelTest, AFailedDownloadOffersTheDownloadPage) {
    UpdateModel& updates = make();
    downloader.error = Kind::failed;
    // Answers the failure alert by asking for the download page, which is what fills opened below.
    alerts.wantsPage = true;
    feed.answer = std::vector{releaseInfo("1.5.0", std::nullopt, QString(64, 'a'))};
    alerts.choices = {UpdateChoice::install};
    QCoro::waitFor(updates.checkNow());
    EXPECT_EQ(updates.install(), UpdateInstall::failed(Kind::failed));
    EXPECT_EQ(opened, std::vector{QUrl("https://updates.example.test:8443/download/#v1.5.0")});
}

TEST_F(UpdateModelTest, AVerifiedDownloadOverHttpsLeavesTheUsersFile) {
    test::TestCertificate certificate = test::TestCertificate::make(downloads.path());
    test::TestHttpsServer server(certificate);
    // Larger than the 65,536 bytes after which the downloader reports, so progress arrives before
    // the end as well.
    const QByteArray body(70'000, 'z');
    // Has to match the address the host builds for 1.5.0, since the model works out the file's
    // path itself.
    server.serve("/download/Vantel-1.5.0.tar.gz", {200, body, true, {}});
    // Supplies only the host and port. The list of releases still comes from the fake feed, so
    // this path is never served.
    host = UpdateHost::fromFeed(server.url("/releases.json"));
    HTTPUpdateDownloader real(certificate.certificateFile);
    // Takes the name the download would get, so the verified file must become "Vantel-1.5.0
    // (2).tar.gz".
    QFile own(downloads.file("Vantel-1.5.0.tar.gz"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own");
    own.close();

    UpdateModel& updates = make(&real);
    std::vector<double> seen;
    QObject::connect(&updates, &UpdateModel::changed, [&] {
        // The signal also fires for other changes, so only those during the download are recorded.
        if (updates.install().kind == UpdateInstall::Kind::downloading)
            seen.push_back(updates.install().progress);
    });
    feed.answer = std::vector{releaseInfo("1.5.0", std::nullopt, Sha256::hexDigest(body), body.size())};
    alerts.choices = {UpdateChoice::install};
    QCoro::waitFor(updates.checkNow());
    ASSERT_EQ(updates.install(), UpdateInstall::ready(downloads.file("Vantel-1.5.0 (2).tar.gz")));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), "the user's own");
    EXPECT_EQ(QFileInfo(updates.install().file).size(), body.size());
    EXPECT_FALSE(seen.empty());
    // The model enters the downloading state at 0, before the first report from the downloader.
    EXPECT_EQ(seen.front(), 0.0);
}

TEST(UpdateTexts, ResultAlertsAndCardTexts) {
    const QString host = "example.test";
    EXPECT_EQ(UpdateTexts::availableTitle("1.5.0"), "Vantel 1.5.0 is available");
    const struct {
        UpdateInstall install;
        // Only a finished download has an alert, so idle and downloading expect none.
        std::optional<QString> message;
        QStringList buttons;
        // The card also has a text while downloading. It tells a refused download from a failed
        // one, whereas the alert uses the same message for both.
        std::optional<QString> cardTitle;
    } cases[] = {
        {UpdateInstall{}, std::nullopt, {}, std::nullopt},
        {UpdateInstall::downloading(0.4237), std::nullopt, {}, "Downloading the update"},
        {UpdateInstall::ready("/x"),
         "Vantel 1.5.0 is downloaded",
         {"Show in File Manager", "OK"},
         "The update is downloaded"},
        {UpdateInstall::failed(Kind::mismatch),
         "The download didn't match",
         {"Open Download Page", "Close"},
         "The download didn't match"},
        {UpdateInstall::failed(Kind::tooLarge),
         "Vantel 1.5.0 wasn't downloaded",
         {"Open Download Page", "Close"},
         "The download was refused"},
        {UpdateInstall::failed(Kind::failed),
         "Vantel 1.5.0 wasn't downloaded",
         {"Open Download Page", "Close"},
         "The update wasn't downloaded"},
    };
    for (const auto& c : cases) {
        const auto alert = UpdateTexts::result(c.install, "1.5.0", host);
        // Stops here on a mismatch, so the dereferences below have a value whenever there is an
        // alert.
        ASSERT_EQ(alert.has_value(), c.message.has_value());
        if (alert) {
            EXPECT_EQ(alert->message, *c.message);
            EXPECT_EQ(alert->buttons, c.buttons);
        }
        const auto row = UpdateTexts::installText(c.install, host);
        ASSERT_EQ(row.has_value(), c.cardTitle.has_value());
        if (row) {
            EXPECT_EQ(row->first, *c.cardTitle);
        }
    }
    // 0.4237 is 42.37 percent and is shown as a whole number.
    EXPECT_EQ(UpdateTexts::installText(UpdateInstall::downloading(0.4237), host)->second, "42%");
    EXPECT_EQ(UpdateTexts::result(UpdateInstall::failed(Kind::failed), "1.5.0", host)->informative,
              "Vantel couldn't get the file from example.test. You can download it from the download page "
              "instead.");
    EXPECT_EQ(UpdateTexts::detail(UpdateStatus{UpdateStatus::Kind::unreachable, {}}, host),
              "Couldn't reach example.test. Vantel will try again later.");
    EXPECT_EQ(UpdateTexts::detail(UpdateStatus::available("1.5.0"), host),
              "Vantel 1.5.0 is available on the download page.");
}

TEST(UpdateHost, TheFeedSettingMustBeAnAbsoluteHttpsAddress) {
    InMemoryDefaults defaults;
    EXPECT_FALSE(UpdateHost::configured(defaults, ""));
    // A bare host name is enough as the default; the scheme and the path of the feed are added to
    // it.
    EXPECT_EQ(UpdateHost::configured(defaults, "vendor.test")->releases(),
              QUrl("https://vendor.test/releases.json"));
    for (const char* ignored : {"http://other.test/releases.json", "other.test/releases.json",
                                "/releases.json", "https:///releases.json", "file:///etc/passwd"}) {
        defaults.set(UpdateHost::feedKey, QString::fromLatin1(ignored));
        // A setting that isn't https with a host is ignored as a whole, and the default host stays
        // in use. The cases are a plain http address, one without a scheme, a bare path, one
        // without a host and a local file.
        EXPECT_EQ(UpdateHost::configured(defaults, "vendor.test")->name(), "vendor.test") << ignored;
        EXPECT_FALSE(UpdateHost::configured(defaults, "")) << ignored;
    }
    defaults.set(UpdateHost::feedKey, QStringLiteral("https://127.0.0.1:4443/feed/releases.json"));
    const auto host = UpdateHost::configured(defaults, "");
    ASSERT_TRUE(host);
    // Only the host and port are taken from the setting. The /feed folder isn't carried over, so
    // the download page lies at the root of the server.
    EXPECT_EQ(host->downloadPage("1.5.0"), QUrl("https://127.0.0.1:4443/download/#v1.5.0"));
    EXPECT_EQ(host->file({1, 5, 0}), QUrl("https://127.0.0.1:4443/download/Vantel-1.5.0.tar.gz"));
    // The name shown to the user leaves out the port.
    EXPECT_EQ(host->name(), "127.0.0.1");

    const std::optional<QString> authority = QStringLiteral("/tmp/test-ca.pem");
    EXPECT_EQ(host->trustedTestAuthority(authority), authority);
    EXPECT_EQ(UpdateHost::fromFeed("https://[::1]/releases.json")->trustedTestAuthority(authority),
              authority);
    // A private network address isn't loopback, and a name that merely begins with "localhost" can
    // belong to another machine, so a test on the prefix wouldn't do.
    for (const char* remote : {"https://vendor.test/releases.json", "https://10.0.0.1/releases.json",
                               "https://localhost.vendor.test/releases.json"})
        EXPECT_FALSE(UpdateHost::fromFeed(remote)->trustedTestAuthority(authority)) << remote;
    EXPECT_FALSE(host->trustedTestAuthority(QString()));
}

}  // namespace
}  // namespace vantel
