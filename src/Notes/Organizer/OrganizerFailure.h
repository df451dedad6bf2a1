// The short forms the organiser's files refuse a call with: the error of a case, and a
// cleaned name or the refusal of one that cleans to nothing.
#pragma once

#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerNaming.h"

namespace vantel {

inline OrganizerError error(OrganizerError::Case c) {
    return OrganizerError(c);
}
inline OrganizerError failure(OrganizerError::Case c) {
    return OrganizerError(c);
}

inline QString cleanedOrThrow(const QString& name) {
    auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw OrganizerError(OrganizerError::Case::invalidName);
    return *cleaned;
}

}  // namespace vantel
