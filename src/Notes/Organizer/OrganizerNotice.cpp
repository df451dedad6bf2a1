/*
 * Turns an exception from an organiser operation into a sentence for the user, in two steps. The
 * organizerNotice overloads reduce the error to a notice, the exception_ptr one by rethrowing it
 * and handing what it catches to the other; text then gives the wording for that notice. Errors
 * with no notice of their own become the general failure. No state is kept between calls.
 */
#include "Notes/Organizer/OrganizerNotice.h"

#include "Mail/ChosenMailClient.h"

#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerNaming.h"

namespace vantel {

namespace {
// The longest search text and the most tags of a saved view.
constexpr int savedViewSearchLimit = 200;
// Both limits only fill in the sentence for invalidViewDefinition; changing them here alters the
// wording, not any check.
constexpr int savedViewTagLimit = 20;
}  // namespace

OrganizerNotice organizerNotice(const std::exception& error) {
    const auto* organizer = dynamic_cast<const OrganizerError*>(&error);
    // The pointer form of dynamic_cast gives null instead of throwing, so an exception of another
    // type, such as std::bad_alloc, ends here as failure.
    if (organizer == nullptr) return OrganizerNotice::failure;
    using C = OrganizerError::Case;
    switch (organizer->which()) {
        case C::invalidName:
            return OrganizerNotice::invalidName;
        case C::nameTaken:
            return OrganizerNotice::nameTaken;
        case C::notFound:
            return OrganizerNotice::notFound;
        case C::requiresMessageID:
            return OrganizerNotice::requiresMessageID;
        case C::ambiguousIdentity:
            return OrganizerNotice::ambiguousIdentity;
        case C::alreadyInChain:
            return OrganizerNotice::alreadyInChain;
        case C::noteRequired:
            return OrganizerNotice::noteRequired;
        case C::followUpRequired:
            return OrganizerNotice::followUpRequired;
        case C::invalidReminderTime:
            return OrganizerNotice::invalidReminderTime;
        case C::invalidTemplate:
            return OrganizerNotice::invalidTemplate;
        case C::invalidViewDefinition:
            return OrganizerNotice::invalidViewDefinition;
        // A case added to OrganizerError without a line above lands here silently, since the
        // default keeps the compiler from warning about it.
        default:
            return OrganizerNotice::failure;
    }
}

OrganizerNotice organizerNotice(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to reach the exception's type. A null pointer must not be
        // rethrown, so it skips to the failure below, as does anything not derived from
        // std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        // Caught by reference, the exception keeps its dynamic type, which the other overload's
        // cast needs.
        return organizerNotice(caught);
    } catch (...) {
    }
    return OrganizerNotice::failure;
}

QString text(OrganizerNotice notice) {
    switch (notice) {
        case OrganizerNotice::noteRequired:
            return QStringLiteral(
                "Tags and status belong to a note. Save a note on this message first, then add tags.");
        case OrganizerNotice::requiresMessageID:
            return QStringLiteral(
                       "%1 didn't give this message a reliable ID, so it can't be added to a chain.")
                .arg(ChosenMailClient::name());
        case OrganizerNotice::ambiguousIdentity:
            return QStringLiteral("Vantel couldn't tell which message this is, so nothing was changed.");
        case OrganizerNotice::alreadyInChain:
            return QStringLiteral("That message is already in this chain.");
        case OrganizerNotice::invalidName:
            return QStringLiteral("Use 1 to %1 characters, without line breaks.")
                .arg(OrganizerNaming::maxNameScalars);
        case OrganizerNotice::nameTaken:
            return QStringLiteral("You already have one with that name.");
        case OrganizerNotice::notFound:
            return QStringLiteral("That item no longer exists. The list has been refreshed.");
        case OrganizerNotice::failure:
            return QStringLiteral("The notes database reported an error. Nothing was changed.");
        case OrganizerNotice::followUpRequired:
            return QStringLiteral("A reminder belongs to a follow-up. Add a follow-up to this note first.");
        case OrganizerNotice::invalidReminderTime:
            return QStringLiteral("Choose a later time. A snooze can only move a reminder later.");
        case OrganizerNotice::invalidTemplate:
            return QStringLiteral("A template needs some text, and can be as long as a note.");
        case OrganizerNotice::invalidViewDefinition:
            // Each arg fills the lowest-numbered marker left, so the order matters: 200 replaces
            // %1, then 20 replaces %2.
            return QStringLiteral("Use up to %1 characters of search text and up to %2 tags.")
                .arg(savedViewSearchLimit)
                .arg(savedViewTagLimit);
    }
    // Reached only by a value outside the enumerators. With no default above, the compiler can
    // warn when a new notice lacks its sentence.
    return QString();
}

}  // namespace vantel
