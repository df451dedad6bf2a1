// The one place that defines the sealed forms of team sharing: team keys wrapped to a
// device (HPKE), texts sealed under a team key (AES-256-GCM, nonce + ciphertext + tag),
// key links between generations, recovery texts, invite records, codes and proofs,
// approvals and the batch key. Stateless; every function may run on any thread.
#pragma once

#include "Teams/DeviceKey.h"
#include "Teams/SecretBuffer.h"
#include "Teams/TeamsRecords.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace vantel {

using TeamKey = SecretBuffer;
// A team's keys by generation.
using TeamKeys = std::map<std::int64_t, TeamKey>;

// A copy of the keys that holds its own secret bytes.
inline TeamKeys cloneKeys(const TeamKeys& keys) {
    TeamKeys copy;
    for (const auto& [generation, key] : keys) copy.emplace(generation, key.clone());
    return copy;
}

// Carries no text of its own: the teams model words every such failure generically.
class TeamsCryptoError : public std::exception {
public:
    enum class Kind { badKey, cannotOpen };
    explicit TeamsCryptoError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override {
        return kind_ == Kind::badKey ? "unusable device public key" : "cannot open";
    }

private:
    Kind kind_;
};

class TeamsCrypto {
public:
    TeamsCrypto() = delete;

    // The labels every installation that shares teams must use alike.
    static const QByteArray& info();              // the wrap info, 19 characters
    static const QByteArray& inviteProofLabel();  // 16 characters
    static const QByteArray& batchLabel();        // 15 characters and a NUL

    static TeamKey newTeamKey();

    // Throws TeamsCryptoError::badKey for a public key text that is not base64 of a
    // usable 32-byte X25519 key. `ephemeral` is for reproducible tests only.
    static QString wrap(const TeamKey& key, const QString& publicKeyText,
                        const SecretBuffer* ephemeral = nullptr);
    // Throws TeamsCryptoError::cannotOpen.
    static TeamKey unwrap(const QString& wrapped, const DeviceKey& device);

    static QString seal(const QString& text, const TeamKey& key);
    // Nothing when the text does not open under the key or is not UTF-8.
    static std::optional<QString> open(const QString& sealed, const TeamKey& key);

    static QString sealKey(const TeamKey& earlier, const TeamKey& later);
    // Throws TeamsCryptoError::cannotOpen.
    static TeamKey openKey(const QString& link, const TeamKey& later);

    static QString recoveryText(const TeamKey& key);

    struct NewInvite {
        QString sealed;
        QString code;
    };
    static NewInvite newInvite(const QString& team, const QString& email, const TeamKey& key);
    static std::optional<QString> code(const QString& sealedRecord, const QString& team, const QString& email,
                                       const TeamKeys& keys);
    // The proof a device gives that its account knows the invite code.
    static std::optional<QString> proof(const QString& inviteCode, const QString& team, const QString& email,
                                        const QString& deviceId, const QString& publicKeyText);
    static bool wasInvited(const RemoteDevice& device, const QString& team, const TeamKeys& keys);

    static std::optional<QString> sealApproval(const QString& team, const RemoteDevice& device,
                                               const TeamKey& key);
    static bool isApproved(const RemoteDevice& device, const QString& team, const TeamKey& key);

    static QString batchKey(const QString& deviceId, std::int64_t upTo,
                            const std::vector<QString>& plaintexts, const TeamKey& key);

    static QByteArray proofMessage(const QString& team, const QString& email, const QString& deviceId,
                                   const QString& publicKeyText);
};

}  // namespace vantel
