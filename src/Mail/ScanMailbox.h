// One mailbox the inbox scan reads: an account's inbox or its sent mailbox.
#pragma once

#include <QHash>
#include <QString>

namespace vantel {

struct ScanMailbox {
    QString accountID;
    QString accountName;
    QString name;
    bool isSent = false;

    bool operator==(const ScanMailbox&) const = default;
};

inline size_t qHash(const ScanMailbox& mailbox, size_t seed = 0) {
    return qHashMulti(seed, mailbox.accountID, mailbox.accountName, mailbox.name, mailbox.isSent);
}

}  // namespace vantel
