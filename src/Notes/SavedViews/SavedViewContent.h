// What a stored definition text turned out to be.
#pragma once

#include "Notes/SavedViews/SavedViewDefinition.h"

#include <cstdint>

namespace vantel {

struct SavedViewContent {
    enum class Kind { supported, unsupported, unreadable };

    Kind kind = Kind::unreadable;
    SavedViewDefinition definition;  // supported
    std::int64_t version = 0;        // unsupported: the newer format's version

    static SavedViewContent supported(SavedViewDefinition definition) {
        return {Kind::supported, std::move(definition), 0};
    }
    static SavedViewContent unsupported(std::int64_t version) { return {Kind::unsupported, {}, version}; }
    static SavedViewContent unreadable() { return {}; }

    bool operator==(const SavedViewContent& other) const = default;
};

}  // namespace vantel
