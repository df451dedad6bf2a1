#include "Mail/MailPermission.h"

#include "Mail/ChosenMailClient.h"
#include "Mail/StandInMailAutomation.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

MailPermission::MailPermission()
    : determine_([](bool askUserIfNeeded) {
          if (const ChosenMailClient::Client client = ChosenMailClient::current(); client.status)
              return client.status(askUserIfNeeded);
          return StandInMailAutomation().permissionStatus(askUserIfNeeded);
      }) {}

MailPermission::MailPermission(Determine determine) : determine_(std::move(determine)) {}

MailAutomationAccess MailPermission::accessFromStatus(int status) {
    switch (status) {
        case 0:
            return MailAutomationAccess::allowed;
        case -1744:
            return MailAutomationAccess::notAsked;
        case -600:
            return MailAutomationAccess::mailNotRunning;
        default:
            return MailAutomationAccess::denied;
    }
}

QCoro::Task<MailAutomationAccess> MailPermission::ask() {
    return answer(true);
}

QCoro::Task<MailAutomationAccess> MailPermission::check() {
    return answer(false);
}

QCoro::Task<MailAutomationAccess> MailPermission::answer(bool askUserIfNeeded) {
    Determine determine = determine_;  // the answer may take as long as the user takes
    QFuture<int> status = QtConcurrent::run([determine, askUserIfNeeded] { return determine(askUserIfNeeded); });
    co_await status;
    co_return accessFromStatus(status.result());
}

}  // namespace vantel
