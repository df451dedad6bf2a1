// The backups part of the Data & Privacy page: a daily or weekly interval for the
// automatic encrypted backups (there is no off), their status (or, without the
// automatic-backup controller, that they start once the notes are open), and the way to
// the Backup & Export window with its hot key in the help tag.
#pragma once

#include "Appearance/BackupInterval.h"
#include "Appearance/Settings/SettingsServices.h"

#include <QWidget>

#include <map>

class QPushButton;

namespace vantel {

class KitLabel;
class SettingsPictureTile;

class BackupsSettingsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString waitingText =
        QStringLiteral("Automatic backups start after Vantel opens your notes.");

    explicit BackupsSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // "Open Backup & Export (Ctrl+Alt+" and the letter in upper case, then ")".
    static QString helpTag(const QString& letter);

    Q_INVOKABLE void sync();

    SettingsPictureTile* tile(BackupInterval interval) const { return tiles_.at(interval); }
    QWidget* status() const { return status_; }
    QPushButton* exportButton() const { return export_; }

private:
    SettingsServices services_;
    std::map<BackupInterval, SettingsPictureTile*> tiles_;
    QWidget* status_;
    QPushButton* export_;
};

}  // namespace vantel
