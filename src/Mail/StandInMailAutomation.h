// The mail automation target on this platform: the mail stand-in (vantel-mailsim),
// reached over its socket. No stand-in means the mail client is not running.
#pragma once

#include "Mail/MailAutomation.h"
#include "Mail/MailPermission.h"
#include "Mail/MailSimConnection.h"

namespace vantel {

class StandInMailAutomation final : public MailAutomation {
public:
    std::optional<qint32> runningPID(const QString& bundleID) override;
    AutomationReply send(qint32 pid, const AppleEvent& event, std::chrono::milliseconds timeout) override;

    // The automation permission as the stand-in keeps it; not running without a stand-in.
    MailAutomationAccess permission(bool askUserIfNeeded);

private:
    MailSimConnection connection_;
};

}  // namespace vantel
