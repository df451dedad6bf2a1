/*
 * Builds on VantelCard and stacks rows in its content layout in the order they are added.
 */
#include "Appearance/Settings/SettingsCard.h"

#include <QVBoxLayout>

namespace vantel {

SettingsCard::SettingsCard(QWidget* parent) : VantelCard(0, parent) {
    contentLayout()->setSpacing(0);
}

void SettingsCard::addRow(QWidget* row) {
    contentLayout()->addWidget(row);
}

}  // namespace vantel
