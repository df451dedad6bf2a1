/*
 * Keeps the three kinds of email identity in two text slots whose meaning depends on the case, and
 * hands each text out under its proper name. Equality and hashing share one notion of sameness,
 * which lets identities serve as hash keys.
 */
#include "Notes/MessageIdentity.h"

#include "Support/Text.h"

#include <QHash>

namespace vantel {

MessageIdentity::MessageIdentity(Case c, QString first, QString second)
    : case_(c), first_(std::move(first)), second_(std::move(second)) {}

MessageIdentity MessageIdentity::rfc(QString account, QString messageID) {
    return MessageIdentity(Case::rfc, std::move(account), std::move(messageID));
}

MessageIdentity MessageIdentity::unscopedRFC(QString messageID) {
    // The unused second slot is null for this case, so comparing and hashing it has no effect.
    return MessageIdentity(Case::unscopedRFC, std::move(messageID), QString());
}

MessageIdentity MessageIdentity::fingerprint(QString account, QString digest) {
    return MessageIdentity(Case::fingerprint, std::move(account), std::move(digest));
}

MessageIdentity MessageIdentity::fromStorage(const std::optional<QString>& accountKey,
                                             const std::optional<QString>& messageID,
                                             const std::optional<QString>& fallbackFingerprint) {
    // The Message-ID decides first: a row that holds both it and a fingerprint ignores the
    // fingerprint.
    if (!messageID)
        return fingerprint(accountKey.value_or(QString()), fallbackFingerprint.value_or(QString()));
    if (!accountKey) return unscopedRFC(*messageID);
    return rfc(*accountKey, *messageID);
}

IdentityMethod MessageIdentity::method() const {
    return case_ == Case::fingerprint ? IdentityMethod::compositeFingerprint : IdentityMethod::rfcMessageID;
}

std::optional<QString> MessageIdentity::account() const {
    if (case_ == Case::unscopedRFC) return std::nullopt;
    return first_;
}

std::optional<QString> MessageIdentity::messageID() const {
    switch (case_) {
        case Case::rfc:
            return second_;
        case Case::unscopedRFC:
            return first_;
        case Case::fingerprint:
            break;
    }
    return std::nullopt;
}

std::optional<QString> MessageIdentity::digest() const {
    if (case_ != Case::fingerprint) return std::nullopt;
    return second_;
}

bool MessageIdentity::operator==(const MessageIdentity& other) const {
    // The case takes part, so an rfc identity and a fingerprint holding the same two texts stay
    // different.
    return case_ == other.case_ && Text::canonicallyEqual(first_, other.first_) &&
           Text::canonicallyEqual(second_, other.second_);
}

std::size_t MessageIdentity::hash() const {
    // Equal identities may differ in code points, such as "é" written as one or as two, so the raw
    // texts would give them different hashes.
    return qHashMulti(0, static_cast<int>(case_), Text::nfc(first_), Text::nfc(second_));
}

}  // namespace vantel
