// The pages of the Settings window, stored by their raw names under the window's page
// key. `teams` sits between Data & Privacy and Account.
#pragma once

#include "Support/RawValues.h"

namespace vantel {

enum class SettingsTab { general, appearance, writing, rules, data, teams, account };

template <>
struct RawValues<SettingsTab> {
    static constexpr std::array<std::pair<SettingsTab, const char*>, 7> table{{
        {SettingsTab::general, "general"},
        {SettingsTab::appearance, "appearance"},
        {SettingsTab::writing, "writing"},
        {SettingsTab::rules, "rules"},
        {SettingsTab::data, "data"},
        {SettingsTab::teams, "teams"},
        {SettingsTab::account, "account"},
    }};
};

}  // namespace vantel
