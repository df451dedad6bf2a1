/*
 * Feeds the desktop's appearance and the user's mode into the theme and spreads the resulting look
 * to the palette, the title bars and the windows. Desktop changes, changes of the mode or preset
 * and the constructor lead to apply(), which hands both inputs to the theme, reads back the
 * appearance it settles on and stops there if that equals the last one applied. Otherwise it
 * installs a palette built from the theme's tokens before calling redraw, so windows repaint in
 * the new colours.
 */
#include "App/Windows/AppearanceFollower.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/VantelTheme.h"
#include "Appearance/Views/TitleBars.h"
#include "Platform/DesktopAppearanceReading.h"

#include <QApplication>
#include <QTimer>

namespace vantel {

AppearanceFollower::AppearanceFollower(DesktopAppearanceReading& desktop, PreferencesStore& preferences,
                                       std::function<void()> redraw, QObject* parent)
    : QObject(parent), desktop_(desktop), preferences_(preferences), redraw_(std::move(redraw)) {
    connect(&desktop_, &DesktopAppearanceReading::changed, this, &AppearanceFollower::apply);
    connect(&preferences_, &PreferencesStore::changed, this, [this](PreferenceKey key) {
        if (key != PreferenceKey::appearanceMode && key != PreferenceKey::preset) return;
        // Once the setter has handed the mode to the theme.
        QTimer::singleShot(0, this, &AppearanceFollower::apply);
    });
    // This first run already calls redraw_, inside the constructor, so whatever redraw reaches
    // must exist by then.
    apply();
}

void AppearanceFollower::apply() {
    VantelTheme::setApplicationMode(preferences_.mode());
    VantelTheme::setDesktopAppearance(desktop_.current());
    const ThemeAppearance appearance = VantelTheme::currentAppearance();
    // first_ lets the initial run through even when the appearance equals the default-constructed
    // applied_; afterwards repeated signals with the same result cost no repaint.
    if (!first_ && appearance == applied_) return;
    first_ = false;
    applied_ = appearance;
    // Without a QApplication there is no widget palette to set, but redraw_ still runs.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(palette(appearance));
        TitleBars::renew();
    }
    if (redraw_) redraw_();
}

QPalette AppearanceFollower::palette(ThemeAppearance appearance) {
    const VantelTheme::Tokens tokens = VantelTheme::tokens(appearance);
    const auto c = [](HexColor colour) { return colour.color(); };
    const QColor window = c(tokens.window), ink = c(tokens.ink), secondary = c(tokens.inkSecondary);
    const QColor surface = c(tokens.surface), hairline = c(tokens.hairline);
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled text takes the secondary ink, while tooltips keep the full ink in all three
        // groups.
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? secondary : ink;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, surface);
        palette.setColor(group, QPalette::AlternateBase, c(tokens.sidebar));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Button, surface);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, c(tokens.attention));
        palette.setColor(group, QPalette::ToolTipBase, surface);
        palette.setColor(group, QPalette::ToolTipText, ink);
        palette.setColor(group, QPalette::Highlight, c(tokens.accentFill));
        palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        palette.setColor(group, QPalette::Link, c(tokens.accent));
        palette.setColor(group, QPalette::LinkVisited, c(tokens.accent));
        palette.setColor(group, QPalette::Light, appearance.dark ? hairline.lighter(130) : surface);
        palette.setColor(group, QPalette::Midlight, hairline);
        // QColor::darker divides the brightness by factor/100, so 115 turns 230 into 200, while 90
        // turns 90 into 100, a slightly lighter line for dark looks.
        palette.setColor(group, QPalette::Mid, hairline.darker(appearance.dark ? 90 : 115));
        palette.setColor(group, QPalette::Dark, appearance.dark ? window.darker(130) : hairline.darker(140));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, appearance.dark ? 160 : 70));
    }
    return palette;
}

}  // namespace vantel
