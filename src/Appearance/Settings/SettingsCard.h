// A card of rows: the standard card with no padding and no spacing; the rows bring their
// own padding and dividers. Add rows with addRow().
#pragma once

#include "Appearance/Views/VantelCard.h"

namespace vantel {

class SettingsCard : public VantelCard {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    void addRow(QWidget* row);
};

}  // namespace vantel
