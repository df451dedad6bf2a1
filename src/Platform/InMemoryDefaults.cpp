/*
 * One mutex guards the values and the forced keys, and every access to them takes it. Writers find
 * out under the lock whether anything changed but emit valueChanged after releasing it, because a
 * directly connected slot may read the store again and the mutex is not recursive.
 */
#include "Platform/InMemoryDefaults.h"

#include "Platform/DefaultsValue.h"
#include "Support/Uuid.h"

namespace vantel {

InMemoryDefaults::InMemoryDefaults(QObject* parent)
    : Defaults(parent), suiteName_(QStringLiteral("tobrenz.ephemeral.") + newUUIDString()) {}

QVariant InMemoryDefaults::object(const QString& key) const {
    std::lock_guard guard(lock_);
    return values_.value(key);
}

void InMemoryDefaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    // Done before locking: if the value is refused, the exception leaves the store untouched and
    // no signal goes out.
    const QVariant stored = normalizedDefaultsValue(value);
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        // A missing key yields an invalid QVariant, whose type matches no stored value, so a first
        // store always counts as a change.
        changed = !sameDefaultsValue(values_.value(key), stored);
        values_.insert(key, stored);
    }
    if (changed) Q_EMIT valueChanged(key);
}

void InMemoryDefaults::removeObject(const QString& key) {
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        changed = values_.remove(key) > 0;
    }
    if (changed) Q_EMIT valueChanged(key);
}

bool InMemoryDefaults::objectIsForced(const QString& key) const {
    std::lock_guard guard(lock_);
    return forced_.contains(key);
}

QVariantMap InMemoryDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return values_;
}

// Only what objectIsForced() answers changes; the value stays the same, so no signal is emitted.
void InMemoryDefaults::setForced(const QString& key, bool forced) {
    std::lock_guard guard(lock_);
    if (forced)
        forced_.insert(key);
    else
        forced_.remove(key);
}

}  // namespace vantel
