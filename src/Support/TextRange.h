// A range of a text in UTF-16 code units, the unit of QString indexes.
#pragma once

#include <QtGlobal>

namespace vantel {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

}  // namespace vantel
