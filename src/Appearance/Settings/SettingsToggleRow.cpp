#include "Appearance/Settings/SettingsToggleRow.h"

#include "Appearance/Settings/SettingsSwitch.h"

namespace vantel {

SettingsToggleRow::SettingsToggleRow(const QString& title, const std::optional<QString>& detail, bool last, bool on,
                                     QWidget* parent)
    : SettingsRow(title, detail, last, new SettingsSwitch(title), parent) {
    switch_ = static_cast<SettingsSwitch*>(trailing());
    switch_->setChecked(on);
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) { Q_EMIT toggled(checked); });
}

bool SettingsToggleRow::isOn() const {
    return switch_->isChecked();
}

void SettingsToggleRow::setOn(bool on) {
    switch_->setChecked(on);
}

}  // namespace vantel
