// The interface's colours. Three fixed palettes (light, classic light, dark) of eleven
// tokens, resolved for the appearance a view is drawn in; a system look that hands the
// tokens that have one over to the desktop's palette; and the user's highlight, which
// replaces the attention token.
//
// The look state is process-wide and may be read from any thread: each field is read
// and written under one lock, one field per hold. Qt colours are values, so a
// resolution is asked for again at every paint instead of being a dynamic colour.
#pragma once

#include "Appearance/AppearanceMode.h"
#include "Appearance/HexColor.h"
#include "Appearance/ThemeAppearance.h"
#include "Platform/DesktopAppearance.h"

#include <QColor>
#include <QPalette>

#include <optional>

namespace vantel::VantelTheme {

struct Tokens {
    HexColor window;
    HexColor sidebar;
    HexColor surface;
    HexColor ink;
    HexColor inkSecondary;
    HexColor accent;
    HexColor accentFill;
    HexColor attention;
    HexColor attentionInk;
    HexColor onAttention;
    HexColor hairline;

    bool operator==(const Tokens&) const = default;
};

enum class Token {
    window,
    sidebar,
    surface,
    ink,
    inkSecondary,
    accent,
    accentFill,
    attention,
    attentionInk,
    onAttention,
    hairline
};

inline constexpr Tokens light{HexColor::rgb(0xFAFAFB), HexColor::rgb(0xF3F3F5), HexColor::rgb(0xFFFFFF),
                              HexColor::rgb(0x16151A), HexColor::rgb(0x5C5866), HexColor::rgb(0x5B34A8),
                              HexColor::rgb(0x5B34A8), HexColor::rgb(0xFFE07A), HexColor::rgb(0x7A5C00),
                              HexColor::rgb(0x16151A), HexColor::rgb(0xE7E6EB)};

inline constexpr Tokens classicLight{
    HexColor::rgb(0xF3EEE5), HexColor::rgb(0xEDE8DF), HexColor::rgb(0xFBF8F2), HexColor::rgb(0x231F2A),
    HexColor::rgb(0x645C6E), HexColor::rgb(0x5B34A8), HexColor::rgb(0x5B34A8), HexColor::rgb(0xFFE07A),
    HexColor::rgb(0x7A5C00), HexColor::rgb(0x231F2A), HexColor::rgb(0xDDD5C7)};

inline constexpr Tokens dark{HexColor::rgb(0x17141D), HexColor::rgb(0x121016), HexColor::rgb(0x1D1924),
                             HexColor::rgb(0xEEEAF5), HexColor::rgb(0x9A93A8), HexColor::rgb(0xB596FF),
                             HexColor::rgb(0x7650D8), HexColor::rgb(0xF2C14E), HexColor::rgb(0xF2C14E),
                             HexColor::rgb(0x16131A), HexColor::rgb(0x2A2533)};

HexColor pick(const Tokens& tokens, Token token);

// The palette to paint with in an appearance, after the classic look, the user's
// highlight and the increased-contrast substitutions.
Tokens tokens(ThemeAppearance appearance);

// The token's colour in an appearance. Under the system look the tokens that have a
// system colour take it from `system` (the desktop's palette); the attention tokens
// always come from the palettes.
QColor color(Token token, ThemeAppearance appearance, const QPalette& system);
// The same, over the application's palette (the default palette without an application).
QColor color(Token token, ThemeAppearance appearance);
// The token's colour with the given alpha (0 to 1).
QColor faded(Token token, double alpha, ThemeAppearance appearance);

// The look state, written by the highlight sink. Sets all three and tells whether
// systemLook or classicLook changed (then every window must redraw its colours).
bool setLook(std::optional<HexColor> ownHighlight, bool systemLook, bool classicLook);
std::optional<HexColor> ownHighlight();
bool systemLook();
bool classicLook();

// The appearance the application draws in: its own mode wins over the desktop's
// preference; contrast always follows the desktop.
ThemeAppearance resolveAppearance(AppearanceMode mode, const DesktopAppearance& desktop);
void setApplicationMode(AppearanceMode mode);
void setDesktopAppearance(const DesktopAppearance& desktop);
ThemeAppearance currentAppearance();

}  // namespace vantel::VantelTheme
