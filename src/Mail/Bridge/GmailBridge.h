// What is particular to Gmail followed in a browser: the gate and origins of Gmail
// posts, the browsers whose front window counts as Gmail, the date of a posted
// message, the stable account key of a Gmail address and the hand-off of a pending
// Gmail scan. Every function may be called from any thread; the account-key table and
// the pending scan are each guarded by a process-wide lock.
#pragma once

#include "Mail/Bridge/GmailMessage.h"
#include "Mail/ListedMessage.h"
#include "Mail/MailAccess.h"
#include "Mail/ScanMailbox.h"
#include "Mail/ScannedMessage.h"
#include "Platform/Defaults.h"
#include "Support/Clock.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vantel {

namespace GmailBridge {

using Message = GmailMessage;
// Normalised address to the mail client's account id.
using AliasTable = QMap<QString, QString>;

inline constexpr int maximumStoredKeys = 8;

// Origins of the published extension: none yet.
QSet<QString> storeOrigins();
// The extension's own origin, "chrome-extension://" and its identifier (a build setting).
QString extensionOrigin();
// storeOrigins, plus the extension's origin while "GmailOffered" is set.
QSet<QString> origins(const Defaults& defaults);
// Whether "tobrenz.pref.mail.client" is "gmail" or "both".
bool enabled(const Defaults& defaults);
QString installURL();
const QSet<QString>& browserBundleIDs();

std::optional<Clock::WallTime> date(const std::optional<QString>& text);

QString normalizedAccount(const QString& account);
std::optional<QString> accountKey(const std::optional<QString>& account, const AliasTable& aliases);
// The key an address keeps: once remembered it never changes.
std::optional<QString> stableKey(const std::optional<QString>& account, Defaults& defaults,
                                 const std::function<AliasTable()>& aliases);
bool isKept(const std::optional<QString>& account, const Defaults& defaults);
// The stored aliases of the mail client's accounts ("tobrenz.mail.accountAliases").
AliasTable storedAliases(const Defaults& defaults);

// A Gmail message as the three records of a mailbox scan, so it is filed like a
// scanned message of the mail client; none without a Message-ID or an account key.
struct ScanRecords {
    ListedMessage listed;
    ScannedMessage scanned;
    ScanMailbox mailbox;
    bool operator==(const ScanRecords&) const = default;
};
using KeyFunction = std::function<std::optional<QString>(const std::optional<QString>& account)>;
std::optional<ScanRecords> scanned(const Message& message, const KeyFunction& key);

// The reading an opened Gmail message stands for, under the given account key.
MailAccess access(const Message& message, const std::optional<QString>& accountID);

// A positive number of days, once, while reading is allowed.
std::optional<qint64> takeScan(Defaults& defaults);
// Leaves a scan of the last `days` days for the extension to take, under the same lock.
void leaveScan(Defaults& defaults, qint64 days);

}  // namespace GmailBridge

}  // namespace vantel
