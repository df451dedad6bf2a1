// The primitives of encrypted backups over OpenSSL 3: SHA-256, HMAC-SHA256, HKDF-SHA256,
// PBKDF2-HMAC-SHA256 and AES-256-GCM with 96-bit nonces, and the system's secure random
// source. Every key and output that is secret comes back in a SecureBytes. Stateless;
// callable from any thread.
#pragma once

#include "Backup/SecureBytes.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace vantel {

// Thrown when a cancel flag stopped a key derivation; nothing was derived.
class BackupCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "backup cancelled"; }
};

// Any failure of the library itself (allocation, an unusable context).
class CryptoFailure : public std::exception {
public:
    const char* what() const noexcept override { return "cryptography failed"; }
};

class BackupCrypto {
public:
    static constexpr std::size_t keyLength = 32;
    static constexpr std::size_t tagLength = 16;
    static constexpr std::size_t nonceLength = 12;
    // How many rounds run between two looks at the cancel flag.
    static constexpr std::uint32_t roundsBetweenCancelChecks = 65'536;

    static QByteArray sha256(const unsigned char* bytes, std::size_t length);
    static SecureBytes hmacSha256(const unsigned char* key, std::size_t keyLength, const unsigned char* bytes,
                                  std::size_t length);
    // RFC 5869, extract then expand; `outputLength` at most 255 * 32.
    static SecureBytes hkdfSha256(const unsigned char* secret, std::size_t secretLength,
                                  const unsigned char* salt, std::size_t saltLength,
                                  const unsigned char* info, std::size_t infoLength,
                                  std::size_t outputLength);
    // RFC 8018 with HMAC-SHA256, `iterations` >= 1. One HMAC context keyed once with the
    // password and reset to that keyed state for every round, so a round costs the two
    // compressions of the message and nothing else. Throws BackupCancelled when `cancel`
    // is set at a check.
    static SecureBytes pbkdf2HmacSha256(const unsigned char* password, std::size_t passwordLength,
                                        const unsigned char* salt, std::size_t saltLength,
                                        std::uint32_t iterations, std::size_t outputLength,
                                        const std::atomic<bool>* cancel = nullptr);
    // `length` bytes from the operating system's generator; throws CryptoFailure.
    static QByteArray randomBytes(std::size_t length);

    // AES-256-GCM under one key for many messages: the key schedule is made once.
    class Gcm {
    public:
        enum class Direction { seal, open };
        Gcm(const unsigned char* key, Direction direction);
        ~Gcm();
        Gcm(const Gcm&) = delete;
        Gcm& operator=(const Gcm&) = delete;

        // Writes `length` bytes of ciphertext to `out` and the tag to `tag`.
        void seal(const unsigned char* nonce, const unsigned char* aad, std::size_t aadLength,
                  const unsigned char* plaintext, std::size_t length, unsigned char* out, unsigned char* tag);
        // Writes the plaintext to `out`; false when the tag does not authenticate (the
        // bytes written to `out` are then cleared).
        bool open(const unsigned char* nonce, const unsigned char* aad, std::size_t aadLength,
                  const unsigned char* ciphertext, std::size_t length, const unsigned char* tag,
                  unsigned char* out);

    private:
        EVP_CIPHER_CTX* context_ = nullptr;
    };
};

}  // namespace vantel
