// The organizer store as the email rule runner acts through it: each call is the store's
// own operation (a read, or one write transaction).
#pragma once

#include "Notes/Organizer/EmailRuleActing.h"

namespace vantel {

class OrganizerStore;

class OrganizerRuleActions final : public EmailRuleActing {
public:
    explicit OrganizerRuleActions(OrganizerStore& store) : store_(store) {}

    TagRecord tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                       const QString& tagName, std::optional<Clock::WallTime> mailDate = std::nullopt,
                       const std::optional<QString>& sender = std::nullopt) override;
    QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                      std::optional<Clock::WallTime> mailDate = std::nullopt,
                      const std::optional<QString>& sender = std::nullopt) override;
    std::optional<QString> emailDueDay(const QUuid& email) override;
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override;
    void setPinned(bool pinned, const QUuid& email) override;

private:
    OrganizerStore& store_;
};

}  // namespace vantel
