/*
 * Parses the bytes once and then hands out members by key. Each read() leaves its output untouched
 * when the member is absent, null or of the wrong type, and the last case also clears valid_,
 * which nothing sets again. Callers can therefore read all keys in a row and ask valid() once at
 * the end.
 */
#include "Mail/Bridge/StrictJsonObject.h"

#include <limits>

namespace vantel {

std::optional<StrictJsonObject> StrictJsonObject::parse(const QByteArray& bytes) {
    // The parser takes a NUL for the end of the text and would ignore what follows it.
    // No JSON text holds a raw NUL, inside a string or out.
    if (bytes.contains('\0')) return std::nullopt;
    // The last argument turns exceptions off: malformed text comes back as a discarded value.
    nlohmann::json value = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return StrictJsonObject(std::move(value));
}

const nlohmann::json* StrictJsonObject::member(const char* key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
}

void StrictJsonObject::read(const char* key, std::optional<QString>& out) {
    take(key, out, &nlohmann::json::is_string,
         [](const nlohmann::json& v) { return QString::fromStdString(v.get<std::string>()); });
}

void StrictJsonObject::read(const char* key, std::optional<qint64>& out) {
    const nlohmann::json* value = member(key);
    if (!value) return;
    // Tested first because is_number_integer() is true for unsigned values too. The parser stores
    // integers without a minus sign as unsigned, and 9223372036854775808 would turn negative in
    // the cast, so it is refused.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            valid_ = false;
            return;
        }
        out = static_cast<qint64>(number);
    } else if (value->is_number_integer()) {
        out = value->get<std::int64_t>();
    } else {
        // Reached by 1.0 as well: a number written with a fraction is a float to the parser, even
        // when whole.
        valid_ = false;
    }
}

void StrictJsonObject::read(const char* key, std::optional<double>& out) {
    // is_number() takes integers too, so 5 reads as 5.0.
    take(key, out, &nlohmann::json::is_number, [](const nlohmann::json& v) { return v.get<double>(); });
}

void StrictJsonObject::read(const char* key, std::optional<bool>& out) {
    take(key, out, &nlohmann::json::is_boolean, [](const nlohmann::json& v) { return v.get<bool>(); });
}

void StrictJsonObject::read(const char* key, std::optional<QStringList>& out) {
    const nlohmann::json* value = member(key);
    if (!value) return;
    if (!value->is_array()) {
        valid_ = false;
        return;
    }
    // Collected aside, so a list with one entry that is not a string leaves out unchanged.
    QStringList texts;
    for (const nlohmann::json& entry : *value) {
        if (!entry.is_string()) {
            valid_ = false;
            return;
        }
        texts.append(QString::fromStdString(entry.get<std::string>()));
    }
    out = std::move(texts);
}

}  // namespace vantel
