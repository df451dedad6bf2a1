// The note window's one sheet about automatic backups: the notice of a missing notes file
// while backups wait for the user's choice, the keyring-update notice while the controller
// presents it, else the recovery-key disclosure while a key waits. Closing
// the sheet any other way does what "Continue" does for the notice and what "Remind Me
// Next Launch" does for the disclosure. Lives as a child of the window it shows over.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vantel {

class AutomaticBackupController;

class AutomaticBackupSheets final : public QObject {
    Q_OBJECT
public:
    enum class Shown { none, notice, disclosure, missingStore };
    // Opens the restore road of a backup file (the backup window's).
    using RestoreFile = std::function<void(const QString& path)>;

    AutomaticBackupSheets(AutomaticBackupController& controller, QWidget& window, RestoreFile restore = {});
    ~AutomaticBackupSheets() override;

    Shown shown() const { return shown_; }
    QDialog* dialog() const { return dialog_; }
    // Presents or closes the sheet as the controller's flags say: on every change and
    // each time the window is shown.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Shown wanted() const;
    void dismissed();

    AutomaticBackupController& controller_;
    QWidget& window_;
    RestoreFile restore_;
    QPointer<QDialog> dialog_;
    Shown shown_ = Shown::none;
};

}  // namespace vantel
