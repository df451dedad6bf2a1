// Keeps the application's look in step with the desktop: the desktop's dark and
// contrast preferences (read by a DesktopAppearanceReading, which follows the portal's
// changes) go to the theme, the application palette is rebuilt from the theme's tokens
// for the resulting appearance, and every window is asked to repaint. The user's own
// appearance mode wins over the desktop's preference (VantelTheme::resolveAppearance).
//
// Main thread only; the reader and the preferences outlive the follower.
#pragma once

#include "Appearance/ThemeAppearance.h"

#include <QObject>
#include <QPalette>

#include <functional>

namespace vantel {

class DesktopAppearanceReading;
class PreferencesStore;

class AppearanceFollower final : public QObject {
    Q_OBJECT
public:
    // `redraw` repaints every window (AppWindows::redrawColours).
    AppearanceFollower(DesktopAppearanceReading& desktop, PreferencesStore& preferences,
                       std::function<void()> redraw, QObject* parent = nullptr);

    // Applies the current answers now (also done once by the constructor).
    void apply();
    ThemeAppearance applied() const { return applied_; }

    // The widgets' palette for an appearance, from the theme's tokens.
    static QPalette palette(ThemeAppearance appearance);

private:
    DesktopAppearanceReading& desktop_;
    PreferencesStore& preferences_;
    std::function<void()> redraw_;
    ThemeAppearance applied_;
    bool first_ = true;
};

}  // namespace vantel
