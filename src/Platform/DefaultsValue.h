// The values a defaults store holds, as QVariant of exactly these types: bool,
// qlonglong (integer), double (finite), QString, QStringList, QByteArray (data),
// QDateTime (UTC, millisecond precision) and QVariantMap (a dictionary of such values).
// Each keeps its type through the defaults file, so a reader asking for a Boolean
// never gets a string or a number.
#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

namespace vantel {

// The canonical form of a value: smaller integers widened to qlonglong, a list of
// texts made a QStringList, dates in UTC cut to milliseconds. Throws
// std::invalid_argument for anything else (a programming error).
QVariant normalizedDefaultsValue(const QVariant& value);

// Equal types and equal contents (a Boolean true never equals the integer 1).
bool sameDefaultsValue(const QVariant& a, const QVariant& b);

// The typed JSON form of the defaults file: {"type": ..., "value": ...}. Decoding
// throws JsonError on any form it does not define.
nlohmann::json encodeDefaultsValue(const QVariant& value);
QVariant decodeDefaultsValue(const nlohmann::json& entry);

// A plain JSON value as an administrator writes it (managed keys): Boolean, integer,
// number, text, array of texts or object of such values. Throws JsonError otherwise.
QVariant plainDefaultsValue(const nlohmann::json& value);

}  // namespace vantel
