#include "App/Shell/ActivationToken.h"

#include <QtGlobal>

namespace vantel::ActivationToken {

namespace {

constexpr const char* variable = "XDG_ACTIVATION_TOKEN";

}  // namespace

std::optional<QString> ofLaunch() {
    const QString token = qEnvironmentVariable(variable);
    if (!isPlausible(token)) return std::nullopt;
    return token;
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
