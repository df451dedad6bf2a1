#include "Backup/BackupEnvelope.h"

#include "Backup/BackupCrypto.h"
#include "Backup/BackupError.h"

#include <openssl/crypto.h>

#include <cassert>
#include <cstring>

namespace vantel {

namespace {

constexpr qsizetype tagLength = 16;
constexpr std::uint16_t containerVersion = 1;
constexpr std::uint8_t kdfId = 1;
constexpr std::uint8_t cipherId = 1;
constexpr int smallestChunkLog2 = 12;
constexpr int largestChunkLog2 = 24;

std::uint32_t be32(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
void put16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xff));
}
void put32(QByteArray& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((value >> shift) & 0xff));
}

const unsigned char* bytesOf(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

struct Keys {
    SecureBytes content;
    SecureBytes keyCheck;
};

// PBKDF2 under the passphrase lock, then both HKDF keys; the master key is wiped on
// every path by its own buffer.
Keys deriveKeys(const SecretBytes& passphrase, const QByteArray& salt, std::uint32_t iterations,
                const QByteArray& prefix, const std::atomic<bool>* cancel) {
    SecureBytes master = passphrase.withBytes([&](const unsigned char* bytes, std::size_t length) {
        return BackupCrypto::pbkdf2HmacSha256(bytes, length, bytesOf(salt),
                                              static_cast<std::size_t>(salt.size()), iterations,
                                              BackupCrypto::keyLength, cancel);
    });
    const QByteArray hkdfSalt =
        BackupCrypto::sha256(bytesOf(prefix), static_cast<std::size_t>(prefix.size()));
    auto expand = [&](const QByteArray& label) {
        return BackupCrypto::hkdfSha256(master.data(), static_cast<std::size_t>(master.size()),
                                        bytesOf(hkdfSalt), 32, bytesOf(label),
                                        static_cast<std::size_t>(label.size()), BackupCrypto::keyLength);
    };
    Keys keys{expand(BackupEnvelope::contentLabel()), expand(BackupEnvelope::keyCheckLabel())};
    return keys;
}

void nonceOf(const QByteArray& prefix, std::uint64_t index, unsigned char* nonce) {
    std::memcpy(nonce, prefix.constData(), 4);
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<unsigned char>(index >> (56 - 8 * i));
}

}  // namespace

const QByteArray& BackupEnvelope::magic() {
    static const QByteArray value("TBRZSENC");
    return value;
}
const QByteArray& BackupEnvelope::contentLabel() {
    static const QByteArray value("vantel.backup.envelope.v1.content");
    return value;
}
const QByteArray& BackupEnvelope::keyCheckLabel() {
    static const QByteArray value("vantel.backup.envelope.v1.keycheck");
    return value;
}

QByteArray BackupEnvelope::systemRandomBytes(std::size_t count) {
    try {
        return BackupCrypto::randomBytes(count);
    } catch (const CryptoFailure&) {
        throw BackupError(BackupError::Case::encryptionFailed);
    }
}

