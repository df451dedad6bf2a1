// One numbered step of the notes database schema: the statements that bring a file
// from the previous version to `version`, run in order inside one transaction.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel {

struct Migration {
    int version = 0;
    QString name;                // a short description, never shown to the user
    QStringList statements;      // run in order through exec
    bool mayRemoveRows = false;  // waives the "no table loses rows" check for this version

    bool operator==(const Migration&) const = default;
};

}  // namespace vantel
