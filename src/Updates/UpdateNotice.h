// What one update check offers: the releases newer than the running one, newest first,
// the withdrawn text of the running version and the verification data of the offered
// release. When the running version was withdrawn and nothing newer exists, the newest
// release still available is offered, even an older one.
#pragma once

#include "Support/SemanticVersion.h"
#include "Updates/ReleaseInfo.h"

#include <optional>
#include <vector>

namespace vantel {

struct UpdateNotice {
    QString version;                    // canonical form of the first offered release's version
    std::vector<ReleaseInfo> releases;  // offered, newest first
    std::optional<QString> withdrawn;
    std::optional<UpdateDownloadInfo> download;

    // None when there is nothing to offer.
    static std::optional<UpdateNotice> make(const std::vector<ReleaseInfo>& releases,
                                            const SemanticVersion& current);

    // The informative text of the update alert.
    QString message(bool forTeamOwner) const;

    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

}  // namespace vantel
