// A mail client property as an optional: only a reported value counts; an
// unavailable property and an empty one are both absent.
#pragma once

#include "Mail/Field.h"

#include <optional>

namespace vantel {

template <typename T>
std::optional<T> fieldValue(const Field<T>& field) {
    if (const T* value = field.get()) return *value;
    return std::nullopt;
}

}  // namespace vantel
