/*
 * Turns JSON text into checked values and back, with every parser or encoder error rethrown as
 * JsonError, so a caller has one type to catch. Bytes pass through parseJson first; the require
 * functions then test a value's type before they read it, so a get never meets the wrong type.
 */
#include "Support/StrictJson.h"

#include <limits>

namespace vantel {

nlohmann::json parseJson(const QByteArray& bytes) {
    try {
        return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception& error) {
        throw JsonError(std::string("malformed JSON: ") + error.what());
    }
}

const nlohmann::json& requireObject(const nlohmann::json& value, std::initializer_list<const char*> keys) {
    if (!value.is_object()) throw JsonError("expected a JSON object");
    for (const char* key : keys)
        if (!value.contains(key)) throw JsonError(std::string("missing key \"") + key + "\"");
    // Every listed key is present by now, so an equal count proves there is no other. The list
    // must not repeat a key: {"a":1} against "a", "a" compares 1 with 2 and throws.
    if (value.size() != keys.size()) throw JsonError("unexpected key in JSON object");
    return value;
}

const nlohmann::json& requireMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) throw JsonError("expected a JSON object");
    const auto found = object.find(key);
    if (found == object.end()) throw JsonError(std::string("missing key \"") + key + "\"");
    // The reference points into `object`, which must outlive it.
    return *found;
}

QString requireString(const nlohmann::json& value) {
    if (!value.is_string()) throw JsonError("expected a string");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool requireBool(const nlohmann::json& value) {
    if (!value.is_boolean()) throw JsonError("expected a Boolean");
    return value.get<bool>();
}

std::int64_t requireInteger(const nlohmann::json& value) {
    // This test must come first, because is_number_integer is also true for unsigned values. The
    // range check comes before the cast: 9223372036854775808 would otherwise turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonError("integer out of range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    throw JsonError("expected an integer");
}

QByteArray compactJson(const nlohmann::json& value) {
    try {
        // dump throws when a string holds invalid UTF-8.
        return QByteArray::fromStdString(value.dump());
    } catch (const nlohmann::json::exception& error) {
        throw JsonError(std::string("cannot encode JSON: ") + error.what());
    }
}

}  // namespace vantel
