// Bytes that must not outlive their use: plaintext backups, derived keys, recovery keys.
// One owner only (move-only), and the storage is overwritten with OPENSSL_cleanse when
// the owner goes away or calls wipe(), whatever path left the scope. The storage is
// wiped in place, so an implicitly shared QByteArray copy taken by a reader (parse)
// sees zeros too instead of keeping the secret alive.
#pragma once

#include <QByteArray>

#include <cstddef>

namespace vantel {

class SecureBytes {
public:
    SecureBytes() = default;
    // A zero-filled buffer of `size` bytes, allocated once at its final size.
    explicit SecureBytes(qsizetype size);
    // Takes the bytes over; the caller's value is left empty.
    explicit SecureBytes(QByteArray&& bytes);
    ~SecureBytes() { wipe(); }
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.constData()); }
    qsizetype size() const { return bytes_.size(); }
    bool isEmpty() const { return bytes_.isEmpty(); }
    // A view for readers that take a QByteArray; valid until the next wipe.
    const QByteArray& view() const { return bytes_; }
    // Shortens the bytes in use without moving them.
    void truncate(qsizetype size);

    bool operator==(const SecureBytes& other) const { return bytes_ == other.bytes_; }

    // Overwrites the whole storage with zeros and empties the value.
    void wipe();

private:
    QByteArray bytes_;
};

}  // namespace vantel
