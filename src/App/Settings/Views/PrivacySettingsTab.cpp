/*
 * Shows the privacy choices as switches and buttons over the PreferencesStore and the services. A
 * switch writes its preference directly, and the store's change signal leads to sync(), which
 * reads everything back and decides what is visible, enabled and worded how. Changes made
 * elsewhere therefore reach the page by the same path. Rows without a backing service are disabled
 * or hidden, depending on the row.
 */
#include "App/Settings/Views/PrivacySettingsTab.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsCard.h"
#include "Appearance/Settings/SettingsChooser.h"
#include "Appearance/Settings/SettingsSectionTitle.h"
#include "Appearance/Settings/SettingsSwitch.h"
#include "Appearance/Settings/SettingsToggleRow.h"
#include "LocalModel/LocalModelAvailability.h"
#include "Platform/Defaults.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// The preferences pointer is required and dereferenced at once. The switch handlers keep a
// reference to that store, so it must outlive the page.
PrivacySettingsTab::PrivacySettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    PreferencesStore& prefs = *services_.preferences;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* card = new SettingsCard(this);

    remember_ = new SettingsToggleRow(QStringLiteral("Remember emails I open"),
                                      QStringLiteral("Off: only emails with a note go into companies."),
                                      false, prefs.rememberOpenedEmails());
    connect(remember_, &SettingsToggleRow::toggled, this,
            [&prefs](bool on) { prefs.setRememberOpenedEmails(on); });
    card->addRow(remember_);

    reading_ = new SettingsToggleRow(QStringLiteral("Read job application emails to sort them"),
                                     QStringLiteral("On this computer, to find the stage and deadline."),
                                     false, prefs.readingConsent() == ReadingConsent::allowed);
    // Consent is more than a yes or no: the switch shows on for `allowed` alone, and turning it
    // off records `declined`. The choice is stored before readingTurnedOn runs, so that callback
    // already finds consent given.
    connect(reading_, &SettingsToggleRow::toggled, this, [this, &prefs](bool on) {
        prefs.setReadingConsent(on ? ReadingConsent::allowed : ReadingConsent::declined);
        if (on && services_.readingTurnedOn) services_.readingTurnedOn();
    });
    card->addRow(reading_);

    replies_ = new SettingsToggleRow(QStringLiteral("Watch for replies to emails I send"), std::nullopt,
                                     false, prefs.watchReplies());
    connect(replies_, &SettingsToggleRow::toggled, this, [&prefs](bool on) { prefs.setWatchReplies(on); });
    card->addRow(replies_);

    spotlight_ = new SettingsToggleRow(
        QStringLiteral("Put notes in the search index"),
        QStringLiteral(
            "Notes and their subjects go into the search index on this computer. Off removes them."),
        false, prefs.spotlightIndexing());
    // The preference is written before the refresh, so the refresh works from the new value, both
    // when adding notes and when removing them.
    connect(spotlight_, &SettingsToggleRow::toggled, this, [this, &prefs](bool on) {
        prefs.setSpotlightIndexing(on);
        if (services_.refreshSpotlight) services_.refreshSpotlight();
    });
    card->addRow(spotlight_);

    model_ = new SettingsToggleRow(QStringLiteral("Use the local model"), modelDetail, false,
                                   prefs.useAppleModel());
    connect(model_, &SettingsToggleRow::toggled, this, [&prefs](bool on) { prefs.setUseAppleModel(on); });
    card->addRow(model_);
    // Availability may become known after the page is built; the signal runs sync() again so the
    // row can appear or change its text.
    if (services_.localModel)
        connect(services_.localModel, &LocalModelAvailability::settled, this, &PrivacySettingsTab::sync);

    auto* disconnect = new QPushButton(QStringLiteral("Disconnect"));
    connect(disconnect, &QPushButton::clicked, this, &PrivacySettingsTab::disconnectOutlook);
    outlook_ = new SettingsRow(QStringLiteral("Outlook"), outlookDetail, false, disconnect);
    card->addRow(outlook_);

    seeAll_ = new QPushButton(QStringLiteral("See All…"));
    seeAll_->setEnabled(bool(services_.showStoredData));
    connect(seeAll_, &QPushButton::clicked, this, [this] {
        if (services_.showStoredData) services_.showStoredData();
    });
    card->addRow(new SettingsRow(
        QStringLiteral("What Vantel stores"),
        QStringLiteral(
            "Every kind of data, with a delete for each. Never message bodies or sender addresses."),
        false, seeAll_));

    forget_ = new QPushButton(QStringLiteral("Forget…"));
    forget_->setEnabled(bool(services_.forgetEmailsWithoutNotes));
    connect(forget_, &QPushButton::clicked, this, &PrivacySettingsTab::forget);
    card->addRow(new SettingsRow(QStringLiteral("Emails without notes"),
                                 QStringLiteral("They leave their companies. Emails with a note stay."), true,
                                 forget_));
    column->addWidget(card);

    // The scan section, title included, is left out when the service is empty. Its widget is
    // created once for each page.
    if (services_.scanControls) {
        column->addWidget(new SettingsSectionTitle(QStringLiteral("Inbox scan")));
        scan_ = services_.scanControls();
        column->addWidget(scan_);
    }

    // This comes last because sync() touches the rows created above. The first call also settles
    // the visibility and enabled states that the row constructors were not given.
    connect(&prefs, &PreferencesStore::changed, this, &PrivacySettingsTab::sync);
    sync();
}

