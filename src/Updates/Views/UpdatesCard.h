// The Updates card of the Account page: the offline switch, the automatic-check switch
// with the last check's status, the download's progress or result, and Check Now. It
// follows the update model and the preferences store; a setting an organisation forces
// is shown disabled with "Set by your organization. " before its detail.
#pragma once

#include <QWidget>

#include <functional>

class QProgressBar;
class QPushButton;
class QUrl;

namespace vantel {

class PreferencesStore;
class SettingsRow;
class SettingsSwitch;
class UpdateModel;

class UpdatesCard : public QWidget {
    Q_OBJECT
public:
    UpdatesCard(UpdateModel& model, PreferencesStore& preferences, std::function<void(const QUrl&)> openURL,
                QWidget* parent = nullptr);

    SettingsSwitch* offlineSwitch() const { return offline_; }
    SettingsSwitch* automaticSwitch() const { return automatic_; }
    SettingsRow* automaticRow() const { return automaticRow_; }
    SettingsRow* installRow() const { return installRow_; }  // hidden while no download ran
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* downloadPageButton() const { return downloadPage_; }
    QPushButton* checkNowButton() const { return checkNow_; }

private:
    void refresh();

    UpdateModel& model_;
    PreferencesStore& preferences_;
    std::function<void(const QUrl&)> openURL_;
    SettingsRow* offlineRow_;
    SettingsSwitch* offline_;
    SettingsRow* automaticRow_;
    SettingsSwitch* automatic_;
    SettingsRow* installRow_;
    QProgressBar* progress_;
    QPushButton* downloadPage_;
    QPushButton* checkNow_;
};

}  // namespace vantel
