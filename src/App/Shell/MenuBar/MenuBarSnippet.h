// One reply snippet as the tray menu's "Copy Snippet" submenu lists it.
#pragma once

#include <QString>
#include <QUuid>

namespace vantel {

struct MenuBarSnippet {
    QUuid id;
    QString name;
    bool operator==(const MenuBarSnippet&) const = default;
};

}  // namespace vantel
