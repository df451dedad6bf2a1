// The two alerts of the update checks, awaited: the update alert, answered by a choice,
// and the alert after a download, answered true when the user asked for the download
// page. The desktop's form shows message boxes; tests answer.
#pragma once

#include "Updates/UpdateNotice.h"
#include "Updates/UpdateState.h"

#include <QCoroTask>

namespace vantel {

class UpdateAlerting {
public:
    virtual ~UpdateAlerting() = default;
    virtual QCoro::Task<UpdateChoice> present(UpdateNotice notice, bool teamOwner) = 0;
    virtual QCoro::Task<bool> announce(UpdateInstall install, QString version) = 0;
};

}  // namespace vantel
