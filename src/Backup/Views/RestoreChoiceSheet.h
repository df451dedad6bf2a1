// "Restore this backup?": what the checked backup holds beside what the user has now,
// merge or replace, and everything each choice does. Return and Escape cancel; nothing
// is written until "Restore". A replace that would remove what the backup cannot bring
// back says so in an error notice, and "Restore" then asks once more (Cancel the default).
#pragma once

#include "Backup/BackupModel.h"
#include "Backup/RestoreMode.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace vantel {

class Confirming;
class InlineNotice;
class KitLabel;

class RestoreChoiceSheet final : public QWidget {
    Q_OBJECT
public:
    RestoreChoiceSheet(BackupModel::PendingRestore pending, std::function<void(RestoreMode)> choose,
                       std::function<void()> cancel, Confirming& confirming, QWidget* parent = nullptr);

    // The paragraph under "Everything that changes".
    static QString restoreMessage(const BackupModel::PendingRestore& pending);

    RestoreMode choice() const;
    void restore();

    QRadioButton* mergeOption() const { return merge_; }
    QRadioButton* replaceOption() const { return replace_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* restoreButton() const { return restore_; }
    KitLabel* description() const { return description_; }
    InlineNotice* lossNotice() const { return losses_; }
    QAbstractButton* detailsToggle() const { return toggle_; }
    QScrollArea* details() const { return details_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void update();

    BackupModel::PendingRestore pending_;
    std::function<void(RestoreMode)> choose_;
    std::function<void()> cancelAction_;
    Confirming& confirming_;
    QRadioButton* merge_;
    QRadioButton* replace_;
    KitLabel* description_;
    InlineNotice* losses_;
    QAbstractButton* toggle_;
    QScrollArea* details_;
    QPushButton* cancel_;
    QPushButton* restore_;
};

}  // namespace vantel
