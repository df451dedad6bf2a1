// The privacy part of the Data & Privacy page: what Vantel may look at and keep
// (remembering opened emails, reading job emails, watching replies, the search index),
// disconnecting the Outlook add-in while it is connected, the list of stored data,
// forgetting emails without notes, and the inbox scan card when the scan is given. The
// local model's switch shows once a local model server answered at launch. sync() follows
// the store, the Outlook connection and the model's answer.
#pragma once

#include "Appearance/Settings/SettingsServices.h"

#include <QWidget>

class QPushButton;

namespace vantel {

class SettingsRow;
class SettingsToggleRow;

class PrivacySettingsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString outlookDetail =
        QStringLiteral("Shows Vantel which email is open in Outlook.");
    static inline const QString disconnectFailure =
        QStringLiteral("Vantel couldn't disconnect: your keyring kept the connection. Try again.");
    static inline const QString modelDetail = QStringLiteral(
        "Sorts tracker emails, and suggests to-dos when you ask. The model runs on this computer.");
    static inline const QString managedPrefix = QStringLiteral("Set by your organization. ");

    explicit PrivacySettingsTab(SettingsServices services, QWidget* parent = nullptr);

    Q_INVOKABLE void sync();
    void disconnectOutlook();
    void forget();

    SettingsToggleRow* rememberRow() const { return remember_; }
    SettingsToggleRow* readingRow() const { return reading_; }
    SettingsToggleRow* repliesRow() const { return replies_; }
    SettingsToggleRow* spotlightRow() const { return spotlight_; }
    SettingsToggleRow* modelRow() const { return model_; }
    SettingsRow* outlookRow() const { return outlook_; }
    QPushButton* seeAllButton() const { return seeAll_; }
    QPushButton* forgetButton() const { return forget_; }
    QWidget* scanSection() const { return scan_; }  // nullptr without the scan card
    bool disconnectFailed() const { return disconnectFailed_; }

private:
    SettingsServices services_;
    SettingsToggleRow* remember_;
    SettingsToggleRow* reading_;
    SettingsToggleRow* replies_;
    SettingsToggleRow* spotlight_;
    SettingsToggleRow* model_;
    SettingsRow* outlook_;
    QPushButton* seeAll_;
    QPushButton* forget_;
    QWidget* scan_ = nullptr;
    bool disconnectFailed_ = false;
};

}  // namespace vantel
