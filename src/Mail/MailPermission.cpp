/*
 * Answers whether the mail client may be read by running a blocking function on a pool thread and
 * awaiting its future. ask() and check() differ only in the flag they pass.
 */
#include "Mail/MailPermission.h"

#include "Mail/ChosenMailClient.h"
#include "Mail/StandInReader.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

MailPermission::MailPermission()
    : determine_([](bool askUserIfNeeded) {
          if (const ChosenMailClient::Client client = ChosenMailClient::current(); client.status)
              return client.status(askUserIfNeeded);
          return StandInReader::permission(askUserIfNeeded);
      }) {}

MailPermission::MailPermission(Determine determine) : determine_(std::move(determine)) {}

QCoro::Task<MailAutomationAccess> MailPermission::ask() {
    return answer(true);
}

QCoro::Task<MailAutomationAccess> MailPermission::check() {
    return answer(false);
}

QCoro::Task<MailAutomationAccess> MailPermission::answer(bool askUserIfNeeded) {
    // The pool thread works on this copy and nothing below uses a member, so the object may go
    // away during the wait.
    Determine determine = determine_;  // the answer may take as long as the user takes
    QFuture<MailAutomationAccess> access =
        QtConcurrent::run([determine, askUserIfNeeded] { return determine(askUserIfNeeded); });
    co_await access;
    co_return access.result();
}

}  // namespace vantel
