/*
 * Holds values in a map guarded by one mutex. Writes normalize the value, store it under the lock
 * and announce real changes after releasing it.
 */
#include "Platform/VolatileDefaults.h"

#include "Platform/DefaultsValue.h"
#include "Support/Uuid.h"

namespace vantel {

VolatileDefaults::VolatileDefaults(QObject* parent)
    : Defaults(parent), suiteName_(QStringLiteral("tobrenz.ephemeral.") + newUUIDString()) {}

QVariant VolatileDefaults::object(const QString& key) const {
    std::lock_guard guard(lock_);
    return values_.value(key);
}

void VolatileDefaults::set(const QString& key, const QVariant& value) {
    // An invalid variant means removal, so none is ever stored.
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const QVariant stored = normalizedDefaultsValue(value);
    bool changed = false;
    {
        // The inner block ends the lock before the signal: the mutex is not recursive, and a
        // directly connected slot that calls object() would otherwise deadlock.
        std::lock_guard guard(lock_);
        changed = !sameDefaultsValue(values_.value(key), stored);
        values_.insert(key, stored);
    }
    if (changed) Q_EMIT valueChanged(key);
}

void VolatileDefaults::removeObject(const QString& key) {
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        changed = values_.remove(key) > 0;
    }
    if (changed) Q_EMIT valueChanged(key);
}

bool VolatileDefaults::objectIsForced(const QString&) const {
    return false;
}

QVariantMap VolatileDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return values_;
}

}  // namespace vantel
