// The members of one team: each member's address, role and, when their computers run an
// older Vantel, an update line; an owner also gets role and removal buttons for everyone
// but themself, and the team's recent activity (the first 50 events). Opening it loads the
// members, then (owners only) the activity. The rows follow the model. Main thread only.
#pragma once

#include "Teams/Model/TeamsModel.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vantel {

class Announcer;
class VantelSheet;

class MembersSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumEvents = 50;

    // `needsUpdate`: whether versions of a member's computers are older than this one's;
    // empty: no update lines.
    MembersSheet(TeamsModel& model, TeamsModel::TeamRow team,
                 std::function<bool(const QStringList&)> needsUpdate, std::function<void()> dismiss,
                 Announcer& announcer, QWidget* parent = nullptr);

    const TeamsModel::TeamRow& team() const { return team_; }
    // The line shown under a member's role, if any.
    static std::optional<QString> updateLine(const RemoteMember& member,
                                             const std::function<bool(const QStringList&)>& needsUpdate);
    // Day and abbreviated month in the user's locale and time zone.
    static QString eventDate(std::int64_t at);

private:
    void rebuild();

    TeamsModel& model_;
    TeamsModel::TeamRow team_;
    std::function<bool(const QStringList&)> needsUpdate_;
    VantelSheet* sheet_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* holder_;
};

}  // namespace vantel
