// A KeychainStoring held in memory, for tests. A test can make every further call fail
// with a given status.
#pragma once

#include "Platform/Keychain/KeychainError.h"
#include "Platform/Keychain/VolatileKeychain.h"

#include <cstdint>
#include <mutex>

namespace vantel {

class InMemoryKeychain final : public VolatileKeychain {
public:
    std::optional<QByteArray> read(const QString& account) const override;
    void write(const QByteArray& bytes, const QString& account) override;
    void write(const QByteArray& bytes, const QString& account, const QString& label) override;
    void remove(const QString& account) override;
    std::optional<QString> label(const QString& account) const override;
    void setLabel(const QString& account, const QString& label) override;

    // From now on every call throws KeychainError with this status and kind;
    // nothing stops the failures.
    void failWith(std::optional<std::int32_t> status,
                  KeychainError::Kind kind = KeychainError::Kind::unavailable);
    // Only label changes fail from now on.
    void failLabelChanges(bool fail);

private:
    void throwIfFailing() const;
    mutable std::mutex mutex_;
    std::optional<std::int32_t> failure_;
    KeychainError::Kind failureKind_ = KeychainError::Kind::unavailable;
    bool failLabels_ = false;
};

}  // namespace vantel
