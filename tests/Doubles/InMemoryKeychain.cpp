/*
 * Checks for a configured failure before each keychain call and leaves the storing to
 * VolatileKeychain. A failure set by failWith() lasts until failWith() is called with no status.
 */
#include "Doubles/InMemoryKeychain.h"

namespace vantel {

void InMemoryKeychain::throwIfFailing() const {
    std::lock_guard lock(mutex_);
    if (failure_)
        throw KeychainError(*failure_, QStringLiteral("The keychain is unavailable."), failureKind_);
}

std::optional<QByteArray> InMemoryKeychain::read(const QString& account) const {
    throwIfFailing();
    return VolatileKeychain::read(account);
}

void InMemoryKeychain::write(const QByteArray& bytes, const QString& account) {
    // Without a label of its own, the entry is labelled with its account name.
    write(bytes, account, account);
}

void InMemoryKeychain::write(const QByteArray& bytes, const QString& account, const QString& label) {
    throwIfFailing();
    VolatileKeychain::write(bytes, account, label);
}

void InMemoryKeychain::remove(const QString& account) {
    throwIfFailing();
    VolatileKeychain::remove(account);
}

std::optional<QString> InMemoryKeychain::label(const QString& account) const {
    throwIfFailing();
    return VolatileKeychain::label(account);
}

void InMemoryKeychain::setLabel(const QString& account, const QString& label) {
    throwIfFailing();
    {
        // The lock needs its own block: it must be taken after throwIfFailing() has released the
        // same non-recursive mutex, and it ends before the base call.
        std::lock_guard lock(mutex_);
        if (failLabels_) throw KeychainError(-1, QStringLiteral("The label could not be changed."));
    }
    VolatileKeychain::setLabel(account, label);
}

void InMemoryKeychain::failWith(std::optional<std::int32_t> status, KeychainError::Kind kind) {
    // Status and kind change under one lock, so no call can throw a new status with an old kind.
    std::lock_guard lock(mutex_);
    failure_ = status;
    failureKind_ = kind;
}

void InMemoryKeychain::failLabelChanges(bool fail) {
    std::lock_guard lock(mutex_);
    failLabels_ = fail;
}

}  // namespace vantel
