/*
 * Setting values pass between a caller's QVariant, one canonical QVariant form and JSON.
 * normalizedDefaultsValue() comes first, since encodeDefaultsValue() accepts canonical types only;
 * decodeDefaultsValue() is the encoder's mirror and must know every type name it writes.
 * plainDefaultsValue() reads JSON without type names and takes the type from the JSON itself.
 * Dictionaries are handled by recursion, so one bad member fails the whole value. A bad QVariant
 * raises std::invalid_argument, bad JSON raises JsonError.
 */
#include "Platform/DefaultsValue.h"

#include "Support/StrictJson.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vantel {

namespace {

// An empty list passes, so it is stored as an empty QStringList.
bool isStringList(const QVariantList& list) {
    for (const QVariant& item : list)
        if (item.typeId() != QMetaType::QString) return false;
    return true;
}

QStringList toStringList(const QVariantList& list) {
    QStringList texts;
    texts.reserve(list.size());
    for (const QVariant& item : list) texts.append(item.toString());
    return texts;
}

}  // namespace

QVariant normalizedDefaultsValue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::QString:
        case QMetaType::QStringList:
        case QMetaType::QByteArray:
            return value;
        // Without this widening an int would be stored as Int, and Defaults::integer(), which asks
        // for LongLong, would find nothing.
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
            return QVariant::fromValue<qlonglong>(value.toLongLong());
        case QMetaType::ULongLong: {
            const qulonglong number = value.toULongLong();
            // The largest value allowed is 9223372036854775807; one more would turn negative in
            // the cast below.
            if (number > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
                throw std::invalid_argument("integer out of range for the defaults");
            return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(number));
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            // A float is widened as it stands, so 0.1f is kept as about 0.100000001, not as 0.1.
            const double number = value.toDouble();
            // JSON has no form for infinity or NaN, and NaN does not equal itself, so storing it
            // again would count as a change each time.
            if (!std::isfinite(number)) throw std::invalid_argument("the defaults hold only finite numbers");
            return QVariant(number);
        }
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid()) throw std::invalid_argument("invalid date for the defaults");
            // The instant is kept and the original zone is dropped: 10:00 at UTC+2 becomes 08:00
            // UTC.
            return QVariant(QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC));
        }
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            if (!isStringList(list)) throw std::invalid_argument("the defaults hold only arrays of texts");
            return QVariant(toStringList(list));
        }
        case QMetaType::QVariantMap: {
            // The work is done on a copy, so the caller's map stays as it was even when a member
            // throws.
            QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = normalizedDefaultsValue(it.value());
            return QVariant(map);
        }
        // An invalid QVariant ends here as well, so a store that takes it to mean removal must
        // check for it before calling.
        default:
            throw std::invalid_argument("value type not allowed in the defaults");
    }
}

bool sameDefaultsValue(const QVariant& a, const QVariant& b) {
    if (a.typeId() != b.typeId()) return false;
    // Maps are not left to QVariant's comparison, which may treat numbers of different types as
    // equal inside them. Recursion checks the type at every level: {"a": true} and {"a": 1} have
    // the same key, but Bool is not LongLong, so they differ.
    if (a.typeId() != QMetaType::QVariantMap) return a == b;
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    if (left.size() != right.size()) return false;
    // QVariantMap iterates in key order, so equal maps line up pair by pair. The size check above
    // is what keeps the second iterator from running past its end.
    for (auto it = left.cbegin(), other = right.cbegin(); it != left.cend(); ++it, ++other)
        if (it.key() != other.key() || !sameDefaultsValue(it.value(), other.value())) return false;
    return true;
}

