// Strict reading of small JSON documents. A reader names exactly the keys it knows;
// absent keys, null, wrong types, fractions where an integer belongs, out-of-range
// integers and undefined keys are refused with JsonError. Writers give compact text
// with keys in sorted order.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

namespace vantel {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses UTF-8 JSON text; refuses malformed text and invalid UTF-8.
nlohmann::json parseJson(const QByteArray& bytes);

// The value must be an object holding exactly these keys.
const nlohmann::json& requireObject(const nlohmann::json& value, std::initializer_list<const char*> keys);

const nlohmann::json& requireMember(const nlohmann::json& object, const char* key);
QString requireString(const nlohmann::json& value);
bool requireBool(const nlohmann::json& value);
std::int64_t requireInteger(const nlohmann::json& value);

// Compact UTF-8 text, object keys sorted.
QByteArray compactJson(const nlohmann::json& value);

inline std::string jsonText(const QString& text) {
    return text.toStdString();
}

}  // namespace vantel
