// How one email is recognised: its Message-ID within an account, its Message-ID
// alone, or an account with the digest of its headers. Texts compare as canonical
// equivalents: two identities are equal when their NFC forms are, and hash alike.
// The texts themselves are kept as given, since they are stored as given.
#pragma once

#include "Notes/IdentityMethod.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vantel {

class MessageIdentity {
public:
    enum class Case { rfc, unscopedRFC, fingerprint };

    static MessageIdentity rfc(QString account, QString messageID);
    static MessageIdentity unscopedRFC(QString messageID);
    static MessageIdentity fingerprint(QString account, QString digest);

    // The identity of a stored email reference row: a NULL message_id gives a
    // fingerprint (NULL texts read as empty), else a NULL account_key an unscoped one.
    static MessageIdentity fromStorage(const std::optional<QString>& accountKey,
                                       const std::optional<QString>& messageID,
                                       const std::optional<QString>& fallbackFingerprint);

    Case which() const { return case_; }
    IdentityMethod method() const;
    // The account of rfc and fingerprint; nothing for unscopedRFC.
    std::optional<QString> account() const;
    // The Message-ID of rfc and unscopedRFC; nothing for fingerprint.
    std::optional<QString> messageID() const;
    // The digest of fingerprint; nothing otherwise.
    std::optional<QString> digest() const;

    // The storage columns: account_key, message_id and fallback_fingerprint.
    std::optional<QString> accountKeyColumn() const { return account(); }
    std::optional<QString> messageIDColumn() const { return messageID(); }
    std::optional<QString> fallbackFingerprintColumn() const { return digest(); }

    bool operator==(const MessageIdentity& other) const;
    std::size_t hash() const;

private:
    MessageIdentity(Case c, QString first, QString second);
    Case case_;
    QString first_;   // account (rfc, fingerprint) or Message-ID (unscopedRFC)
    QString second_;  // Message-ID (rfc) or digest (fingerprint)
};

inline std::size_t qHash(const MessageIdentity& identity, std::size_t seed = 0) {
    return identity.hash() ^ seed;
}

}  // namespace vantel

template <>
struct std::hash<vantel::MessageIdentity> {
    std::size_t operator()(const vantel::MessageIdentity& identity) const noexcept { return identity.hash(); }
};
