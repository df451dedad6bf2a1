// Whether automatic backups are working: the last one's time, a spinner while one is
// written, a line when this launch skipped one because nothing changed, and the last
// failure. "Show in File Manager" is offered while the backups' folder exists.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vantel {

class AutomaticBackupController;
class FileRevealing;
class InlineNotice;
class KitLabel;
class SmallSpinner;

class AutomaticBackupStatusRow final : public QWidget {
    Q_OBJECT
public:
    // `folder` answers the automatic backups' folder, or none when it cannot be located.
    AutomaticBackupStatusRow(AutomaticBackupController& controller,
                             std::function<std::optional<QString>()> folder, FileRevealing& revealer,
                             QWidget* parent = nullptr);

    // The symbol and its colour, by the controller's state.
    QString symbolName() const;
    KitLabel* title() const { return title_; }
    QPushButton* showButton() const { return show_; }
    SmallSpinner* spinner() const { return spinner_; }
    InlineNotice* failure() const { return failure_; }
    KitLabel* skipped() const { return skipped_; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AutomaticBackupController& controller_;
    std::function<std::optional<QString>()> folder_;
    QStackedWidget* slot_;
    QLabel* icon_;
    SmallSpinner* spinner_;
    KitLabel* title_;
    QPushButton* show_;
    KitLabel* skipped_;
    InlineNotice* failure_;
};

}  // namespace vantel
