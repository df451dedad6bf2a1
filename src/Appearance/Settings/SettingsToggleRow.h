// A row whose control is a switch labelled with the row's title for accessibility.
// toggled() reports only the user's changes; setOn() follows the stored value quietly.
#pragma once

#include "Appearance/Settings/SettingsRow.h"

namespace vantel {

class SettingsSwitch;

class SettingsToggleRow : public SettingsRow {
    Q_OBJECT
public:
    SettingsToggleRow(const QString& title, const std::optional<QString>& detail, bool last, bool on,
                      QWidget* parent = nullptr);

    SettingsSwitch* toggle() const { return switch_; }
    bool isOn() const;
    void setOn(bool on);

Q_SIGNALS:
    void toggled(bool on);

private:
    SettingsSwitch* switch_;
};

}  // namespace vantel
