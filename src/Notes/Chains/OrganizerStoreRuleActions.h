// The organizer store as the email rule runner acts through it: tagging and the email's
// reference as the store has them, and the email's status, due day and pin, each one
// store operation (a read, or one write transaction).
#pragma once

#include "Notes/Chains/EmailRuleActing.h"

namespace vantel {

class OrganizerStore;

class OrganizerRuleActions final : public EmailRuleActing {
public:
    explicit OrganizerRuleActions(OrganizerStore& store) : store_(store) {}

    TagRecord tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                       const QString& tagName) override;
    QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title) override;
    std::optional<QString> emailDueDay(const QUuid& email) override;
    // A due day that is not a valid day: invalidDueDate before any write. No status
    // removes the row and lets the reference go when nothing else holds it.
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override;
    // An existing pin keeps its time.
    void setPinned(bool pinned, const QUuid& email) override;

private:
    void requireReference(const QString& email);

    OrganizerStore& store_;
};

}  // namespace vantel
