/*
 * Resolves a token to a paintable colour from look state shared by the whole process. Under the
 * system look color() asks the desktop's palette first; otherwise, and for tokens without a system
 * colour, it picks from tokens(), which chooses a fixed palette and applies the highlight and
 * contrast changes. The setters only store state and repaint nothing, so their callers must
 * trigger the redraw. currentAppearance() combines the stored mode and desktop preferences into an
 * appearance that can be passed to the colour functions.
 */
#include "Appearance/VantelTheme.h"

#include <QGuiApplication>

#include <algorithm>
#include <mutex>

namespace vantel::VantelTheme {

namespace {

struct LookState {
    // Guards every field below, not only the highlight.
    std::mutex highlightLock;
    bool systemLook = false;
    bool classicLook = false;
    std::optional<HexColor> ownHighlight;
    AppearanceMode applicationMode = AppearanceMode::system;
    DesktopAppearance desktop;
};

LookState& state() {
    // Built on first use, which the language makes thread-safe, so no start-up order is needed.
    static LookState look;
    return look;
}

// Returns a copy made under the lock, so no reference to shared state escapes. The mutex is not
// recursive: never call this while holding it.
template <typename T>
T readLocked(T LookState::* field) {
    LookState& look = state();
    std::lock_guard guard(look.highlightLock);
    return look.*field;
}

// Compares and stores under one hold, so the result speaks of exactly the value that this write
// replaced.
template <typename T>
bool writeLocked(T LookState::* field, const T& value) {
    LookState& look = state();
    std::lock_guard guard(look.highlightLock);
    const bool changed = !(look.*field == value);
    look.*field = value;
    return changed;
}

// Moves each channel the given fraction of the way: from 1.0 toward 0.0 at 0.04 gives 0.96. Alpha
// is not carried over, so the result is opaque.
QColor blended(const QColor& from, const QColor& toward, double fraction) {
    const QColor a = from.toRgb();
    const QColor b = toward.toRgb();
    auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

// The desktop's colour for a token under the system look; none for the attention tokens.
std::optional<QColor> systemColor(Token token, const QPalette& system) {
    switch (token) {
        case Token::window:
            return system.color(QPalette::Active, QPalette::Window);
        case Token::sidebar:
            return blended(system.color(QPalette::Active, QPalette::Window),
                           system.color(QPalette::Active, QPalette::WindowText), 0.04);
        case Token::surface:
            return system.color(QPalette::Active, QPalette::Base);
        case Token::ink:
            return system.color(QPalette::Active, QPalette::WindowText);
        case Token::inkSecondary:
            return system.color(QPalette::Active, QPalette::PlaceholderText);
        case Token::accent:
        case Token::accentFill:
            return system.color(QPalette::Active, QPalette::Highlight);
        case Token::hairline:
            return system.color(QPalette::Active, QPalette::Mid);
        case Token::attention:
        case Token::attentionInk:
        case Token::onAttention:
            // Ending without a colour sends color() back to the fixed palettes, so the user's
            // highlight still shows under the system look.
            break;
    }
    return std::nullopt;
}

}  // namespace

HexColor pick(const Tokens& tokens, Token token) {
    switch (token) {
        case Token::window:
            return tokens.window;
        case Token::sidebar:
            return tokens.sidebar;
        case Token::surface:
            return tokens.surface;
        case Token::ink:
            return tokens.ink;
        case Token::inkSecondary:
            return tokens.inkSecondary;
        case Token::accent:
            return tokens.accent;
        case Token::accentFill:
            return tokens.accentFill;
        case Token::attention:
            return tokens.attention;
        case Token::attentionInk:
            return tokens.attentionInk;
        case Token::onAttention:
            return tokens.onAttention;
        case Token::hairline:
            return tokens.hairline;
    }
    return {};
}

Tokens tokens(ThemeAppearance appearance) {
    const std::optional<HexColor> highlight = ownHighlight();
    const bool classic = classicLook();
    // Dark is tested first, so the classic look has an effect in light appearances only.
    Tokens result = appearance.dark ? dark : classic ? classicLight : light;
    // Only this token changes; attentionInk and onAttention keep the palette's values whatever the
    // highlight is.
    if (highlight) result.attention = *highlight;
    if (appearance.increasedContrast) {
        // Both inks are read before either token is written, because the hairline must get the old
        // secondary ink. In the light palette inkSecondary becomes #16151A and hairline #5C5866;
        // without the copies both would be #16151A.
        const HexColor ink = result.ink;
        const HexColor secondary = result.inkSecondary;
        result.inkSecondary = ink;
        result.hairline = secondary;
    }
    return result;
}

QColor color(Token token, ThemeAppearance appearance, const QPalette& system) {
    if (systemLook()) {
        if (const auto fromSystem = systemColor(token, system)) {
            const QColor srgb = fromSystem->toRgb();
            // An invalid palette colour is painted black rather than passed on.
            return srgb.isValid() ? srgb : QColor(Qt::black);
        }
    }
    return pick(tokens(appearance), token).color();
}

QColor color(Token token, ThemeAppearance appearance) {
    // The cast gives null both without an application and with one that is not a GUI application;
    // the palette is then a default-built one.
    const QPalette system = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                                ? QGuiApplication::palette()
                                : QPalette();
    return color(token, appearance, system);
}

QColor faded(Token token, double alpha, ThemeAppearance appearance) {
    QColor result = color(token, appearance);
    // The alpha replaces the colour's own instead of scaling it, and is limited first: 1.5 counts
    // as 1.0.
    result.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return result;
}

bool setLook(std::optional<HexColor> highlight, bool system, bool classic) {
    writeLocked(&LookState::ownHighlight, highlight);
    // Each write is a statement of its own; joined directly with ||, a changed system look would
    // skip storing the classic one.
    const bool systemChanged = writeLocked(&LookState::systemLook, system);
    const bool classicChanged = writeLocked(&LookState::classicLook, classic);
    return systemChanged || classicChanged;
}

std::optional<HexColor> ownHighlight() {
    return readLocked(&LookState::ownHighlight);
}
bool systemLook() {
    return readLocked(&LookState::systemLook);
}
bool classicLook() {
    return readLocked(&LookState::classicLook);
}

ThemeAppearance resolveAppearance(AppearanceMode mode, const DesktopAppearance& desktop) {
    ThemeAppearance appearance;
    switch (mode) {
        case AppearanceMode::system:
            // A desktop that states no preference counts as light, and below as normal contrast.
            appearance.dark = desktop.prefersDark.value_or(false);
            break;
        case AppearanceMode::light:
            appearance.dark = false;
            break;
        case AppearanceMode::dark:
            appearance.dark = true;
            break;
    }
    appearance.increasedContrast = desktop.highContrast.value_or(false);
    return appearance;
}

void setApplicationMode(AppearanceMode mode) {
    writeLocked(&LookState::applicationMode, mode);
}
void setDesktopAppearance(const DesktopAppearance& desktop) {
    writeLocked(&LookState::desktop, desktop);
}

ThemeAppearance currentAppearance() {
    return resolveAppearance(readLocked(&LookState::applicationMode), readLocked(&LookState::desktop));
}

}  // namespace vantel::VantelTheme
