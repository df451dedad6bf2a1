/*
 * Parses the built-in tracker's id on the first call and reuses it.
 */
#include "Notes/Organizer/TrackerInfo.h"

namespace vantel {

const QUuid& TrackerInfo::internshipsID() {
    static const QUuid id = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
    return id;
}

}  // namespace vantel
