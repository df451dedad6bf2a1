// The pages of first-run setup, in the order they are shown.
#pragma once

#include <array>

namespace vantel {

enum class SetupPage { welcome, place, use, mail, internships, online, done };

inline constexpr std::array<SetupPage, 7> allSetupPages{
    SetupPage::welcome,     SetupPage::place,  SetupPage::use, SetupPage::mail,
    SetupPage::internships, SetupPage::online, SetupPage::done};

}  // namespace vantel
