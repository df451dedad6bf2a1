// The upper part of the General page: starting at login (with the login-item notice
// and "Open Autostart Folder" while there is one), the weekly summary while the user follows
// job applications, following and snapping to the mail client, advanced organising,
// where Vantel lives (tray, taskbar or both) and running setup again. It only reads and
// writes preferences; the services that watch them act. sync() follows the store, the
// advanced-organising key and the notices.
#pragma once

#include "Appearance/AppPresence.h"
#include "Appearance/Settings/SettingsServices.h"

#include <QWidget>

#include <map>

class QComboBox;
class QPushButton;

namespace vantel {

class KitLabel;
class SettingsPictureTile;
class SettingsRow;
class SettingsToggleRow;

class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString advancedOrganisingKey = QStringLiteral("tobrenz.pref.advancedOrganising");

    explicit GeneralSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    Q_INVOKABLE void sync();

    SettingsToggleRow* startAtLoginRow() const { return startAtLogin_; }
    SettingsRow* noticeRow() const { return notice_; }
    SettingsToggleRow* weeklyRow() const { return weekly_; }
    SettingsToggleRow* followRow() const { return follow_; }
    QComboBox* snapPicker() const { return snap_; }
    SettingsToggleRow* advancedRow() const { return advanced_; }
    SettingsPictureTile* presenceTile(AppPresence presence) const { return tiles_.at(presence); }
    KitLabel* presenceNotice() const { return presenceNotice_; }
    QPushButton* runSetupButton() const { return runSetup_; }

private:
    SettingsServices services_;
    SettingsToggleRow* startAtLogin_;
    SettingsRow* notice_;
    SettingsToggleRow* weekly_;
    SettingsToggleRow* follow_;
    QComboBox* snap_;
    SettingsToggleRow* advanced_;
    std::map<AppPresence, SettingsPictureTile*> tiles_;
    KitLabel* presenceNotice_;
    QPushButton* runSetup_;
};

}  // namespace vantel
