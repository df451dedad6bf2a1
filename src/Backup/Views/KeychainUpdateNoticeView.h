// After an update changed the program's identity: asks the user to allow the keyring
// access the desktop is about to ask for; "Continue" runs the postponed backup.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace vantel {

class KeychainUpdateNoticeView final : public QWidget {
    Q_OBJECT
public:
    explicit KeychainUpdateNoticeView(std::function<void()> proceed, QWidget* parent = nullptr);
    QPushButton* continueButton() const { return continue_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> proceed_;
    QPushButton* continue_;
};

}  // namespace vantel
