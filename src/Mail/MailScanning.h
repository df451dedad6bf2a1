// How the inbox scanner holds the mail scan source, so tests can give another.
// Every operation throws ScanError.
#pragma once

#include "Mail/ListedMessage.h"
#include "Mail/MailboxFingerprint.h"
#include "Mail/ScanError.h"
#include "Mail/ScanMailbox.h"
#include "Mail/ScannedMessage.h"

#include <QCoroTask>
#include <QList>

namespace vantel {

class MailScanning {
public:
    virtual ~MailScanning() = default;
    virtual QCoro::Task<QList<ScanMailbox>> mailboxes() = 0;
    virtual QCoro::Task<long long> count(ScanMailbox in) = 0;
    virtual QCoro::Task<MailboxFingerprint> fingerprint(ScanMailbox in) = 0;
    virtual QCoro::Task<QList<ListedMessage>> listing(ScanMailbox in, long long count, int patience) = 0;
    virtual QCoro::Task<std::optional<ScannedMessage>> details(ListedMessage at, ScanMailbox in) = 0;
};

}  // namespace vantel
