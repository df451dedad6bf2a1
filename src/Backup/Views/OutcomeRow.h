// The result of the backup window's last operation: a headline with a success or failure
// symbol, its explanation, "Show in File Manager" when there is a file to show, and
// "Dismiss". The headline is announced when the row comes into view.
#pragma once

#include "Backup/BackupModel.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace vantel {

class Announcer;
class FileRevealing;

class OutcomeRow final : public QWidget {
    Q_OBJECT
public:
    OutcomeRow(const BackupModel::Outcome& outcome, std::function<void()> dismiss, Announcer& announcer,
               FileRevealing& revealer, QWidget* parent = nullptr);

    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* revealButton() const { return reveal_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString title_;
    Announcer& announcer_;
    QPushButton* dismiss_;
    QPushButton* reveal_ = nullptr;
    bool announced_ = false;
};

}  // namespace vantel
