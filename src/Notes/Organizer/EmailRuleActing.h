// What the email rule runner does its actions through: the organizer store in the
// application. Synchronous, one call at a time (the runner calls through the store's
// actor); every operation may throw, OrganizerError or anything else.
#pragma once

#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/TrackerStatus.h"
#include "Notes/ResolvedIdentity.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

class EmailRuleActing {
public:
    virtual ~EmailRuleActing() = default;

    // Finds the tag of that name (any case) or creates it, and attaches it to the email.
    virtual TagRecord tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                               const QString& tagName, std::optional<Clock::WallTime> mailDate = std::nullopt,
                               const std::optional<QString>& sender = std::nullopt) = 0;
    // The email's reference id, made with its label when missing; a label without a mail
    // date or sender takes these.
    virtual QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                              std::optional<Clock::WallTime> mailDate = std::nullopt,
                              const std::optional<QString>& sender = std::nullopt) = 0;
    virtual std::optional<QString> emailDueDay(const QUuid& email) = 0;
    virtual void setEmailStatus(const std::optional<TrackerStatus>& status,
                                const std::optional<QString>& dueOn, const QUuid& email) = 0;
    virtual void setPinned(bool pinned, const QUuid& email) = 0;
};

}  // namespace vantel
