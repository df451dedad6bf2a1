/*
 * Wraps OpenSSL 3 for hashing, keyed hashing, key derivation, random bytes and AES-256-GCM, and
 * turns failed library calls into CryptoFailure. HMAC and PBKDF2 share a small owner of an OpenSSL
 * MAC context, which must be keyed before data goes in; PBKDF2 keys it once and rewinds it for
 * each round. The cipher class works in a similar way: its constructor fixes direction and key,
 * and each message then brings its own nonce, additional data and text. A tag that does not match
 * is reported by a return value, not by an exception.
 */
#include "Backup/BackupCrypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

namespace vantel {

namespace {

// Calls joined by && inside one require stop at the first that fails, so a later call never runs
// on a context left half set up.
void require(bool ok) {
    if (!ok) throw CryptoFailure();
}

// Owns the fetched HMAC algorithm and one context for it. The context takes data only after init()
// has given it a digest and a key.
struct MacContext {
    MacContext() {
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        require(mac != nullptr);
        context = EVP_MAC_CTX_new(mac);
        require(context != nullptr);
    }
    ~MacContext() {
        EVP_MAC_CTX_free(context);
        EVP_MAC_free(mac);
    }
    // Sets digest and key together. A later EVP_MAC_init with a null key and no parameters returns
    // to this state, which is what pbkdf2HmacSha256 relies on.
    void init(const unsigned char* key, std::size_t length) {
        // The parameter constructor wants a mutable char pointer, hence an array and not a
        // literal; the length 0 passed with it makes OpenSSL measure the string.
        char digest[] = "SHA256";
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
        // A zero-length key still needs a non-null pointer.
        static const unsigned char none = 0;
        require(EVP_MAC_init(context, length ? key : &none, length, params) == 1);
    }
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* context = nullptr;
};

}  // namespace

QByteArray BackupCrypto::sha256(const unsigned char* bytes, std::size_t length) {
    QByteArray digest(32, '\0');
    unsigned int size = 0;
    // The buffer holds exactly the 32 bytes of a SHA-256 digest, and the size OpenSSL reports must
    // agree.
    require(EVP_Digest(bytes, length, reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_sha256(),
                       nullptr) == 1 &&
            size == 32);
    return digest;
}

SecureBytes BackupCrypto::hmacSha256(const unsigned char* key, std::size_t keyLength,
                                     const unsigned char* bytes, std::size_t length) {
    MacContext mac;
    mac.init(key, keyLength);
    SecureBytes out(32);
    std::size_t written = 0;
    require(EVP_MAC_update(mac.context, bytes, length) == 1 &&
            EVP_MAC_final(mac.context, out.data(), &written, 32) == 1 && written == 32);
    return out;
}

SecureBytes BackupCrypto::hkdfSha256(const unsigned char* secret, std::size_t secretLength,
                                     const unsigned char* salt, std::size_t saltLength,
                                     const unsigned char* info, std::size_t infoLength,
                                     std::size_t outputLength) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    require(kdf != nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    // The KDF context holds its own reference to the algorithm, so this one can be dropped before
    // the null check.
    EVP_KDF_free(kdf);
    require(context != nullptr);
    char digest[] = "SHA256";
    int mode = EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND;
    static const unsigned char none = 0;
    // The list points at the caller's buffers and at the locals above without copying them, so
    // they must all live until EVP_KDF_derive returns.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(secret),
                                          secretLength),
        // An absent salt is a salt of zeros (RFC 5869 2.2), which OpenSSL uses for an empty one.
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          const_cast<unsigned char*>(saltLength ? salt : &none), saltLength),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                          const_cast<unsigned char*>(infoLength ? info : &none), infoLength),
        OSSL_PARAM_construct_end()};
    SecureBytes out(static_cast<qsizetype>(outputLength));
    // The result is kept aside so that the context is freed before a failure throws.
    const int ok = EVP_KDF_derive(context, out.data(), outputLength, params);
    EVP_KDF_CTX_free(context);
    require(ok == 1);
    return out;
}

