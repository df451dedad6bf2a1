// Waiting for replies to the user's own sent emails, as the inbox scanner reaches it.
// Every operation may throw OrganizerError.
#pragma once

#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/Organizer/MessageLabel.h"
#include "Notes/ResolvedIdentity.h"
#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

class ReplyWatchServing {
public:
    virtual ~ReplyWatchServing() = default;

    // A sent email to a company the user follows: stores its label when it has none and,
    // without a status, makes it wait from its mail date. True when it did so.
    virtual bool watchSent(const ResolvedIdentity& message, const MessageLabel& label,
                           const CompanyIdentity& company) = 0;
    // An email from the company arrived: the company's waiting emails mailed before
    // `before` that have waited since their own mail date go back to open. How many.
    virtual int clearWaiting(const QString& companyKey, Clock::WallTime before) = 0;
    // A reply arrived: the waiting emails with a reminder, waiting since before `at`, whose
    // title has the reply subject's normal form and whose company (when they have one) sent
    // it go back to open, their due day cleared and reminder deleted. How many.
    virtual int endWaitOnReply(const std::optional<QString>& subject,
                               const std::optional<QString>& fromCompanyKey, Clock::WallTime at) = 0;
};

}  // namespace vantel
