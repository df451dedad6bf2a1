// BridgeDefaults held in memory, for tests.
#pragma once

#include "Mail/Bridge/BridgeDefaults.h"

#include <QVariantMap>

#include <mutex>

namespace vantel {

// Keeps the values in a map behind one mutex, so its methods may be called from several threads.
// An unknown key reads as an invalid QVariant, and removing one does nothing.
class InMemoryBridgeDefaults final : public BridgeDefaults {
public:
    QVariant object(const QString& key) const override {
        std::lock_guard lock(mutex_);
        return values_.value(key);
    }
    void set(const QString& key, const QVariant& value) override {
        std::lock_guard lock(mutex_);
        values_.insert(key, value);
    }
    void removeObject(const QString& key) override {
        std::lock_guard lock(mutex_);
        values_.remove(key);
    }

private:
    mutable std::mutex mutex_;
    QVariantMap values_;
};

}  // namespace vantel
