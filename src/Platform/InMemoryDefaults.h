// A defaults store held in memory, for tests, previews and a store that must never
// touch the user's real settings. Values are copies: QVariant holds its own value, so
// later changes to the caller's object never reach the stored one.
#pragma once

#include "Platform/Defaults.h"

#include <QSet>

#include <mutex>

namespace vantel {

class InMemoryDefaults final : public Defaults {
    Q_OBJECT

public:
    explicit InMemoryDefaults(QObject* parent = nullptr);

    // "tobrenz.ephemeral." and a new UUID, made at construction.
    const QString& suiteName() const { return suiteName_; }

    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    bool objectIsForced(const QString& key) const override;
    QVariantMap dictionaryRepresentation() const override;

    // Reports the key as forced by a managed profile (for tests of locked settings).
    void setForced(const QString& key, bool forced);

private:
    QString suiteName_;
    mutable std::mutex lock_;
    QVariantMap values_;
    QSet<QString> forced_;
};

}  // namespace vantel
