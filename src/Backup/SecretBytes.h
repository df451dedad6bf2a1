// The bytes of a passphrase or recovery key, held only while keys are derived from them:
// one locked heap buffer holding the NFKC form in UTF-8, wiped when released. The bytes
// never go back into a QString.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

namespace vantel {

class SecretBytes {
public:
    explicit SecretBytes(const QString& text);
    // Bytes taken as they stand, for a key that is already in its one canonical form
    // (plain ASCII, so NFKC would not change it).
    SecretBytes(const unsigned char* bytes, std::size_t length);
    ~SecretBytes();
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Runs `use` with the bytes under the lock; the pointer is valid only during the call.
    template <typename Use>
    auto withBytes(Use&& use) const {
        std::lock_guard guard(lock_);
        return use(static_cast<const unsigned char*>(storage_), length_);
    }
    std::size_t length() const {
        std::lock_guard guard(lock_);
        return length_;
    }

    // Tests only: sees the whole buffer after the wipe, just before it is freed.
    static std::function<void(const unsigned char*, std::size_t)>& releaseObserver();

private:
    mutable std::mutex lock_;
    unsigned char* storage_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
    bool locked_ = false;
};

class BackupPassphrasePolicy {
public:
    static constexpr int minimumLength = 12;
    enum class Problem { tooShort, mismatch };
    static std::optional<Problem> problem(const QString& passphrase, const QString& confirmation);
    static QString message(Problem problem);
};

}  // namespace vantel
