/*
 * Turns a Gmail message into the records of a mailbox scan and answers the questions around it:
 * which origins may post, which key an account is filed under, and whether a scan is pending.
 * scanned() builds the records with a key function it is given; stableKey() can serve as one,
 * remembering its answers in Defaults and using accountKey() for an address it has not stored. The
 * two stored entries, the key table and the pending days, each have their own mutex.
 */
#include "Mail/Bridge/GmailBridge.h"

#include "Mail/MailAccountAliases.h"
#include "Support/Text.h"

#include "Mail/Bridge/InternetDateTime.h"

#include <mutex>

#ifndef VANTEL_GMAIL_EXTENSION_ID
#define VANTEL_GMAIL_EXTENSION_ID "hbjfmnlpcgaokdieefkgmmboliadnlph"
#endif
#ifndef VANTEL_GMAIL_INSTALL_URL
#define VANTEL_GMAIL_INSTALL_URL "https://chromewebstore.google.com/detail/" VANTEL_GMAIL_EXTENSION_ID
#endif

namespace vantel::GmailBridge {

namespace {

const QString accountKeysKey = QStringLiteral("tobrenz.mail.gmailAccountKeys");
const QString pendingScanKey = QStringLiteral("tobrenz.mail.gmailPendingScanDays");

// Guards the look-up and write of the account-key table as one step. A function-local static is
// built thread-safely on first use, so the mutex is ready even during static initialisation.
std::mutex& keysLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& scanLock() {
    static std::mutex lock;
    return lock;
}

// A dictionary of text to text, else empty.
QMap<QString, QString> textDictionary(const Defaults& defaults, const QString& key) {
    const std::optional<QVariantMap> stored = defaults.dictionary(key);
    QMap<QString, QString> result;
    if (!stored) return result;
    for (auto entry = stored->cbegin(); entry != stored->cend(); ++entry) {
        // One value of another type voids the whole table, not just its own entry: a table of nine
        // texts and one number reads as empty.
        if (entry.value().typeId() != QMetaType::QString) return {};
        result.insert(entry.key(), entry.value().toString());
    }
    return result;
}

}  // namespace

QSet<QString> storeOrigins() {
    return {};
}

QString extensionOrigin() {
    return QStringLiteral("chrome-extension://") + QStringLiteral(VANTEL_GMAIL_EXTENSION_ID);
}

QSet<QString> origins(const Defaults& defaults) {
    QSet<QString> result = storeOrigins();
    if (defaults.boolean(QStringLiteral("GmailOffered"))) result.insert(extensionOrigin());
    return result;
}

bool enabled(const Defaults& defaults) {
    const std::optional<QString> client = defaults.string(QStringLiteral("tobrenz.pref.mail.client"));
    // An unset preference equals neither text, so Gmail is off until it is chosen.
    return client == QLatin1String("gmail") || client == QLatin1String("both");
}

QString installURL() {
    return QStringLiteral(VANTEL_GMAIL_INSTALL_URL);
}

const QSet<QString>& browserBundleIDs() {
    static const QSet<QString> ids{"com.google.Chrome", "com.google.Chrome.beta",
                                   "company.thebrowser.Browser", "com.brave.Browser",
                                   "com.microsoft.edgemac"};
    return ids;
}

std::optional<Clock::WallTime> date(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return parseInternetDateTime(*text);
}

QString normalizedAccount(const QString& account) {
    return account.trimmed().toLower();
}

std::optional<QString> accountKey(const std::optional<QString>& account, const AliasTable& aliases) {
    if (!account) return std::nullopt;
    const QString address = normalizedAccount(*account);
    if (!address.contains(QLatin1Char('@'))) return std::nullopt;
    auto alias = aliases.constFind(address);
    if (alias != aliases.cend()) return *alias;
    return QStringLiteral("gmail:") + address;
}

std::optional<QString> stableKey(const std::optional<QString>& account, Defaults& defaults,
                                 const std::function<AliasTable()>& aliases) {
    if (!account) return std::nullopt;
    const QString address = normalizedAccount(*account);
    // Held until the return, also while aliases() runs: that callback must not call stableKey or
    // isKept, because std::mutex is not recursive.
    std::lock_guard lock(keysLock());
    QMap<QString, QString> keys = textDictionary(defaults, accountKeysKey);
    auto stored = keys.constFind(address);
    if (stored != keys.cend()) return *stored;
    // Past the table's size nothing is remembered, so the key must not depend on the
    // aliases either: a change of them would move the account's notes elsewhere.
    if (keys.size() >= maximumStoredKeys) return accountKey(address, {});
    // The aliases are asked for only here, when the address is new and the table has room. An
    // address already stored keeps its key whatever they say now.
    std::optional<QString> key = accountKey(address, aliases());
    // Text without an "@" gets no key and is not stored, so it uses up none of the table's places.
    if (!key) return std::nullopt;
    QVariantMap written;
    for (auto entry = keys.cbegin(); entry != keys.cend(); ++entry)
        written.insert(entry.key(), entry.value());
    written.insert(address, *key);
    defaults.set(accountKeysKey, written);
    return key;
}

// False also for an account that came after the table was full: stableKey still gives it a key,
// but does not store it.
bool isKept(const std::optional<QString>& account, const Defaults& defaults) {
    if (!account) return false;
    const QString address = normalizedAccount(*account);
    std::lock_guard lock(keysLock());
    return textDictionary(defaults, accountKeysKey).contains(address);
}

std::optional<ScanRecords> scanned(const Message& message, const KeyFunction& key) {
    // An empty id counts as missing, since the id is what identifies the scanned record.
    if (!message.messageId || message.messageId->isEmpty()) return std::nullopt;
    const std::optional<QString> accountID = key(message.account);
    if (!accountID) return std::nullopt;
    ScanRecords records;
    records.listed = ListedMessage{0, date(message.date), message.subject, message.from};
    records.scanned.messageID = *message.messageId;
    MessageDetails& details = records.scanned.details;
    if (message.body) details.body = Text::characterPrefix(*message.body, MessageDetails::maxBodyCharacters);
    if (message.parents)
        details.parentMessageIDs = message.parents->mid(0, MessageDetails::maxParentMessageIDs);
    if (message.recipientDomains)
        for (const QString& domain : *message.recipientDomains)
            details.recipientDomains.append(domain.toLower());
    // A message that does not say who sent it counts as received, and so lands in "Inbox" below.
    details.isFromMe = message.fromMe.value_or(false);
    records.mailbox =
        ScanMailbox{*accountID, message.account.value_or(QString()),
                    details.isFromMe ? QStringLiteral("Sent") : QStringLiteral("Inbox"), details.isFromMe};
    return records;
}

AliasTable storedAliases(const Defaults& defaults) {
    return MailAccountAliases::stored(defaults);
}

// Reading and removing the days under one lock keeps two callers from both getting the same scan.
// Without consent the entry is left alone, so the scan is still there once reading is allowed.
std::optional<qint64> takeScan(Defaults& defaults) {
    std::lock_guard lock(scanLock());
    if (defaults.string(QStringLiteral("tobrenz.pref.tracker.readingConsent")) != QLatin1String("allowed"))
        return std::nullopt;
    const qint64 days = defaults.integer(pendingScanKey).value_or(0);
    if (days <= 0) return std::nullopt;
    defaults.removeObject(pendingScanKey);
    return days;
}

// A later call replaces the days of an earlier one: leaving 30 and then 7 gives a scan of 7.
void leaveScan(Defaults& defaults, qint64 days) {
    std::lock_guard lock(scanLock());
    defaults.set(pendingScanKey, QVariant::fromValue<qint64>(days));
}

}  // namespace vantel::GmailBridge
