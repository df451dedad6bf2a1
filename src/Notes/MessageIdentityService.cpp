/*
 * Decides which identity a selected message gets. resolve() cleans the account and Message-ID,
 * prepares a header fingerprint when account, sender, subject and sent date are present, and then
 * applies the policy: a valid Message-ID comes first, with the fingerprint as its fallback or its
 * replacement. The fingerprint hashes a versioned text of length-prefixed parts, so the exact
 * bytes of that text decide whether two messages match.
 */
#include "Notes/MessageIdentityService.h"

#include "Notes/FieldValue.h"
#include "Support/Sha256.h"
#include "Support/Text.h"

namespace vantel {

namespace {

QString trimmed(const QString& text) {
    return Text::trimmedWhitespaceAndNewlines(text);
}

// key "=" byte-length ":" value ";", or key "=-;" for an absent value.
QString part(const char* key, const std::optional<QString>& value) {
    // The length keeps parts apart even when a value holds a separator: "a;b" under "subject"
    // gives "subject=3:a;b;", which cannot be mistaken for two parts.
    QString out = QString::fromLatin1(key) + u'=';
    // An absent value must differ from an empty one, which would read "=0:;".
    if (!value) return out + QStringLiteral("-;");
    return out + QString::number(Text::utf8Length(*value)) + u':' + *value + u';';
}

// Whole seconds since 1970, the fraction cut toward zero.
std::optional<QString> epoch(const std::optional<Clock::WallTime>& instant) {
    if (!instant) return std::nullopt;
    return QString::number(
        std::chrono::duration_cast<std::chrono::seconds>(instant->time_since_epoch()).count());
}

}  // namespace

MessageIdentityService::MessageIDParse MessageIdentityService::parseMessageID(
    const std::optional<QString>& text) {
    if (!text) return MessageIDParse::absent();
    // Normalising first means the byte limit and the character checks apply to the form that is
    // returned.
    QString id = trimmed(Text::nfc(*text));
    // White space alone counts as absent, not malformed, and resolve() reports the two
    // differently.
    if (id.isEmpty()) return MessageIDParse::absent();
    // Only one pair is taken off: "< a@b >" becomes "a@b", while "<<a@b>>" keeps a bracket and
    // "<>" becomes empty, so both end as malformed.
    if (Text::startsWithCharacters(id, QStringLiteral("<")) && Text::endsWithCharacter(id, u'>') &&
        id.size() >= 2)
        id = trimmed(id.mid(1, id.size() - 2));
    const bool valid = !id.isEmpty() && Text::utf8Length(id) <= maxMessageIDBytes && !id.contains(u'<') &&
                       !id.contains(u'>') && !Text::containsAsciiControl(id) &&
                       !Text::hasUnpairedSurrogate(id);
    return valid ? MessageIDParse::valid(id) : MessageIDParse::malformed();
}

std::optional<QString> MessageIdentityService::normalizeAccount(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString account = trimmed(*text);
    // A rejected account looks the same as a missing one to the caller.
    if (account.isEmpty() || Text::utf8Length(account) > maxAccountBytes ||
        Text::containsAsciiControl(account) || Text::hasUnpairedSurrogate(account))
        return std::nullopt;
    return account;
}

std::optional<QString> MessageIdentityService::canonicalText(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    // Spacing, case and composition are evened out, so " Re:  Hello" and "re: hello" give the same
    // fingerprint part.
    const QString joined = Text::collapseWhitespace(Text::nfc(*text));
    if (joined.isEmpty()) return std::nullopt;
    return Text::lowercased(joined);
}

QString MessageIdentityService::fingerprintText(const QString& account, const std::optional<QString>& sender,
                                                const std::optional<QString>& subject,
                                                const std::optional<Clock::WallTime>& dateSent,
                                                const std::optional<Clock::WallTime>& dateReceived,
                                                const std::optional<long long>& recipientCount) {
    const std::optional<QString> recipients =
        recipientCount ? std::optional(QString::number(*recipientCount)) : std::nullopt;
    // Key names, their order and the version prefix are all hashed, so changing one alters the
    // digest of the same email. Account "work" and sender "Ann" begin
    // "tobrenz-fp-v1;account=4:work;sender=3:ann;".
    return QStringLiteral("tobrenz-fp-v1;") + part("account", account) +
           part("sender", canonicalText(sender)) + part("subject", canonicalText(subject)) +
           part("sent", epoch(dateSent)) + part("received", epoch(dateReceived)) + part("rcpt", recipients);
}

QString MessageIdentityService::fingerprintDigest(const QString& account,
                                                  const std::optional<QString>& sender,
                                                  const std::optional<QString>& subject,
                                                  const std::optional<Clock::WallTime>& dateSent,
                                                  const std::optional<Clock::WallTime>& dateReceived,
                                                  const std::optional<long long>& recipientCount) {
    return Sha256::hexDigest(
        fingerprintText(account, sender, subject, dateSent, dateReceived, recipientCount).toUtf8());
}

IdentityResolution MessageIdentityService::resolve(const SelectedMessage& message) const {
    const std::optional<QString> account = normalizeAccount(fieldValue(message.accountID));
    const MessageIDParse parse = parseMessageID(fieldValue(message.messageID));
    const std::optional<QString> sender = fieldValue(message.sender);
    const std::optional<QString> subject = fieldValue(message.subject);
    const std::optional<Clock::WallTime> dateSent = fieldValue(message.dateSent);

    // The received date and recipient count are not required; when absent they enter the text as
    // "-".
    QStringList missing;
    if (!account) missing << QStringLiteral("account");
    if (!canonicalText(sender)) missing << QStringLiteral("sender");
    if (!canonicalText(subject)) missing << QStringLiteral("subject");
    if (!dateSent) missing << QStringLiteral("dateSent");

    // Built only when nothing is missing, which also guarantees that the account dereferenced here
    // exists.
    std::optional<MessageIdentity> candidate;
    if (missing.isEmpty())
        candidate = MessageIdentity::fingerprint(
            *account, fingerprintDigest(*account, sender, subject, dateSent, fieldValue(message.dateReceived),
                                        fieldValue(message.recipientCount)));

    if (parse.which == MessageIDParse::Case::valid) {
        const std::optional<MessageIdentity> fallback =
            policy.allowFallbackFingerprint ? candidate : std::nullopt;
        // The fallback may still be empty here, since a valid Message-ID needs no sender, subject
        // or date.
        if (account)
            return IdentityResolution::resolved({MessageIdentity::rfc(*account, parse.messageID), fallback});
        // No fallback is possible without an account, because the fingerprint requires one.
        if (policy.allowUnscopedMessageID)
            return IdentityResolution::resolved(
                {MessageIdentity::unscopedRFC(parse.messageID), std::nullopt});
        return IdentityResolution::unresolvable(IdentityIssue::noAccountContext());
    }
    // With fallback allowed, an absent and a malformed Message-ID are treated alike, and a failure
    // names the missing fields instead.
    if (policy.allowFallbackFingerprint) {
        if (!candidate)
            return IdentityResolution::unresolvable(IdentityIssue::insufficientFallbackData(missing));
        return IdentityResolution::resolved({*candidate, std::nullopt});
    }
    return IdentityResolution::unresolvable(parse.which == MessageIDParse::Case::malformed
                                                ? IdentityIssue::malformedMessageID()
                                                : IdentityIssue::noMessageID());
}

}  // namespace vantel
