/*
 * Builds the two errors that carry a payload and gives each case a fixed text. The other cases
 * need only the constructor.
 */
#include "Notes/Organizer/OrganizerError.h"

namespace vantel {

OrganizerError OrganizerError::unsupportedSchema(int found) {
    // The fields of the other payload keep their defaults, which lets operator== compare every
    // field without looking at the case.
    OrganizerError error(Case::unsupportedSchema);
    error.found_ = found;
    return error;
}

OrganizerError OrganizerError::database(std::int32_t code, QString message) {
    OrganizerError error(Case::database);
    error.code_ = code;
    error.message_ = std::move(message);
    return error;
}

// Returns only string literals, so nothing is allocated and the pointer outlives the error object.
// The text of a database failure is not part of it; that comes from message().
const char* OrganizerError::what() const noexcept {
    switch (case_) {
        case Case::unsupportedSchema:
            return "unsupported schema";
        case Case::database:
            return "database failure";
        case Case::invalidName:
            return "invalid name";
        case Case::invalidValue:
            return "invalid value";
        case Case::nameTaken:
            return "name taken";
        case Case::invalidColor:
            return "invalid color";
        case Case::notFound:
            return "not found";
        case Case::requiresMessageID:
            return "requires a Message-ID";
        case Case::ambiguousIdentity:
            return "ambiguous identity";
        case Case::alreadyInChain:
            return "already in the list";
        case Case::noteRequired:
            return "note required";
        case Case::invalidDueDate:
            return "invalid due date";
        case Case::followUpRequired:
            return "follow-up required";
        case Case::invalidReminderTime:
            return "invalid reminder time";
        case Case::invalidTemplate:
            return "invalid template";
        case Case::invalidViewDefinition:
            return "invalid view definition";
    }
    // Reached only by a value that is none of the listed cases.
    return "organizer error";
}

}  // namespace vantel
