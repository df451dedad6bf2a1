/*
 * The typed readers each fetch the value once through the virtual object() and pass it on only if
 * its stored type fits, so they work alike over any store. A missing key gives an invalid
 * QVariant, which fits no reader, so missing and wrongly typed values both come back as nullopt.
 */
#include "Platform/Defaults.h"

namespace vantel {

namespace {

template <typename T>
std::optional<T> typed(const QVariant& value, QMetaType::Type type) {
    // The type is compared exactly because QVariant's own conversions are generous: value<bool>()
    // would also accept a number or a text.
    if (value.typeId() != type) return std::nullopt;
    return value.value<T>();
}

}  // namespace

std::optional<QString> Defaults::string(const QString& key) const {
    return typed<QString>(object(key), QMetaType::QString);
}

std::optional<bool> Defaults::storedBoolean(const QString& key) const {
    return typed<bool>(object(key), QMetaType::Bool);
}

std::optional<qint64> Defaults::integer(const QString& key) const {
    return typed<qlonglong>(object(key), QMetaType::LongLong);
}

std::optional<double> Defaults::number(const QString& key) const {
    const QVariant value = object(key);
    // A stored integer 3 reads as 3.0. Integers beyond 2^53 may lose their last digits in the
    // double.
    if (value.typeId() == QMetaType::LongLong) return static_cast<double>(value.toLongLong());
    return typed<double>(value, QMetaType::Double);
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    return typed<QByteArray>(object(key), QMetaType::QByteArray);
}

std::optional<QDateTime> Defaults::date(const QString& key) const {
    return typed<QDateTime>(object(key), QMetaType::QDateTime);
}

std::optional<QStringList> Defaults::stringArray(const QString& key) const {
    return typed<QStringList>(object(key), QMetaType::QStringList);
}

std::optional<QVariantMap> Defaults::dictionary(const QString& key) const {
    return typed<QVariantMap>(object(key), QMetaType::QVariantMap);
}

}  // namespace vantel
