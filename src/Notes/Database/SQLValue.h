// A value bound by position to a statement: text, 64-bit integer, bytes or NULL.
// Equality is by kind and payload.
#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vantel {

// Holds one of four kinds of value in a variant whose active index is the kind, so no separate tag
// can fall out of step. The constructors are implicit, which lets a list of plain C++ values
// become SQLValues.
class SQLValue {
public:
    enum class Kind { text, int64, blob, null };

    // Names monostate explicitly because a default variant would hold its first alternative, an
    // empty text.
    SQLValue() : value_(std::monostate{}) {}
    SQLValue(std::nullptr_t) : value_(std::monostate{}) {}
    SQLValue(const QString& text) : value_(text) {}
    SQLValue(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    SQLValue(QByteArray bytes) : value_(std::move(bytes)) {}
    // Widens to 64 bits: true becomes 1, and an unsigned value above the signed maximum wraps to a
    // negative one.
    template <std::integral I>
    SQLValue(I number) : value_(static_cast<std::int64_t>(number)) {}
    SQLValue(const std::optional<QString>& text) : SQLValue() {
        if (text) value_ = *text;
    }
    SQLValue(const std::optional<std::int64_t>& number) : SQLValue() {
        if (number) value_ = *number;
    }

    static SQLValue text(const QString& text) { return SQLValue(text); }
    static SQLValue int64(std::int64_t number) { return SQLValue(number); }
    static SQLValue blob(QByteArray bytes) { return SQLValue(std::move(bytes)); }
    static SQLValue null() { return SQLValue(); }

    // For example SQLValue(5) has index 1, which is Kind::int64.
    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const QString* asText() const { return std::get_if<QString>(&value_); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&value_); }
    const QByteArray* asBlob() const { return std::get_if<QByteArray>(&value_); }
    bool isNull() const { return kind() == Kind::null; }

    // Two NULLs are equal here, unlike in SQL, and the number 1 differs from the text "1".
    bool operator==(const SQLValue& other) const = default;

private:
    // Index order matches Kind.
    std::variant<QString, std::int64_t, QByteArray, std::monostate> value_;
};

using SQLValues = std::vector<SQLValue>;

}  // namespace vantel
