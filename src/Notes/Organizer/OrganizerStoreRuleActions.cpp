/*
 * Forwards each rule action to the OrganizerStore held by reference, adding no checks or error
 * handling, so exceptions reach the caller unchanged and the store must outlive this object.
 */
#include "Notes/Organizer/OrganizerStoreRuleActions.h"

#include "Notes/Organizer/OrganizerStore.h"

namespace vantel {

// Default arguments follow the static type of the call: one made through EmailRuleActing does not
// use the nullopt defaults declared in OrganizerRuleActions.
TagRecord OrganizerRuleActions::tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                                         const QString& tagName, std::optional<Clock::WallTime> mailDate,
                                         const std::optional<QString>& sender) {
    return store_.tagEmail(message, title, tagName, mailDate, sender);
}

QUuid OrganizerRuleActions::ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                                        std::optional<Clock::WallTime> mailDate,
                                        const std::optional<QString>& sender) {
    return store_.ensureEmail(message, title, mailDate, sender);
}

std::optional<QString> OrganizerRuleActions::emailDueDay(const QUuid& email) {
    return store_.emailDueDay(email);
}

// An empty status or dueOn is passed on rather than skipped, so the store decides what it means.
void OrganizerRuleActions::setEmailStatus(const std::optional<TrackerStatus>& status,
                                          const std::optional<QString>& dueOn, const QUuid& email) {
    store_.setEmailStatus(status, dueOn, email);
}

void OrganizerRuleActions::setPinned(bool pinned, const QUuid& email) {
    store_.setPinned(pinned, email);
}

}  // namespace vantel
