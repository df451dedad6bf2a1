#include "App/Shell/ActivationToken.h"

#include <QtGlobal>

namespace vantel::ActivationToken {

namespace {

constexpr const char* variable = "XDG_ACTIVATION_TOKEN";
constexpr const char* startupVariable = "DESKTOP_STARTUP_ID";

}  // namespace

std::optional<QString> ofLaunch() {
    const QString token = qEnvironmentVariable(variable);
    if (isPlausible(token)) return token;
    // On X11 the startup id is X startup notification's, no activation token.
    if (!qEnvironmentVariableIsSet(variable) && onWayland()) {
        const QString startup = qEnvironmentVariable(startupVariable);
        if (isPlausible(startup)) return startup;
    }
    return std::nullopt;
}

// As Qt chooses its platform: the one asked for, else Wayland in a Wayland session.
bool onWayland() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) return platform.startsWith(QLatin1String("wayland"));
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) return true;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY");
}

void adoptLaunchToken() {
    if (qEnvironmentVariableIsSet(variable) || !onWayland()) return;
    const std::optional<QString> token = ofLaunch();
    if (!token) return;
    hold(*token);
    // Spent here: programs started from Vantel must not show it again.
    qunsetenv(startupVariable);
}

bool isPlausible(const QString& token) {
    if (token.isEmpty() || token.size() > 256) return false;
    for (const QChar c : token)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) return false;
    return true;
}

void hold(const QString& token) {
    if (isPlausible(token)) qputenv(variable, token.toLatin1());
}

}  // namespace vantel::ActivationToken
