// The application's icon for its windows, About and notifications: the installed theme
// icon "vantel", or, where the theme has none (a build run from its folder), the same
// mark drawn here on its light tile.
#pragma once

#include <QIcon>
#include <QImage>

namespace vantel {

class AppIcon {
public:
    static inline const QString themeName = QStringLiteral("vantel");

    static QIcon icon();
    static QImage drawn(int pixels);
};

}  // namespace vantel
