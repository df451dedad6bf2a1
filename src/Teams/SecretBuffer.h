// Bytes of a key held in memory only: move-only, wiped with OPENSSL_cleanse when released
// or overwritten, so no stray copy of a team or device key outlives its use.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace vantel {

class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::size_t size);
    SecretBuffer(const unsigned char* bytes, std::size_t size);
    static SecretBuffer fromBytes(const QByteArray& bytes);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    // A second buffer holding the same bytes, for the rare holder that needs its own.
    SecretBuffer clone() const;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    // A copy in a QByteArray, for bytes that must leave as text (recovery texts, key
    // links) or be stored (the device key). The caller owns clearing it.
    QByteArray exposedCopy() const;

    // Constant-time comparison.
    bool operator==(const SecretBuffer& other) const;

private:
    void wipe();
    std::vector<unsigned char> bytes_;
};

}  // namespace vantel
