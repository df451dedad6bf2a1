// The caption above a card: caption size, semibold, letter spacing 1.2, upper case, in
// the secondary ink, 4 in from the left and 12 below what comes before. A heading for
// accessibility.
#pragma once

#include "Appearance/Views/KitLabel.h"

namespace vantel {

class SettingsSectionTitle : public KitLabel {
    Q_OBJECT
public:
    explicit SettingsSectionTitle(const QString& text, QWidget* parent = nullptr);
    const QString& title() const { return title_; }

private:
    QString title_;
};

}  // namespace vantel
