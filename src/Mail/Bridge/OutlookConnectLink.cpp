/*
 * Reads the token out of a connect link, accepting one exact shape and giving nothing for any
 * other.
 */
#include "Mail/Bridge/OutlookConnectLink.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace vantel::OutlookConnectLink {

bool hasTokenForm(const QString& token) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32,128}$"));
    return form.match(token).hasMatch();
}

std::optional<QString> token(const QUrl& url) {
    if (!url.isValid()) return std::nullopt;
    if (url.scheme().toLower() != QLatin1String("vantel")) return std::nullopt;
    if (url.host().toLower() != QLatin1String("connect")) return std::nullopt;
    if (!url.path().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1 ||
        url.hasFragment())
        return std::nullopt;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (items.size() != 2) return std::nullopt;
    std::optional<QString> app, token;
    for (const auto& [name, value] : items) {
        if (name == QLatin1String("app") && !app) {
            app = value;
        } else if (name == QLatin1String("token") && !token) {
            token = value;
        } else {
            // Reached by an unknown name and also by a repeated one: app=outlook&app=outlook has
            // two items, but the second finds app already set. Past the loop, both values are
            // therefore present.
            return std::nullopt;
        }
    }
    if (app != QLatin1String("outlook") || !token || !hasTokenForm(*token)) return std::nullopt;
    return token;
}

}  // namespace vantel::OutlookConnectLink