QByteArray BackupEnvelope::seal(const QByteArray& payload, const SecretBytes& passphrase,
                                std::int64_t payloadSchemaVersion, Parameters parameters,
                                std::uint32_t minimumIterations, const RandomSource& randomBytes,
                                const std::atomic<bool>* cancel) {
    assert(minimumIterations <= maximumIterations);
    const auto failed = [] { return BackupError(BackupError::Case::encryptionFailed); };
    if (passphrase.length() == 0 || parameters.iterations < minimumIterations ||
        parameters.iterations > maximumIterations || parameters.chunkSizeLog2 < smallestChunkLog2 ||
        parameters.chunkSizeLog2 > largestChunkLog2 || payloadSchemaVersion < 1 ||
        payloadSchemaVersion > 65'535)
        throw failed();

    QByteArray salt, noncePrefix;
    try {
        salt = randomBytes(32);
        noncePrefix = randomBytes(4);
    } catch (...) {
        throw failed();
    }
    if (salt.size() != 32 || noncePrefix.size() != 4) throw failed();

    QByteArray header;
    header.reserve(headerLength);
    header.append(magic());
    put16(header, containerVersion);
    put16(header, static_cast<std::uint16_t>(headerLength));
    put16(header, 0);
    header.append(static_cast<char>(kdfId));
    put32(header, parameters.iterations);
    header.append(salt);
    header.append(static_cast<char>(cipherId));
    header.append(static_cast<char>(parameters.chunkSizeLog2));
    header.append(noncePrefix);
    put16(header, static_cast<std::uint16_t>(payloadSchemaVersion));

    try {
        const Keys keys = deriveKeys(passphrase, salt, parameters.iterations, header, cancel);
        const SecureBytes check =
            BackupCrypto::hmacSha256(keys.keyCheck.data(), BackupCrypto::keyLength, bytesOf(header),
                                     static_cast<std::size_t>(header.size()));
        header.append(reinterpret_cast<const char*>(check.data()), check.size());

        const qsizetype chunkSize = qsizetype(1) << parameters.chunkSizeLog2;
        const qsizetype length = payload.size();
        const qsizetype chunks = length == 0 ? 1 : (length + chunkSize - 1) / chunkSize;
        QByteArray out(headerLength + length + tagLength * chunks, Qt::Uninitialized);
        std::memcpy(out.data(), header.constData(), headerLength);

        QByteArray aad = header;
        aad.append('\0');
        BackupCrypto::Gcm gcm(keys.content.data(), BackupCrypto::Gcm::Direction::seal);
        auto* cursor = reinterpret_cast<unsigned char*>(out.data()) + headerLength;
        unsigned char nonce[BackupCrypto::nonceLength];
        for (qsizetype i = 0; i < chunks; ++i) {
            const qsizetype start = i * chunkSize;
            const qsizetype size = std::min(chunkSize, length - start);
            aad[headerLength] = i == chunks - 1 ? '\x01' : '\0';
            nonceOf(noncePrefix, static_cast<std::uint64_t>(i), nonce);
            gcm.seal(nonce, bytesOf(aad), static_cast<std::size_t>(aad.size()), bytesOf(payload) + start,
                     static_cast<std::size_t>(size), cursor, cursor + size);
            cursor += size + tagLength;
        }
        return out;
    } catch (const BackupCancelled&) {
        throw;
    } catch (...) {
        throw failed();
    }
}

BackupEnvelope::Header BackupEnvelope::parseHeader(const QByteArray& bytes, std::uint32_t minimumIterations) {
    assert(minimumIterations <= maximumIterations);
    const auto error = [](BackupError::Case c) { return BackupError(c); };
    const QByteArray head = bytes.left(headerLength);
    if (head.size() < 10 || !head.startsWith(magic())) throw error(BackupError::Case::notABackup);
    const std::uint16_t version = be16(head, 8);
    if (version == 0) throw error(BackupError::Case::notABackup);
    if (version != containerVersion) throw error(BackupError::Case::unsupportedEncryption);
    if (head.size() < headerLength || be16(head, 10) != headerLength)
        throw error(BackupError::Case::notABackup);
    const std::int64_t schema = be16(head, 57);
    if (schema == 0) throw error(BackupError::Case::notABackup);
    if (schema > newestPayloadSchemaVersion) throw BackupError::unsupportedFutureVersion(schema);
    const auto byte = [&](qsizetype offset) { return static_cast<std::uint8_t>(head[offset]); };
    if (byte(12) != 0 || byte(13) != 0 || byte(14) != kdfId || byte(51) != cipherId)
        throw error(BackupError::Case::unsupportedEncryption);
    const std::uint32_t iterations = be32(head, 15);
    if (iterations < minimumIterations || iterations > maximumIterations)
        throw error(BackupError::Case::unsupportedEncryption);
    const std::uint8_t chunkLog2 = byte(52);
    if (chunkLog2 < smallestChunkLog2 || chunkLog2 > largestChunkLog2)
        throw error(BackupError::Case::unsupportedEncryption);
    return Header{head, iterations, head.mid(19, 32), chunkLog2, head.mid(53, 4), schema, head.mid(59, 32)};
}

BackupEnvelope::Sealed BackupEnvelope::inspect(const QByteArray& bytes, const BackupLimits& limits,
                                               std::uint32_t minimumIterations) {
    Header header = parseHeader(bytes, minimumIterations);
    const std::int64_t length = bytes.size();
    if (length < headerLength + tagLength) throw BackupError(BackupError::Case::notABackup);
    const std::int64_t stride = (std::int64_t(1) << header.chunkSizeLog2) + tagLength;
    const std::int64_t full = (length - headerLength - 1) / stride;
    const std::int64_t last = length - headerLength - full * stride;
    if (last < tagLength) throw BackupError(BackupError::Case::notABackup);
    const std::int64_t chunks = full + 1;
    const std::int64_t payload = length - headerLength - tagLength * chunks;
    if (payload > limits.maxFileBytes) throw BackupError(BackupError::Case::tooLarge);
    return Sealed{std::move(header), bytes, chunks, payload};
}

SecureBytes BackupEnvelope::open(const Sealed& sealed, const SecretBytes& passphrase,
                                 std::uint32_t minimumIterations, const std::atomic<bool>* cancel) {
    assert(minimumIterations <= maximumIterations);
    const Header& header = sealed.header;
    if (header.iterations < minimumIterations || header.iterations > maximumIterations)
        throw BackupError(BackupError::Case::unsupportedEncryption);
    if (passphrase.length() == 0) throw BackupError(BackupError::Case::wrongPassphrase);

    Keys keys;
    SecureBytes check;
    const QByteArray prefix = header.prefix();
    try {
        keys = deriveKeys(passphrase, header.salt, header.iterations, prefix, cancel);
        check = BackupCrypto::hmacSha256(keys.keyCheck.data(), BackupCrypto::keyLength, bytesOf(prefix),
                                         static_cast<std::size_t>(prefix.size()));
    } catch (const BackupCancelled&) {
        throw;
    } catch (...) {
        throw BackupError(BackupError::Case::wrongPassphrase);
    }
    if (header.keyCheck.size() != 32 || CRYPTO_memcmp(check.data(), header.keyCheck.constData(), 32) != 0)
        throw BackupError(BackupError::Case::wrongPassphrase);

    const QByteArray& container = sealed.container;
    const std::int64_t stride = (std::int64_t(1) << header.chunkSizeLog2) + tagLength;
    SecureBytes out(static_cast<qsizetype>(sealed.payloadLength));
    QByteArray aad = header.bytes;
    aad.append('\0');
    const auto damaged = [] { return BackupError(BackupError::Case::encryptedFileDamaged); };
    try {
        BackupCrypto::Gcm gcm(keys.content.data(), BackupCrypto::Gcm::Direction::open);
        unsigned char nonce[BackupCrypto::nonceLength];
        std::int64_t written = 0;
        for (std::int64_t i = 0; i < sealed.chunkCount; ++i) {
            const std::int64_t start = headerLength + i * stride;
            const bool isLast = i == sealed.chunkCount - 1;
            const std::int64_t end =
                isLast ? container.size() : std::min<std::int64_t>(start + stride, container.size());
            const std::int64_t stored = end - start;
            if (stored < tagLength) throw damaged();
            const std::int64_t size = stored - tagLength;
            if (written + size > out.size()) throw damaged();
            aad[headerLength] = isLast ? '\x01' : '\0';
            nonceOf(header.noncePrefix, static_cast<std::uint64_t>(i), nonce);
            if (!gcm.open(nonce, bytesOf(aad), static_cast<std::size_t>(aad.size()),
                          bytesOf(container) + start, static_cast<std::size_t>(size),
                          bytesOf(container) + start + size, out.data() + written))
                throw damaged();
            written += size;
        }
        if (written != out.size()) throw damaged();
    } catch (const BackupError&) {
        out.wipe();
        throw;
    } catch (...) {
        out.wipe();
        throw damaged();
    }
    return out;
}

}  // namespace vantel
