/*
 * Puts a switch into the trailing place of a settings row and passes its toggled signal on as the
 * row's own.
 */
#include "Appearance/Settings/SettingsToggleRow.h"

#include "Appearance/Settings/SettingsSwitch.h"

#include <QSignalBlocker>

namespace vantel {

SettingsToggleRow::SettingsToggleRow(const QString& title, const std::optional<QString>& detail, bool last,
                                     bool on, QWidget* parent)
    : SettingsRow(title, detail, last, new SettingsSwitch(title), parent) {
    // The constructor has just handed a SettingsSwitch to the base, so the cast holds.
    switch_ = static_cast<SettingsSwitch*>(trailing());
    // Set before the connection is made, so the starting state is not reported.
    switch_->setChecked(on);
    // toggled, not clicked: a screen reader's toggle action changes the state without a click.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool checked) { Q_EMIT toggled(checked); });
}

bool SettingsToggleRow::isOn() const {
    return switch_->isChecked();
}

void SettingsToggleRow::setOn(bool on) {
    // Without the blocker, setChecked() would emit toggled() and the row would report a stored
    // value as a user's change.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
    switch_->update();
}

}  // namespace vantel
