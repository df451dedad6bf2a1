/*
 * Each reader fetches the raw value through the virtual object() and compares its stored type
 * exactly, so nothing is converted: the text "true" does not read as a boolean.
 */
#include "Mail/Bridge/BridgeDefaults.h"

namespace vantel {

std::optional<QString> BridgeDefaults::string(const QString& key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

bool BridgeDefaults::boolean(const QString& key) const {
    const QVariant value = object(key);
    // A missing key, a value of another type and a stored false all read as false, so a caller
    // can't tell them apart here.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<qint64> BridgeDefaults::integer(const QString& key) const {
    const QVariant value = object(key);
    // Both widths are accepted and widened to qint64; a double or a numeric text reads as none.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<QVariantMap> BridgeDefaults::dictionary(const QString& key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value.toMap();
}

}  // namespace vantel