void PrivacySettingsTab::sync() {
    const PreferencesStore& prefs = *services_.preferences;
    remember_->setOn(prefs.rememberOpenedEmails());
    reading_->setOn(prefs.readingConsent() == ReadingConsent::allowed);
    replies_->setVisible(prefs.usesInternships());
    replies_->setOn(prefs.watchReplies());
    // Watching replies depends on the reading consent. With consent declined and the preference
    // still on, the switch shows on but cannot be changed; the stored choice is kept.
    replies_->toggle()->setEnabled(prefs.readingConsent() == ReadingConsent::allowed);
    spotlight_->setOn(prefs.spotlightIndexing());
    // A model set in the settings that runs elsewhere is named here, and never used.
    const std::optional<QString> remote =
        services_.localModel ? services_.localModel->remoteRefusal() : std::nullopt;
    // A refusal text also makes the row visible, so the reason can be read even when no model is
    // available. Without the model service the row is hidden.
    model_->setVisible(services_.localModel && (services_.localModel->isAvailable() || remote));
    const bool forced = prefs.defaults().objectIsForced(rawValue(PreferenceKey::useAppleModel));
    // The refusal text wins over the managed note. Either one locks the switch, which still shows
    // the stored preference.
    model_->setDetail(remote ? *remote : forced ? managedPrefix + modelDetail : modelDetail);
    model_->toggle()->setEnabled(!forced && !remote);
    model_->setOn(prefs.useAppleModel());
    const bool connected = services_.outlookConnected && services_.outlookConnected();
    outlook_->setVisible(connected);
    // The failure text is seen only while the connection remains, since the row is hidden once it
    // is gone.
    outlook_->setDetail(disconnectFailed_ ? disconnectFailure : outlookDetail);
}

// A missing service counts as a failure, just like a call that returns false. The bridge is
// stopped only after a successful disconnect, and sync() then hides the row or shows the failure;
// a later success clears the flag.
void PrivacySettingsTab::disconnectOutlook() {
    const bool done = services_.disconnectOutlook && services_.disconnectOutlook();
    disconnectFailed_ = !done;
    if (done && services_.stopBridgeIfUnused) services_.stopBridgeIfUnused();
    sync();
}

// Both the action and a chooser to ask with are needed; without a confirmation nothing is
// forgotten.
void PrivacySettingsTab::forget() {
    if (!services_.forgetEmailsWithoutNotes || !services_.chooser) return;
    if (!services_.chooser->confirm(window(), QStringLiteral("Forget emails without notes?"),
                                    QStringLiteral("They leave their companies. Emails with a note stay."),
                                    QStringLiteral("Forget")))
        return;
    services_.forgetEmailsWithoutNotes();
}

}  // namespace vantel
