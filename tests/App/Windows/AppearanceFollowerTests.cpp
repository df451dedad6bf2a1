#include "App/Windows/AppearanceFollower.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/VantelTheme.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryDesktopAppearance.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace vantel {
namespace {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 80 &&
           palette.color(QPalette::WindowText).lightness() > 170;
}

// The desktop turning dark (the portal's color-scheme 1) gives the application a dark
// palette and repaints every window; the user's own mode wins over the desktop's.
TEST(AppearanceFollower, TheDesktopsDarkPreferenceGivesADarkPaletteWhileRunning) {
    InMemoryDefaults defaults;
    PreferencesStore preferences(defaults);
    InMemoryDesktopAppearance desktop(DesktopAppearance{false, false});
    int redraws = 0;
    AppearanceFollower follower(desktop, preferences, [&redraws] { ++redraws; });
    EXPECT_FALSE(isDark(QApplication::palette()));
    EXPECT_EQ(redraws, 1);

    desktop.set(DesktopAppearance{true, false});
    EXPECT_TRUE(follower.applied().dark);
    EXPECT_TRUE(isDark(QApplication::palette()));
    EXPECT_EQ(redraws, 2);
    QWidget window;
    EXPECT_TRUE(isDark(window.palette())) << "a window opened later paints dark too";

    desktop.set(DesktopAppearance{true, true});  // contrast alone changes the tokens too
    EXPECT_TRUE(follower.applied().increasedContrast);
    EXPECT_EQ(redraws, 3);

    preferences.setMode(AppearanceMode::light);
    QCoreApplication::processEvents();
    EXPECT_FALSE(follower.applied().dark);
    EXPECT_FALSE(isDark(QApplication::palette()));

    preferences.setMode(AppearanceMode::system);
    QCoreApplication::processEvents();
    desktop.set(DesktopAppearance{std::nullopt, std::nullopt});  // no portal answer: light
    EXPECT_FALSE(follower.applied().dark);
    const int before = redraws;
    desktop.set(DesktopAppearance{false, std::nullopt});  // same look: nothing to repaint
    EXPECT_EQ(redraws, before);
}

}  // namespace
}  // namespace vantel