nlohmann::json encodeDefaultsValue(const QVariant& value) {
    // Wraps content with its type name: true becomes {"type": "bool", "value": true}.
    auto entry = [](const char* type, nlohmann::json content) {
        return nlohmann::json{{"type", type}, {"value", std::move(content)}};
    };
    switch (value.typeId()) {
        case QMetaType::Bool:
            return entry("bool", value.toBool());
        case QMetaType::LongLong:
            return entry("integer", static_cast<std::int64_t>(value.toLongLong()));
        case QMetaType::Double:
            return entry("double", value.toDouble());
        case QMetaType::QString:
            return entry("string", jsonText(value.toString()));
        case QMetaType::QStringList: {
            // Starting from an explicit array makes an empty list [] instead of null, which
            // decoding would refuse; the dictionary below starts from an object for the same
            // reason.
            nlohmann::json texts = nlohmann::json::array();
            for (const QString& text : value.toStringList()) texts.push_back(jsonText(text));
            return entry("strings", std::move(texts));
        }
        case QMetaType::QByteArray:
            // Arbitrary bytes need not be valid UTF-8, which JSON text has to be, so they travel
            // as Base64.
            return entry("data", value.toByteArray().toBase64().toStdString());
        case QMetaType::QDateTime:
            return entry("date", static_cast<std::int64_t>(value.toDateTime().toMSecsSinceEpoch()));
        case QMetaType::QVariantMap: {
            nlohmann::json members = nlohmann::json::object();
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                members[jsonText(it.key())] = encodeDefaultsValue(it.value());
            return entry("dictionary", std::move(members));
        }
        default:
            throw std::invalid_argument("value type not allowed in the defaults");
    }
}

QVariant decodeDefaultsValue(const nlohmann::json& entry) {
    // This has to run before the members are read: on a const json, [] with a missing key is
    // undefined behaviour.
    requireObject(entry, {"type", "value"});
    const QString type = requireString(entry["type"]);
    const nlohmann::json& content = entry["value"];
    if (type == QLatin1String("bool")) return QVariant(requireBool(content));
    if (type == QLatin1String("integer")) return QVariant::fromValue<qlonglong>(requireInteger(content));
    if (type == QLatin1String("double")) {
        // Whole numbers are accepted too: the type name decides, so 3 under "double" comes back as
        // the double 3.0.
        if (!content.is_number()) throw JsonError("expected a number");
        return QVariant(content.get<double>());
    }
    if (type == QLatin1String("string")) return QVariant(requireString(content));
    if (type == QLatin1String("strings")) {
        if (!content.is_array()) throw JsonError("expected an array of texts");
        QStringList texts;
        for (const nlohmann::json& item : content) texts.append(requireString(item));
        return QVariant(texts);
    }
    if (type == QLatin1String("data")) {
        // Without the abort option Qt skips characters that are not Base64 and returns altered
        // bytes instead of an error.
        const auto decoded = QByteArray::fromBase64Encoding(requireString(content).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw JsonError("malformed Base64 data");
        return QVariant(*decoded);
    }
    if (type == QLatin1String("date"))
        return QVariant(QDateTime::fromMSecsSinceEpoch(requireInteger(content), Qt::UTC));
    // Each member is itself a full type and value entry, as the encoder wrote it.
    if (type == QLatin1String("dictionary")) {
        if (!content.is_object()) throw JsonError("expected a dictionary");
        QVariantMap map;
        for (auto it = content.begin(); it != content.end(); ++it)
            map.insert(QString::fromStdString(it.key()), decodeDefaultsValue(it.value()));
        return QVariant(map);
    }
    throw JsonError("unknown value type in the defaults");
}

QVariant plainDefaultsValue(const nlohmann::json& value) {
    if (value.is_boolean()) return QVariant(value.get<bool>());
    // The way a number is written decides its type: 5 becomes an integer and 5.0 a double, which
    // Defaults::integer() then reads as none while number() reads both.
    if (value.is_number_integer() || value.is_number_unsigned())
        return QVariant::fromValue<qlonglong>(requireInteger(value));
    if (value.is_number_float()) return QVariant(value.get<double>());
    if (value.is_string()) return QVariant(requireString(value));
    // An empty array gives an empty list of texts; a single item that is not a text fails the
    // whole array.
    if (value.is_array()) {
        QStringList texts;
        for (const nlohmann::json& item : value) texts.append(requireString(item));
        return QVariant(texts);
    }
    // An object is always a dictionary here, even one whose keys happen to be "type" and "value".
    if (value.is_object()) {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), plainDefaultsValue(it.value()));
        return QVariant(map);
    }
    // A JSON null ends here. Bytes and dates have no plain form, so this function never produces
    // them.
    throw JsonError("managed values are Booleans, numbers, texts, arrays of texts or objects");
}

}  // namespace vantel
