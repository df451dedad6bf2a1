/*
 * Shows the update settings and the state of checks and downloads in one card. Switches and
 * buttons pass the user's action to the preferences, the model or the browser and leave the
 * display alone. Changes come back as signals from the model, the preferences and the defaults,
 * and each of them runs refresh, which reads everything anew and sets every row. The constructor
 * creates all rows before its first refresh, since refresh uses them without checking.
 */
#include "Updates/Views/UpdatesCard.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsCard.h"
#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Settings/SettingsSwitch.h"
#include "Platform/Defaults.h"
#include "Updates/UpdateModel.h"
#include "Updates/UpdateTexts.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoroTask>

namespace vantel {

namespace {

QString offlineOn(const QString& host) {
    // `host` is empty when the build has no feed, so the sentence falls back to a general name for
    // the site.
    return QStringLiteral(
               "Vantel makes no connection on its own, so no update checks run. Get new versions from ") +
           (host.isEmpty() ? QStringLiteral("the Vantel web site") : host) + QStringLiteral(" yourself.");
}
const QString offlineOff = QStringLiteral(
    "Your mail and notes never leave this computer either way. Turning this on also turns off the update "
    "check.");

// Lets a plain click handler start the asynchronous check. It holds the model and not the card, so
// the card may close while the check runs; the model has to outlive it.
QCoro::Task<void> runCheck(UpdateModel* model) {
    auto checking = model->checkNow();
    co_await std::move(checking);
}

}  // namespace

// The card keeps references to the model and the preferences, so both must outlive it.
UpdatesCard::UpdatesCard(UpdateModel& model, PreferencesStore& preferences,
                         std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences), openURL_(std::move(openURL)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(this);
    column->addWidget(card);

    offline_ = new SettingsSwitch(QStringLiteral("Stay offline"));
    // toggled also fires when code changes the switch, which is why refresh blocks its signals
    // first.
    connect(offline_, &QAbstractButton::toggled, this, [this](bool on) { preferences_.setOffline(on); });
    offlineRow_ = new SettingsRow(QStringLiteral("Stay offline"), std::nullopt, false, offline_);
    card->addRow(offlineRow_);

    automatic_ = new SettingsSwitch(QStringLiteral("Check for updates automatically"));
    connect(automatic_, &QAbstractButton::toggled, this, [this](bool on) { model_.setAutomatic(on); });
    automaticRow_ =
        new SettingsRow(QStringLiteral("Check for updates automatically"), std::nullopt, false, automatic_);
    card->addRow(automaticRow_);

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar;
    progress_->setFixedWidth(120);
    // A thousand steps for a progress of 0 to 1, so 0.25 sets the bar to 250.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Download progress"));
    downloadPage_ = new QPushButton(QStringLiteral("Download Page\u2026"));
    connect(downloadPage_, &QPushButton::clicked, this, [this] {
        // The state is read at the click, not captured when the card is built, because the page's
        // address depends on the version offered at that moment.
        const UpdateStatus& status = model_.status();
        if (status.kind == UpdateStatus::Kind::available && model_.host() && openURL_)
            openURL_(model_.host()->downloadPage(status.version));
    });
    trailingRow->addWidget(progress_);
    trailingRow->addWidget(downloadPage_);
    installRow_ = new SettingsRow(QString(), std::nullopt, false, trailing);
    card->addRow(installRow_);

    checkNow_ = new QPushButton(QStringLiteral("Check Now"));
    connect(checkNow_, &QPushButton::clicked, this, [this] { runCheck(&model_); });
    card->addRow(new SettingsRow(QStringLiteral("Check now"), std::nullopt, true, checkNow_));

    connect(&model_, &UpdateModel::changed, this, &UpdatesCard::refresh);
    connect(&preferences_, &PreferencesStore::changed, this, &UpdatesCard::refresh);
    connect(&model_.defaults(), &Defaults::valueChanged, this, &UpdatesCard::refresh);
    // Fills the rows, which were created without details, before any signal arrives.
    refresh();
}

void UpdatesCard::refresh() {
    Defaults& defaults = model_.defaults();
    const bool offline = preferences_.offline();
    const QString host = model_.host() ? model_.host()->name() : QString();

    // Without the blocker, setChecked would emit toggled and write the value just read back to the
    // preferences. It lasts until the function returns, as does the one for the automatic switch.
    const QSignalBlocker offlineBlock(offline_);
    offline_->setChecked(offline);
    offlineRow_->setDetail(offline ? offlineOn(host) : offlineOff);

    // A value forced by the organization locks the switch, and the detail says why. The switch
    // still shows the value in effect.
    const bool forced = defaults.objectIsForced(UpdateModel::automaticKey);
    const QSignalBlocker automaticBlock(automatic_);
    automatic_->setChecked(model_.automatic());
    automatic_->setEnabled(model_.host() && !forced && !offline);
    const QString detail =
        model_.host() ? UpdateTexts::detail(model_.status(), host) : UpdateTexts::notSetUp();
    automaticRow_->setDetail(forced ? QStringLiteral("Set by your organization. ") + detail : detail);

    const UpdateInstall& install = model_.install();
    const auto text = UpdateTexts::installText(install, host);
    // No text means no download to report, so the row disappears; its old title and detail stay in
    // place unseen.
    installRow_->setVisible(text.has_value());
    if (text) {
        installRow_->setTitle(text->first);
        installRow_->setDetail(text->second);
    }
    progress_->setVisible(install.kind == UpdateInstall::Kind::downloading);
    progress_->setValue(int(install.progress * 1000));
    // The page needs an offered version, so a failed download alone isn't enough: while a new
    // check runs, the failure row can remain but the button goes.
    downloadPage_->setVisible(install.kind == UpdateInstall::Kind::failed &&
                              model_.status().kind == UpdateStatus::Kind::available);

    // Disabled during a check, so a second click can't ask for another one, and also without a
    // feed, by the managed setting or while offline.
    checkNow_->setEnabled(model_.host() && model_.status().kind != UpdateStatus::Kind::checking &&
                          !defaults.boolean(UpdateModel::checkNowDisabledKey) &&
                          !defaults.boolean(UpdateModel::offlineKey));
}

}  // namespace vantel
