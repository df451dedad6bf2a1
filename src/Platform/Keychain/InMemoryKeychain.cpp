#include "Platform/Keychain/InMemoryKeychain.h"

#include "Platform/Keychain/KeychainError.h"

namespace vantel {

void InMemoryKeychain::throwIfFailing() const {
    if (failure_) throw KeychainError(*failure_, QStringLiteral("The keychain is unavailable."));
}

std::optional<QByteArray> InMemoryKeychain::read(const QString& account) const {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    auto found = items_.constFind(account);
    if (found == items_.cend()) return std::nullopt;
    return *found;
}

void InMemoryKeychain::write(const QByteArray& bytes, const QString& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    items_.insert(account, bytes);
}

void InMemoryKeychain::remove(const QString& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    items_.remove(account);
}

void InMemoryKeychain::failWith(std::optional<std::int32_t> status) {
    std::lock_guard lock(mutex_);
    failure_ = status;
}

qsizetype InMemoryKeychain::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace vantel
