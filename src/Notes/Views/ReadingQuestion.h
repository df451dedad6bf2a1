// The card that asks whether Vantel may read the user's job-application emails on this
// computer to sort them. It only asks: each button runs its owner's answer once per
// press, and the owner hides the card.
#pragma once

#include "Appearance/ThemeAppearance.h"
#include "Appearance/VantelTheme.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace vantel {

class ReadingQuestion : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 12;

    ReadingQuestion(std::function<void()> allow, std::function<void()> notNow, QWidget* parent = nullptr);

    QPushButton* allowButton() const { return allow_; }
    QPushButton* notNowButton() const { return notNow_; }
    static VantelTheme::Token borderToken(ThemeAppearance appearance);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* allow_;
    QPushButton* notNow_;
};

}  // namespace vantel
