// The team server's base URL. The production host is a build setting; the URL in use is
// the defaults key "tobrenz.teams.baseURL" when set (a managed value wins, as with every
// default), otherwise production. Only https, or http to this computer, is ever used:
// the session token must not travel in the clear.
#pragma once

#include <QString>
#include <QUrl>

namespace vantel {

class Defaults;

class TeamsHost {
public:
    TeamsHost() = delete;

    static QUrl production();
    static QUrl url(const Defaults& defaults);
    // "production" or "staging", for "--teams-status".
    static QString status(const Defaults& defaults);
    // https anywhere, http only to 127.0.0.1, ::1 or localhost; no user, query or fragment.
    static bool isAllowedBase(const QUrl& base);
    static QString baseUrlKey() { return QStringLiteral("tobrenz.teams.baseURL"); }
};

}  // namespace vantel
