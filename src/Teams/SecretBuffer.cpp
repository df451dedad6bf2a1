/*
 * Keeps bytes in a vector that is overwritten before it is let go: the destructor and move
 * assignment both go through wipe, and a move leaves the source empty. Copying takes an explicit
 * call to clone or exposedCopy.
 */
#include "Teams/SecretBuffer.h"

#include <openssl/crypto.h>

#include <utility>

namespace vantel {

SecretBuffer::SecretBuffer(std::size_t size) : bytes_(size, 0) {}

SecretBuffer::SecretBuffer(const unsigned char* bytes, std::size_t size) : bytes_(bytes, bytes + size) {}

SecretBuffer SecretBuffer::fromBytes(const QByteArray& bytes) {
    return SecretBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()));
}

SecretBuffer::~SecretBuffer() {
    wipe();
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        // The old bytes are cleansed first, since the move would otherwise free their memory as it
        // is.
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SecretBuffer SecretBuffer::clone() const {
    return SecretBuffer(bytes_.data(), bytes_.size());
}

QByteArray SecretBuffer::exposedCopy() const {
    return QByteArray(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(bytes_.size()));
}

bool SecretBuffer::operator==(const SecretBuffer& other) const {
    return bytes_.size() == other.bytes_.size() &&
           CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()) == 0;
}

void SecretBuffer::wipe() {
    // clear only sets the size to zero and leaves the bytes in memory, so the cleansing has to
    // come before it.
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

}  // namespace vantel
