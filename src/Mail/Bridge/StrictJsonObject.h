// Reads the optional members of one posted JSON object strictly: a member that is
// absent or null is absent, a member of another JSON type (a fraction or an
// out-of-range number where an integer belongs included) spoils the whole record.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace vantel {

class StrictJsonObject {
public:
    // None unless the bytes are exactly one JSON object, with nothing but white space
    // around it.
    static std::optional<StrictJsonObject> parse(const QByteArray& bytes);

    void read(const char* key, std::optional<QString>& out);
    void read(const char* key, std::optional<qint64>& out);
    void read(const char* key, std::optional<double>& out);
    void read(const char* key, std::optional<bool>& out);
    void read(const char* key, std::optional<QStringList>& out);

    // False once any member had the wrong type.
    bool valid() const { return valid_; }

private:
    explicit StrictJsonObject(nlohmann::json object) : object_(std::move(object)) {}
    const nlohmann::json* member(const char* key) const;
    // A member of one JSON type: absent stays absent, another type spoils the record.
    template <typename T, typename Get>
    void take(const char* key, std::optional<T>& out, bool (nlohmann::json::*accepts)() const noexcept,
              Get get) {
        const nlohmann::json* value = member(key);
        if (!value) return;
        if (!(value->*accepts)()) {
            valid_ = false;
            return;
        }
        out = get(*value);
    }
    nlohmann::json object_;
    bool valid_ = true;
};

}  // namespace vantel
