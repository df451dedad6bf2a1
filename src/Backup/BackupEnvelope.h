// The encrypted backup container: a fixed 91-byte header, then the payload in
// independently authenticated AES-256-GCM chunks. The key comes from the passphrase
// through PBKDF2-HMAC-SHA256 and HKDF-SHA256; the header's key check tells a wrong
// passphrase from a damaged body before any chunk is opened. Integers are big-endian.
//
//  0 magic "TBRZSENC" | 8 version 1 | 10 header length 91 | 12 reserved 0 | 14 kdf 1
// 15 iterations | 19 salt (32) | 51 cipher 1 | 52 chunk size log2 | 53 nonce prefix (4)
// 57 payload schema version | 59 key check (HMAC of bytes 0-58)
//
// Chunk i: nonce = prefix || i (64-bit), additional data = the header || (last ? 1 : 0).
// Stateless; callable from any thread. The derivation stops at a set cancel flag.
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/SecretBytes.h"
#include "Backup/SecureBytes.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantel {

class BackupEnvelope {
public:
    static constexpr qsizetype headerLength = 91;
    static constexpr qsizetype prefixLength = 59;
    static constexpr std::uint32_t maximumIterations = 100'000'000;
    // What the writers use and what every reader of this system requires.
    static constexpr std::uint32_t standardMinimumIterations = 600'000;
    static constexpr std::uint32_t standardIterations = 5'000'000;
    static constexpr std::uint8_t standardChunkSizeLog2 = 20;
    static constexpr std::int64_t newestPayloadSchemaVersion = 14;
    static const QByteArray& magic();
    // The HKDF labels; fixed for ever, since every file's keys depend on them.
    static const QByteArray& contentLabel();
    static const QByteArray& keyCheckLabel();

    struct Parameters {
        std::uint32_t iterations = standardIterations;
        std::uint8_t chunkSizeLog2 = standardChunkSizeLog2;
        bool operator==(const Parameters&) const = default;
    };

    struct Header {
        QByteArray bytes;  // all 91 bytes
        std::uint32_t iterations = 0;
        QByteArray salt;
        std::uint8_t chunkSizeLog2 = 0;
        QByteArray noncePrefix;
        std::int64_t payloadSchemaVersion = 0;
        QByteArray keyCheck;
        QByteArray prefix() const { return bytes.left(prefixLength); }
        bool operator==(const Header&) const = default;
    };

    struct Sealed {
        Header header;
        QByteArray container;  // the whole file
        std::int64_t chunkCount = 0;
        std::int64_t payloadLength = 0;
        bool operator==(const Sealed&) const = default;
    };

    // n bytes, or a throw; a result of another length is refused.
    using RandomSource = std::function<QByteArray(std::size_t)>;

    using Output = std::function<void(const char* data, std::size_t size)>;

    // Seals a payload handed over piece by piece: the header goes to `output` once the key is
    // derived, then each chunk as soon as the next piece shows it is not the last, so neither
    // the payload nor the container is ever held whole. Throws as seal does.
    class Sealer {
    public:
        Sealer(const SecretBytes& passphrase, std::int64_t payloadSchemaVersion, Parameters parameters,
               std::uint32_t minimumIterations, Output output,
               const RandomSource& randomBytes = systemRandomBytes,
               const std::atomic<bool>* cancel = nullptr);
        ~Sealer();
        Sealer(const Sealer&) = delete;
        Sealer& operator=(const Sealer&) = delete;
        void write(const char* data, std::size_t size);
        // Seals the last chunk; nothing is written after.
        void finish();

    private:
        void sealChunk(bool last);
        struct State;
        std::unique_ptr<State> state_;
    };

    // Throws BackupError(encryptionFailed), or BackupCancelled from the derivation.
    static QByteArray seal(const QByteArray& payload, const SecretBytes& passphrase,
                           std::int64_t payloadSchemaVersion, Parameters parameters,
                           std::uint32_t minimumIterations,
                           const RandomSource& randomBytes = systemRandomBytes,
                           const std::atomic<bool>* cancel = nullptr);
    static Header parseHeader(const QByteArray& bytes, std::uint32_t minimumIterations);
    static Sealed inspect(const QByteArray& bytes, const BackupLimits& limits,
                          std::uint32_t minimumIterations);
    // The same checks from a file's first bytes (at least the header) and its length; the
    // container is left empty, for a file opened later with Opener.
    static Sealed inspect(const QByteArray& start, std::int64_t length, const BackupLimits& limits,
                          std::uint32_t minimumIterations);
    // The payload, `payloadLength` bytes, in a buffer that wipes itself. Throws
    // BackupError, or BackupCancelled from the derivation.
    static SecureBytes open(const Sealed& sealed, const SecretBytes& passphrase,
                            std::uint32_t minimumIterations, const std::atomic<bool>* cancel = nullptr);
    // The same checks as inspect and open over a container read piece by piece: `read` fills
    // up to `most` bytes and gives how many (0 at its end). Each chunk's payload goes to
    // `write` once it authenticates, from a buffer wiped after; memory stays at two chunks.
    using Read = std::function<std::size_t(char* into, std::size_t most)>;
    static void openStream(const Read& read, const SecretBytes& passphrase, const BackupLimits& limits,
                           std::uint32_t minimumIterations, const Output& write,
                           const std::atomic<bool>* cancel = nullptr);
    // openStream's checks with the payload taken a chunk at a time: the constructor reads the
    // header and derives the key (a wrong passphrase throws there), each `next` gives the
    // following chunk's payload once it authenticates, valid until the next call, and false
    // after the last. Throws as openStream does.
    class Opener {
    public:
        Opener(Read read, const SecretBytes& passphrase, const BackupLimits& limits,
               std::uint32_t minimumIterations, const std::atomic<bool>* cancel = nullptr);
        ~Opener();
        Opener(const Opener&) = delete;
        Opener& operator=(const Opener&) = delete;
        const Header& header() const;
        bool next(const char*& data, std::size_t& size);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };
    // Throws BackupError(encryptionFailed).
    static QByteArray systemRandomBytes(std::size_t count);
};

}  // namespace vantel
