#include "Backup/SecureBytes.h"

#include <openssl/crypto.h>

#include <utility>

namespace vantel {

SecureBytes::SecureBytes(qsizetype size) : bytes_(size, '\0') {}

SecureBytes::SecureBytes(QByteArray&& bytes) : bytes_(std::move(bytes)) {
    bytes = QByteArray();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_ = QByteArray();
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_ = QByteArray();
    }
    return *this;
}

void SecureBytes::truncate(qsizetype size) {
    if (size >= bytes_.size()) return;
    // QByteArray::truncate keeps the allocation; the tail is cleared first all the same.
    OPENSSL_cleanse(const_cast<char*>(bytes_.constData()) + size,
                    static_cast<std::size_t>(bytes_.size() - size));
    bytes_.truncate(size);
}

void SecureBytes::wipe() {
    // constData: never detach, which would copy the secret and clear only the copy.
    if (bytes_.capacity() > 0 && bytes_.constData())
        OPENSSL_cleanse(const_cast<char*>(bytes_.constData()), static_cast<std::size_t>(bytes_.capacity()));
    bytes_ = QByteArray();
}

}  // namespace vantel
