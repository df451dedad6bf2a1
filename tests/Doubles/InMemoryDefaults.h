// A defaults store held in memory, for tests, that can report a key as forced by a
// managed profile.
#pragma once

#include "Platform/VolatileDefaults.h"

#include <QSet>

#include <mutex>

namespace vantel {

class InMemoryDefaults final : public VolatileDefaults {
    Q_OBJECT

public:
    explicit InMemoryDefaults(QObject* parent = nullptr) : VolatileDefaults(parent) {}

    bool objectIsForced(const QString& key) const override;

    // Reports the key as forced by a managed profile (for tests of locked settings).
    void setForced(const QString& key, bool forced);

private:
    mutable std::mutex lock_;
    QSet<QString> forced_;
};

}  // namespace vantel
