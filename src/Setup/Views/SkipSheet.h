// Asks before setup is skipped. "Continue Setup" is the default (Return) and Escape
// means the same; "Skip" runs `skip`. The sheet decides nothing itself; its words say what
// skipping does: the usual settings on a first run, the settings kept as they are on a
// run again.
#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace vantel {

class SkipSheet final : public QDialog {
    Q_OBJECT
public:
    SkipSheet(std::function<void()> skip, std::function<void()> keepGoing, bool firstRun = true,
              QWidget* parent = nullptr);

    QPushButton* skipButton() const { return skip_; }
    QPushButton* continueButton() const { return continue_; }

    static inline const QString title = QStringLiteral("Skip setup?");
    static inline const QString explanation = QStringLiteral(
        "Vantel will start with its usual settings. Job sorting stays off until you turn it on. You can run "
        "setup again in Settings ▸ General.");
    static inline const QString keptExplanation = QStringLiteral(
        "Your settings stay as they are, and so does job sorting. You can run setup again in Settings ▸ "
        "General.");

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> keepGoing_;
    QPushButton* skip_;
    QPushButton* continue_;
};

}  // namespace vantel
