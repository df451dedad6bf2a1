// One tracker item as every list shows it, with the done and quiet-days rules.
#pragma once

#include "Notes/Organizer/ApprovalState.h"
#include "Notes/Organizer/StageRef.h"
#include "Support/Boxed.h"
#include "Support/Clock.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vantel {

struct ApplicationSummary {
    QUuid id;
    QString companyKey;
    QString companyName;
    QString role;
    StageRef stage = StageRef::builtin(ApplicationStage::applied);
    bool stageIsManual = false;
    std::optional<Clock::WallTime> deadline;
    QStringList asks;
    std::optional<QUuid> threadID;
    std::optional<Clock::WallTime> lastEmailAt;
    int emailCount = 0;
    QUuid trackerID;
    std::optional<Clock::WallTime> archivedAt;
    int checklistDone = 0;
    int checklistTotal = 0;
    bool atDoneStage = false;
    Boxed<ApprovalState> approval;  // on the heap: most items have none

    bool operator==(const ApplicationSummary&) const = default;

    // An applied item unheard of for more than 30 days, an offer, a rejection, a custom
    // stage that ends, or a stage in `ends`.
    bool isDone(Clock::WallTime now, const QSet<StageRef>& ends) const;
    // Whole days since the last email when at least `after`; nothing for archived, done or
    // email-less items.
    std::optional<int> quietDays(Clock::WallTime now, const QSet<StageRef>& ends, int after) const;
    // More than 30 days (2,592,000 s) since the last email while at the built-in applied stage.
    bool isNoReply(Clock::WallTime now) const;
};

}  // namespace vantel
