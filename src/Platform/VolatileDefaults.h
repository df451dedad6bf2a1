// A defaults store held in memory for this run only, for a store that must never touch
// the user's real settings. Values are copies: QVariant holds its own value, so later
// changes to the caller's object never reach the stored one.
#pragma once

#include "Platform/Defaults.h"

#include <mutex>

namespace vantel {

class VolatileDefaults : public Defaults {
    Q_OBJECT

public:
    explicit VolatileDefaults(QObject* parent = nullptr);

    // "tobrenz.ephemeral." and a new UUID, made at construction.
    const QString& suiteName() const { return suiteName_; }

    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    // Nothing is forced: no managed profile reaches a store of this run.
    bool objectIsForced(const QString& key) const override;
    QVariantMap dictionaryRepresentation() const override;

private:
    QString suiteName_;
    mutable std::mutex lock_;
    QVariantMap values_;
};

}  // namespace vantel
