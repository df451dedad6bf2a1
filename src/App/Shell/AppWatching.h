// Launch and quit notices of other applications, by identifier. On Linux the mail
// client is seen as MailClientIdentity::identifier.
#pragma once

#include <QString>

#include <functional>

namespace vantel {

struct MailClientIdentity {
    static inline const QString identifier = QStringLiteral("mail-client");
};

class AppWatching {
public:
    virtual ~AppWatching() = default;
    std::function<void(const QString&)> onLaunch;
    std::function<void(const QString&)> onQuit;
};

}  // namespace vantel
