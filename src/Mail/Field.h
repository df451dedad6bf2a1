// One property of the selected message as the mail client gave it: a usable value,
// a per-property failure with the client's error number, or nothing.
#pragma once

#include <variant>

namespace vantel {

template <typename T>
class Field {
public:
    struct Unavailable {
        int code;
        bool operator==(const Unavailable&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };

    static Field value(T v) { return Field(std::move(v)); }
    static Field unavailable(int code) { return Field(Unavailable{code}); }
    static Field empty() { return Field(Empty{}); }

    Field() : state_(Empty{}) {}

    bool hasValue() const { return std::holds_alternative<T>(state_); }
    bool isEmpty() const { return std::holds_alternative<Empty>(state_); }
    bool isUnavailable() const { return std::holds_alternative<Unavailable>(state_); }
    const T* get() const { return std::get_if<T>(&state_); }
    // The client's error number of an unavailable property.
    const int* code() const {
        const auto* u = std::get_if<Unavailable>(&state_);
        return u ? &u->code : nullptr;
    }

    bool operator==(const Field&) const = default;

private:
    explicit Field(T v) : state_(std::move(v)) {}
    explicit Field(Unavailable u) : state_(u) {}
    explicit Field(Empty e) : state_(e) {}
    std::variant<T, Unavailable, Empty> state_;
};

}  // namespace vantel
