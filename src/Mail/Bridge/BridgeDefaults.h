// The user-defaults keys the bridge, Gmail intake and the Outlook connection read and
// write, as a small store of typed values (bool, qlonglong, QString, QVariantMap).
// Implementations are safe to call from any thread: the bridge reads them on its own.
#pragma once

#include <QVariant>

#include <optional>

namespace vantel {

class BridgeDefaults {
public:
    virtual ~BridgeDefaults() = default;
    // The value under the key; an invalid QVariant when there is none.
    virtual QVariant object(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void removeObject(const QString& key) = 0;

    // Typed readers: a value of another type reads as none.
    std::optional<QString> string(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
};

}  // namespace vantel
