// "Back Up Now": a plain readable backup, or one sealed with a passphrase typed twice
// under an explicit acknowledgement. The typed passphrase lives only in the two fields,
// which are emptied on Cancel, on "Export…", on switching back to plain and whenever
// the sheet goes. The sheet writes nothing itself: it hands the choice to the model
// after it has closed (finished()).
#pragma once

#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vantel {

class Announcer;
class BackupModel;
class InlineNotice;
class VantelSheet;

class ExportBackupSheet final : public QWidget {
    Q_OBJECT
public:
    ExportBackupSheet(BackupModel& model, Announcer& announcer, QWidget* parent = nullptr);

    // The problem shown under the fields, if any.
    std::optional<QString> visibleProblem() const;
    bool canExport() const;
    void go();
    void cancel();

    QRadioButton* plainOption() const { return plain_; }
    QRadioButton* encryptedOption() const { return encrypted_; }
    QLineEdit* passphraseField() const { return passphrase_; }
    QLineEdit* confirmationField() const { return confirmation_; }
    QCheckBox* acknowledgement() const { return acknowledged_; }
    InlineNotice* problemNotice() const { return problem_; }
    VantelSheet* sheet() const { return sheet_; }

Q_SIGNALS:
    void finished();

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearSecrets();
    void update();

    BackupModel& model_;
    VantelSheet* sheet_;
    QRadioButton* plain_;
    QRadioButton* encrypted_;
    QWidget* plainBox_;
    QWidget* encryptedBox_;
    QLineEdit* passphrase_;
    QLineEdit* confirmation_;
    InlineNotice* problem_;
    QCheckBox* acknowledged_;
    QWidget* acknowledgedText_;
};

}  // namespace vantel
