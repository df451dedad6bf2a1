// The team context of the shown shared tracker: who is signed in and the team's members.
#pragma once

#include "Notes/Organizer/TeamRoles.h"

#include <QString>

#include <vector>

namespace vantel {

struct ApprovalContext {
    struct Member {
        QString accountID;
        QString email;  // shown for the member wherever approvers and deciders are named
        QString role;   // such as "owner"

        bool operator==(const Member&) const = default;
    };

    QString me;
    std::vector<Member> members;

    bool operator==(const ApprovalContext&) const = default;

    // Owners are the members whose role is exactly "owner".
    TeamRoles roles() const {
        TeamRoles roles;
        for (const Member& member : members) {
            roles.members.insert(member.accountID);
            if (member.role == QLatin1String("owner")) roles.owners.insert(member.accountID);
        }
        return roles;
    }
};

}  // namespace vantel
