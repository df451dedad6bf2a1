/*
 * Seals and opens the texts that teams exchange. A team key travels either wrapped for one device
 * through HPKE or sealed under another team key as a link; other texts are sealed with AES-256-GCM
 * under a team key. Invites build on this: newInvite seals a secret and also returns it as a code,
 * proof turns the code into an HMAC over the device's details, and wasInvited opens the record and
 * checks that HMAC. Failure to open is an empty optional, or a TeamsCryptoError where a key is to
 * be returned.
 */
#include "Teams/TeamsCrypto.h"

#include "Support/Base32.h"
#include "Support/StrictJson.h"
#include "Teams/CryptoPrimitives.h"
#include "Teams/Hpke.h"

#include <QStringDecoder>

namespace vantel {

namespace {

using crypto::Aead;
using nlohmann::json;

constexpr int nonceSize = 12;
constexpr int keySize = 32;

std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString runs the lazy decoder, which has to happen before hasError is asked.
    // The stateless flag makes a sequence cut off at the end count as an error.
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<QByteArray> openBytes(const QString& sealed, const TeamKey& key) {
    const auto box = crypto::strictBase64(sealed);
    // The box is nonce, ciphertext and tag in a row. An empty text still takes 12 bytes of nonce
    // plus the tag, so anything shorter is refused before it is split.
    if (!box || box->size() < nonceSize + crypto::tagSize || key.size() != keySize) return std::nullopt;
    return crypto::aeadOpen(Aead::aes256Gcm, key, box->left(nonceSize), {}, box->mid(nonceSize));
}

std::optional<json> openJson(const std::optional<QString>& sealed, const TeamKey& key) {
    if (!sealed) return std::nullopt;
    const auto bytes = openBytes(*sealed, key);
    if (!bytes) return std::nullopt;
    try {
        json value = parseJson(*bytes);
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Gives nothing for a missing key or another type. An empty optional never equals a value, so the
// comparisons below fail on incomplete records.
std::optional<QString> stringAt(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

std::optional<std::int64_t> integerAt(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    try {
        return requireInteger(*found);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The secret of an invite record for this team and address, when the key opens it.
std::optional<QByteArray> inviteSecret(const std::optional<QString>& sealed, const QString& team,
                                       const QString& email, const TeamKey& key) {
    const auto record = openJson(sealed, key);
    if (!record) return std::nullopt;
    // The record must name this team and address, so one taken from another invite under the same
    // key is refused. newInvite stores the address in lower case, hence the same here.
    if (stringAt(*record, "team") != team || stringAt(*record, "email") != email.toLower())
        return std::nullopt;
    const auto secret = stringAt(*record, "secret");
    if (!secret) return std::nullopt;
    return crypto::strictBase64(*secret);
}

}  // namespace

const QByteArray& TeamsCrypto::info() {
    static const QByteArray label("vantel-team-wrap-v1");
    return label;
}

const QByteArray& TeamsCrypto::inviteProofLabel() {
    static const QByteArray label("vantel-invite-v1");
    return label;
}

const QByteArray& TeamsCrypto::batchLabel() {
    // The name is 15 characters and the zero byte makes 16. Without the explicit length the array
    // would end before that byte, and the label would run into the device id.
    static const QByteArray label("vantel-batch-v1\0", 16);
    return label;
}

TeamKey TeamsCrypto::newTeamKey() {
    return crypto::randomSecret(keySize);
}

QString TeamsCrypto::wrap(const TeamKey& key, const QString& publicKeyText, const SecretBuffer* ephemeral) {
    const auto publicKey = crypto::strictBase64(publicKeyText);
    if (!publicKey || !crypto::isX25519PublicKey(*publicKey))
        throw TeamsCryptoError(TeamsCryptoError::Kind::badKey);
    auto sender = hpke::setupSender(*publicKey, info(), ephemeral);
    if (!sender) throw TeamsCryptoError(TeamsCryptoError::Kind::badKey);
    QByteArray plain = key.exposedCopy();
    const QByteArray sealed = sender->context.seal({}, plain);
    // The plain copy is needed only for seal, so it is overwritten as soon as that is done.
    plain.fill('\0');
    // The encapsulated key goes first at a fixed length, and unwrap cuts at x25519KeySize to find
    // the two parts again.
    return crypto::base64(sender->encapsulatedKey + sealed);
}

TeamKey TeamsCrypto::unwrap(const QString& wrapped, const DeviceKey& device) {
    const auto bytes = crypto::strictBase64(wrapped);
    if (!bytes || bytes->size() <= crypto::x25519KeySize)
        throw TeamsCryptoError(TeamsCryptoError::Kind::cannotOpen);
    auto recipient = hpke::setupRecipient(bytes->left(crypto::x25519KeySize), device.privateKey(), info());
    if (!recipient) throw TeamsCryptoError(TeamsCryptoError::Kind::cannotOpen);
    auto plain = recipient->open({}, bytes->mid(crypto::x25519KeySize));
    // A text that opens but is not 32 bytes is no team key; it is overwritten and reported just
    // like one that does not open.
    if (!plain || plain->size() != keySize) {
        if (plain) plain->fill('\0');
        throw TeamsCryptoError(TeamsCryptoError::Kind::cannotOpen);
    }
    TeamKey key = SecretBuffer::fromBytes(*plain);
    plain->fill('\0');
    return key;
}

QString TeamsCrypto::seal(const QString& text, const TeamKey& key) {
    // A fresh nonce for each call, because repeating one under the same key breaks AES-GCM. The
    // same text sealed twice therefore gives different results.
    const QByteArray nonce = crypto::randomBytes(nonceSize);
    return crypto::base64(nonce + crypto::aeadSeal(Aead::aes256Gcm, key, nonce, {}, text.toUtf8()));
}

std::optional<QString> TeamsCrypto::open(const QString& sealed, const TeamKey& key) {
    const auto bytes = openBytes(sealed, key);
    if (!bytes) return std::nullopt;
    return utf8Text(*bytes);
}

// Whoever holds the later key can get the earlier one back through openKey. seal takes text, so
// the key goes in as Base64.
QString TeamsCrypto::sealKey(const TeamKey& earlier, const TeamKey& later) {
    QString text = crypto::base64(earlier.exposedCopy());
    QString sealed = seal(text, later);
    text.fill(QLatin1Char('\0'));
    return sealed;
}

TeamKey TeamsCrypto::openKey(const QString& link, const TeamKey& later) {
    auto text = open(link, later);
    if (!text) throw TeamsCryptoError(TeamsCryptoError::Kind::cannotOpen);
    auto bytes = crypto::strictBase64(*text);
    // Cleared before the size check, since a throw there would skip it.
    text->fill(QLatin1Char('\0'));
    if (!bytes || bytes->size() != keySize) throw TeamsCryptoError(TeamsCryptoError::Kind::cannotOpen);
    TeamKey key = SecretBuffer::fromBytes(*bytes);
    bytes->fill('\0');
    return key;
}

QString TeamsCrypto::recoveryText(const TeamKey& key) {
    QByteArray bytes = key.exposedCopy();
    QString text = base32::grouped(base32::encode(bytes));
    bytes.fill('\0');
    return text;
}

// The same secret goes out twice: sealed in the record for holders of the team key, and as the
// grouped code that proof later takes.
TeamsCrypto::NewInvite TeamsCrypto::newInvite(const QString& team, const QString& email, const TeamKey& key) {
    QByteArray secret = crypto::randomBytes(keySize);
    const json record{{"v", 2},
                      {"team", jsonText(team)},
                      {"email", jsonText(email.toLower())},
                      {"secret", jsonText(crypto::base64(secret))}};
    NewInvite invite{seal(QString::fromUtf8(compactJson(record)), key),
                     base32::grouped(base32::encode(secret))};
    secret.fill('\0');
    return invite;
}

std::optional<QString> TeamsCrypto::code(const QString& sealedRecord, const QString& team,
                                         const QString& email, const TeamKeys& keys) {
    // Nothing outside the seal says which key was used, so each is tried until one opens the
    // record and its team and address match.
    for (const auto& [generation, key] : keys) {
        (void)generation;
        if (auto secret = inviteSecret(sealedRecord, team, email, key)) {
            QString code = base32::grouped(base32::encode(*secret));
            secret->fill('\0');
            return code;
        }
    }
    return std::nullopt;
}

QByteArray TeamsCrypto::proofMessage(const QString& team, const QString& email, const QString& deviceId,
                                     const QString& publicKeyText) {
    const char nul = '\0';
    // Zero bytes keep the fields apart: team "ab" with address "c" cannot give the same message as
    // "a" with "bc". This holds as long as no field contains a zero character.
    return inviteProofLabel() + nul + team.toUtf8() + nul + email.toLower().toUtf8() + nul +
           deviceId.toUtf8() + nul + publicKeyText.toUtf8();
}

std::optional<QString> TeamsCrypto::proof(const QString& inviteCode, const QString& team,
                                          const QString& email, const QString& deviceId,
                                          const QString& publicKeyText) {
    const auto canonical = base32::canonical(inviteCode);
    if (!canonical) return std::nullopt;
    auto secret = base32::decodeKey(*canonical);
    if (!secret) return std::nullopt;
    const QString tag =
        crypto::base64(crypto::hmacSha256(*secret, proofMessage(team, email, deviceId, publicKeyText)));
    secret->fill('\0');
    return tag;
}

bool TeamsCrypto::wasInvited(const RemoteDevice& device, const QString& team, const TeamKeys& keys) {
    if (!device.invite || !device.email) return false;
    const QString email = device.email->toLower();
    for (const auto& [generation, key] : keys) {
        (void)generation;
        auto secret = inviteSecret(device.invite, team, email, key);
        if (!secret) continue;
        // A device without a proof, or with one that is not Base64, leaves tag empty and cannot be
        // valid, but the secret is still cleared below.
        const auto tag = device.proof ? crypto::strictBase64(*device.proof) : std::nullopt;
        const bool valid =
            tag && crypto::hmacSha256Matches(
                       *secret, proofMessage(team, email, device.deviceId, device.publicKey), *tag);
        secret->fill('\0');
        if (valid) return true;
    }
    return false;
}

// Ties the approval to one team, generation, device, public key and account. isApproved compares
// them all, so a device with a new public key needs a new approval.
std::optional<QString> TeamsCrypto::sealApproval(const QString& team, const RemoteDevice& device,
                                                 const TeamKey& key) {
    if (!device.accountId) return std::nullopt;
    const json approval{{"v", 1},
                        {"team", jsonText(team)},
                        {"generation", device.generation},
                        {"device", jsonText(device.deviceId)},
                        {"publicKey", jsonText(device.publicKey)},
                        {"account", jsonText(*device.accountId)}};
    return seal(QString::fromUtf8(compactJson(approval)), key);
}

bool TeamsCrypto::isApproved(const RemoteDevice& device, const QString& team, const TeamKey& key) {
    const auto approval = openJson(device.approval, key);
    if (!approval) return false;
    return integerAt(*approval, "v") == 1 && stringAt(*approval, "team") == team &&
           integerAt(*approval, "generation") == device.generation &&
           stringAt(*approval, "device") == device.deviceId &&
           stringAt(*approval, "publicKey") == device.publicKey &&
           stringAt(*approval, "account") == device.accountId.value_or(QString());
}

// The same device, upTo, texts and key give the same 64 hex digits each time, unlike the output of
// seal, whose nonce is random.
QString TeamsCrypto::batchKey(const QString& deviceId, std::int64_t upTo,
                              const std::vector<QString>& plaintexts, const TeamKey& key) {
    QByteArray message = batchLabel() + deviceId.toUtf8() + '\0' + QByteArray::number(upTo);
    for (const QString& plaintext : plaintexts) {
        const QByteArray bytes = plaintext.toUtf8();
        // The byte count before each text fixes where it ends: "ab", "c" adds 2:ab and 1:c, while
        // "a", "bc" adds 1:a and 2:bc. It counts UTF-8 bytes, not characters.
        message += '\0' + QByteArray::number(bytes.size()) + ':' + bytes;
    }
    return QString::fromLatin1(crypto::hmacSha256(key, message).toHex());
}

}  // namespace vantel
