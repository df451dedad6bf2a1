// Whether this application may automate the mail client, as a four-way answer for the
// first-run setup. The mail stand-in keeps its own decision; for Thunderbird, allowed
// means our add-on is connected and denied that Thunderbird runs without it.
#pragma once

#include <QCoroTask>

#include <functional>

namespace vantel {

enum class MailAutomationAccess { allowed, denied, notAsked, mailNotRunning };

class MailPermissionAsking {
public:
    virtual ~MailPermissionAsking() = default;
    // May show the stand-in's consent question while the decision is still open.
    virtual QCoro::Task<MailAutomationAccess> ask() = 0;
    // Reads the decision without asking.
    virtual QCoro::Task<MailAutomationAccess> check() = 0;
};

class MailPermission final : public MailPermissionAsking {
public:
    // Takes "ask the user if the decision is still open" and gives the client's answer;
    // callable from any thread, may block.
    using Determine = std::function<MailAutomationAccess(bool askUserIfNeeded)>;

    MailPermission();  // asks the chosen mail client
    explicit MailPermission(Determine determine);

    // Run `determine` off the calling thread.
    QCoro::Task<MailAutomationAccess> ask() override;
    QCoro::Task<MailAutomationAccess> check() override;

private:
    QCoro::Task<MailAutomationAccess> answer(bool askUserIfNeeded);

    Determine determine_;
};

}  // namespace vantel
