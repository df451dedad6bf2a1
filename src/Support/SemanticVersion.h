// The three-number release version. A text is a version only in canonical form: three
// pieces of one to nine ASCII digits joined by ".", no leading zero but in "0", nothing
// around them; so description() gives back the parsed text exactly.
#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantel {

struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    static std::optional<SemanticVersion> parse(const QString& text);
    // The running build's version (the project version of the build), when it parses.
    static std::optional<SemanticVersion> current();

    QString description() const;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
    friend std::strong_ordering operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

std::size_t qHash(const SemanticVersion& version, std::size_t seed = 0);

}  // namespace vantel
