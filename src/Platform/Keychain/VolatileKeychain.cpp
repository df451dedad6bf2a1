/*
 * Keeps secrets and their labels in two maps that live as long as the object, with one mutex
 * around each access. An item counts as present when items_ holds its account; labels_ is only
 * consulted after that check. Writing and removing change both maps under one lock, so other
 * threads don't see one without the other.
 */
#include "Platform/Keychain/VolatileKeychain.h"

namespace vantel {

std::optional<QByteArray> VolatileKeychain::read(const QString& account) const {
    std::lock_guard lock(mutex_);
    auto found = items_.constFind(account);
    if (found == items_.cend()) return std::nullopt;
    return *found;
}

void VolatileKeychain::write(const QByteArray& bytes, const QString& account) {
    // The account doubles as the label. No lock is taken here, because the other overload locks
    // mutex_, which is not recursive.
    write(bytes, account, account);
}

void VolatileKeychain::write(const QByteArray& bytes, const QString& account, const QString& label) {
    std::lock_guard lock(mutex_);
    // A copy of its own, as a real keyring keeps: the caller may wipe its buffer in place.
    items_.insert(account, QByteArray(bytes.constData(), bytes.size()));
    labels_.insert(account, label);
}

void VolatileKeychain::remove(const QString& account) {
    std::lock_guard lock(mutex_);
    items_.remove(account);
    labels_.remove(account);
}

std::optional<QString> VolatileKeychain::label(const QString& account) const {
    std::lock_guard lock(mutex_);
    if (!items_.contains(account)) return std::nullopt;
    return labels_.value(account);
}

void VolatileKeychain::setLabel(const QString& account, const QString& label) {
    std::lock_guard lock(mutex_);
    // Without this check a label would be left behind for an account that has no item.
    if (items_.contains(account)) labels_.insert(account, label);
}

qsizetype VolatileKeychain::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace vantel
