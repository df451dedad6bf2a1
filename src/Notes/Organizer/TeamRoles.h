// A shared tracker's team as the approval rules see it.
#pragma once

#include <QSet>
#include <QString>

namespace vantel {

struct TeamRoles {
    QSet<QString> owners;   // members whose role is exactly "owner"
    QSet<QString> members;  // every current member

    bool operator==(const TeamRoles&) const = default;
};

}  // namespace vantel
