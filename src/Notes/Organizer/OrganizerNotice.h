// The sentence shown for a failed organiser operation. Any error maps to one notice;
// the error's own message never reaches the user.
#pragma once

#include <QString>

#include <exception>

namespace vantel {

enum class OrganizerNotice {
    noteRequired,
    requiresMessageID,
    ambiguousIdentity,
    alreadyInChain,
    invalidName,
    nameTaken,
    notFound,
    failure,
    followUpRequired,
    invalidReminderTime,
    invalidTemplate,
    invalidViewDefinition,
};

OrganizerNotice organizerNotice(const std::exception_ptr& error);
OrganizerNotice organizerNotice(const std::exception& error);
QString text(OrganizerNotice notice);

}  // namespace vantel
