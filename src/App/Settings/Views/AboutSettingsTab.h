// The Account page: the application's name, line and version; where the notes live, with
// a way to show that folder in the file manager; and running setup again. The Updates
// card sits between the name card and the notes card when the services hand a model.
#pragma once

#include "Appearance/Settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vantel {

class UpdatesCard;

class AboutSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // "Development build", or the short version; then " (build)" when there is a build number.
    static QString version(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
    // The folder with the home folder written "~".
    static QString displayPath(const QString& folder, const QString& home);

    QLabel* versionLabel() const { return version_; }
    QLabel* notesDetail() const { return notes_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* runSetupButton() const { return runSetup_; }
    UpdatesCard* updatesCard() const { return updates_; }  // none without an update model

private:
    SettingsServices services_;
    QLabel* version_;
    QLabel* notes_;
    QPushButton* show_;
    QPushButton* runSetup_;
    UpdatesCard* updates_ = nullptr;
};

}  // namespace vantel
