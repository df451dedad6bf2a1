/*
 * Holds secrets and their labels in two maps keyed by account, under one mutex. Reads, writes,
 * removals and label calls take the mutex and then call throwIfFailing, so a failure set through
 * failWith strikes before a map is looked at or changed. A write fills both maps and a removal
 * clears both, so a label does not outlive its item.
 */
#include "Platform/Keychain/InMemoryKeychain.h"

namespace vantel {

// Takes no lock itself: the callers already hold mutex_, and a std::mutex must not be locked twice
// by one thread.
void InMemoryKeychain::throwIfFailing() const {
    if (failure_) throw KeychainError(*failure_, QStringLiteral("The keychain is unavailable."), failureKind_);
}

std::optional<QByteArray> InMemoryKeychain::read(const QString& account) const {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    auto found = items_.constFind(account);
    if (found == items_.cend()) return std::nullopt;
    return *found;
}

void InMemoryKeychain::write(const QByteArray& bytes, const QString& account) { write(bytes, account, account); }

void InMemoryKeychain::write(const QByteArray& bytes, const QString& account, const QString& label) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    // A copy of its own, as a real keyring keeps: the caller may wipe its buffer in place.
    items_.insert(account, QByteArray(bytes.constData(), bytes.size()));
    labels_.insert(account, label);
}

void InMemoryKeychain::remove(const QString& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    items_.remove(account);
    labels_.remove(account);
}

std::optional<QString> InMemoryKeychain::label(const QString& account) const {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    if (!items_.contains(account)) return std::nullopt;
    return labels_.value(account);
}

void InMemoryKeychain::setLabel(const QString& account, const QString& label) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    // Thrown before the lookup, so a missing account fails here too.
    if (failLabels_) throw KeychainError(-1, QStringLiteral("The label could not be changed."));
    if (items_.contains(account)) labels_.insert(account, label);
}

// An empty status ends the failures, since throwIfFailing only asks whether failure_ holds a
// value; a status of 0 still fails.
void InMemoryKeychain::failWith(std::optional<std::int32_t> status, KeychainError::Kind kind) {
    std::lock_guard lock(mutex_);
    failure_ = status;
    failureKind_ = kind;
}

void InMemoryKeychain::failLabelChanges(bool fail) {
    std::lock_guard lock(mutex_);
    failLabels_ = fail;
}

qsizetype InMemoryKeychain::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace vantel
