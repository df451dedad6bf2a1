// What the shared-tracker sync reads of the teams model: whether teams are turned off,
// the teams and their keys, the member lists, and the sentence of a team failure.
#pragma once

#include "Teams/TeamsCrypto.h"
#include "Teams/TeamsError.h"
#include "Teams/TeamsRecords.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace vantel {

class TeamMembership {
public:
    struct TeamRow {
        QString id;
        QString name;
        QString role;
        bool hasKey = false;
        std::optional<QString> domain;
        // This computer holds the team's newest key but will not use it: nothing shows
        // that someone still in the team made it.
        bool keyRefused = false;
        // Without a key: this computer proved an invite for the team (a code was typed
        // here), so a key holder's computer can hand it the key.
        bool proved = false;
        bool operator==(const TeamRow&) const = default;
    };
    // The team's keys by generation, and the generation in use.
    struct Keys {
        std::int64_t current = 0;
        const TeamKeys* all = nullptr;  // owned by the model, valid until its next refresh
        // Generations whose changes are refused: made after someone left, by nobody this
        // computer can show is still in the team.
        std::set<std::int64_t> refused;
    };

    virtual ~TeamMembership() = default;
    virtual bool isTurnedOff() const = 0;
    // Reloads the teams and their keys; false when that failed.
    virtual QCoro::Task<bool> refresh() = 0;
    virtual std::vector<TeamRow> teams() const = 0;
    // Nothing when this computer lacks the key of the current generation.
    virtual std::optional<Keys> keys(const QString& team) const = 0;
    virtual QCoro::Task<void> loadMembers(const QString& team) = 0;
    // The member lists loaded so far, by team id.
    virtual std::optional<std::vector<RemoteMember>> members(const QString& team) const = 0;
};

// The sentence a person reads about a failed team operation. `supportAddress` is named
// in the storage-limit sentence.
QString teamsSentence(TeamsError error, const QString& supportAddress);

}  // namespace vantel
