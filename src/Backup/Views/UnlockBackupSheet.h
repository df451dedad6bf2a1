// "Restore from Backup" for an encrypted file: one secure field for the passphrase or
// the automatic backups' recovery key. The secret lives only in the field, emptied on
// Cancel, when the model reports a wrong secret and whenever the sheet goes. Cancel
// stays enabled while the model checks the secret: it drops the request and stops
// the key derivation.
#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;

namespace vantel {

class Announcer;
class BackupModel;
class InlineNotice;
class SmallSpinner;
class VantelSheet;

class UnlockBackupSheet final : public QWidget {
    Q_OBJECT
public:
    UnlockBackupSheet(BackupModel& model, const QString& fileName, Announcer& announcer,
                      QWidget* parent = nullptr);

    void go();
    void cancel();

    QLineEdit* field() const { return field_; }
    InlineNotice* problemNotice() const { return problem_; }
    SmallSpinner* spinner() const { return spinner_; }
    VantelSheet* sheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void update();
    void requestChanged();

    BackupModel& model_;
    Announcer& announcer_;
    VantelSheet* sheet_;
    QLineEdit* field_;
    InlineNotice* problem_;
    SmallSpinner* spinner_;
    std::optional<QString> shownProblem_;
};

}  // namespace vantel
