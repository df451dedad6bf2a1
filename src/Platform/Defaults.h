// A user-defaults store: typed values under text keys (see DefaultsValue.h), some of
// which an organisation may force. Every implementation is safe to call from any
// thread; valueChanged(key) is emitted, outside any lock, only when the value a reader
// sees under the key really changed.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace vantel {

class Defaults : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The value under the key; an invalid QVariant when there is none.
    virtual QVariant object(const QString& key) const = 0;
    // Stores a value (normalised, see DefaultsValue.h); an invalid QVariant removes the key.
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void removeObject(const QString& key) = 0;
    // Whether an organisation's managed settings fix the key; such a value wins over
    // the user's own and cannot be changed here.
    virtual bool objectIsForced(const QString& key) const = 0;
    virtual QVariantMap dictionaryRepresentation() const = 0;

    // Typed readers: a value of another type reads as none.
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> storedBoolean(const QString& key) const;
    bool boolean(const QString& key) const { return storedBoolean(key).value_or(false); }
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;  // integer or double
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;

Q_SIGNALS:
    void valueChanged(const QString& key);
};

}  // namespace vantel