// Builds the output in blocks of 32 bytes. A block starts as the HMAC of salt and block number;
// each further round takes the HMAC of the previous result and XORs it into the output. For 40
// bytes, block 1 fills bytes 0 to 31 and block 2 gives the last 8, each at the full cost of
// `iterations` rounds.
SecureBytes BackupCrypto::pbkdf2HmacSha256(const unsigned char* password, std::size_t passwordLength,
                                           const unsigned char* salt, std::size_t saltLength,
                                           std::uint32_t iterations, std::size_t outputLength,
                                           const std::atomic<bool>* cancel) {
    require(iterations >= 1 && outputLength > 0);
    MacContext mac;
    mac.init(password, passwordLength);
    SecureBytes out(static_cast<qsizetype>(outputLength));
    SecureBytes u(32);
    unsigned char* block = u.data();
    std::size_t done = 0;
    for (std::uint32_t index = 1; done < outputLength; ++index) {
        // The block number follows the salt as four big-endian bytes and counts from 1, so the
        // first block appends 00 00 00 01.
        const unsigned char counter[4] = {
            static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
            static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        std::size_t written = 0;
        // Init with no key goes back to the state keyed above.
        require(EVP_MAC_init(mac.context, nullptr, 0, nullptr) == 1 &&
                EVP_MAC_update(mac.context, salt, saltLength) == 1 &&
                EVP_MAC_update(mac.context, counter, 4) == 1 &&
                EVP_MAC_final(mac.context, block, &written, 32) == 1);
        const std::size_t take = std::min<std::size_t>(32, outputLength - done);
        unsigned char* t = out.data() + done;
        std::memcpy(t, block, take);
        // Starts at 1 because the HMAC over the salt was the first round; with one iteration the
        // loop is skipped.
        for (std::uint32_t round = 1; round < iterations; ++round) {
            // With 200,000 iterations the flag is read at rounds 65,536, 131,072 and 196,608 of
            // each block; with 65,536 or fewer it is not read at all.
            if (cancel && round % roundsBetweenCancelChecks == 0 && cancel->load(std::memory_order_relaxed))
                throw BackupCancelled();
            // `block` is both input and output: the update has consumed it before the final call
            // overwrites it.
            require(EVP_MAC_init(mac.context, nullptr, 0, nullptr) == 1 &&
                    EVP_MAC_update(mac.context, block, 32) == 1 &&
                    EVP_MAC_final(mac.context, block, &written, 32) == 1);
            // A short last block folds in just `take` bytes, while the chain above still runs on
            // all 32.
            for (std::size_t k = 0; k < take; ++k) t[k] ^= block[k];
        }
        done += take;
    }
    return out;
}

QByteArray BackupCrypto::randomBytes(std::size_t length) {
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    // RAND_bytes counts in int, so a longer request is refused before the cast could cut it short.
    if (length > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1)
        throw CryptoFailure();
    return bytes;
}

// The cipher is chosen first, then the nonce length, then the key; the nonce itself is left to
// each message.
BackupCrypto::Gcm::Gcm(const unsigned char* key, Direction direction) {
    context_ = EVP_CIPHER_CTX_new();
    require(context_ != nullptr);
    const bool sealing = direction == Direction::seal;
    const auto init = sealing ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    if (init(context_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceLength), nullptr) != 1 ||
        init(context_, nullptr, nullptr, key, nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        EVP_CIPHER_CTX_free(context_);
        throw CryptoFailure();
    }
}

BackupCrypto::Gcm::~Gcm() {
    EVP_CIPHER_CTX_free(context_);
}  // clears the key schedule

// The caller must bring a nonce not yet used under this key, since GCM loses its protection when
// one repeats. `out` needs room for `length` bytes and `tag` for 16.
void BackupCrypto::Gcm::seal(const unsigned char* nonce, const unsigned char* aad, std::size_t aadLength,
                             const unsigned char* plaintext, std::size_t length, unsigned char* out,
                             unsigned char* tag) {
    require(length <= static_cast<std::size_t>(INT_MAX) && aadLength <= static_cast<std::size_t>(INT_MAX));
    int written = 0;
    // Null cipher and key keep those already set; the new nonce alone starts the next message.
    require(EVP_EncryptInit_ex(context_, nullptr, nullptr, nullptr, nonce) == 1);
    // A null output marks these bytes as additional data, authenticated but not encrypted; they
    // must go in before the text.
    if (aadLength)
        require(EVP_EncryptUpdate(context_, nullptr, &written, aad, static_cast<int>(aadLength)) == 1);
    if (length) require(EVP_EncryptUpdate(context_, out, &written, plaintext, static_cast<int>(length)) == 1);
    // GCM adds no padding, so the final call writes no text; it completes the tag, which can be
    // read only afterwards.
    require(EVP_EncryptFinal_ex(context_, out + length, &written) == 1 &&
            EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength), tag) == 1);
}

// Decrypts into `out` before the tag has been checked, so the caller may use `out` only after
// true. False means the tag did not match; a failed set-up call throws instead.
bool BackupCrypto::Gcm::open(const unsigned char* nonce, const unsigned char* aad, std::size_t aadLength,
                             const unsigned char* ciphertext, std::size_t length, const unsigned char* tag,
                             unsigned char* out) {
    require(length <= static_cast<std::size_t>(INT_MAX) && aadLength <= static_cast<std::size_t>(INT_MAX));
    int written = 0;
    require(EVP_DecryptInit_ex(context_, nullptr, nullptr, nullptr, nonce) == 1);
    if (aadLength)
        require(EVP_DecryptUpdate(context_, nullptr, &written, aad, static_cast<int>(aadLength)) == 1);
    if (length)
        require(EVP_DecryptUpdate(context_, out, &written, ciphertext, static_cast<int>(length)) == 1);
    // The expected tag must be in place before the final call, which does the comparison.
    require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength),
                                const_cast<unsigned char*>(tag)) == 1);
    if (EVP_DecryptFinal_ex(context_, out + length, &written) == 1) return true;
    // OPENSSL_cleanse is used because a compiler may drop a plain memset of memory that is not
    // read again.
    if (length) OPENSSL_cleanse(out, length);
    return false;
}

}  // namespace vantel
