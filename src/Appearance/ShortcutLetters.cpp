/*
 * Turns the letters into JSON text and back, and repairs those that cannot be used. One table
 * pairs each JSON key with its member and all three methods loop over it, so writing, reading and
 * repair cover the same set. Decoding checks only the shape of the JSON, so a caller that needs
 * usable letters runs validated() on the result.
 */
#include "Appearance/ShortcutLetters.h"

#include "Support/StrictJson.h"

#include <array>

namespace vantel {

namespace {

using Member = QString ShortcutLetters::*;

struct Field {
    const char* key;
    Member member;
};

// A member left out of this table would not be written or read, and validated() would reset it to
// its default.
constexpr std::array<Field, 6> fields{{
    {"home", &ShortcutLetters::home},
    {"search", &ShortcutLetters::search},
    {"note", &ShortcutLetters::note},
    {"backup", &ShortcutLetters::backup},
    {"capture", &ShortcutLetters::capture},
    {"code", &ShortcutLetters::code},
}};

bool isSingleLetter(const QString& text) {
    return text.size() == 1 && text.front() >= QLatin1Char('A') && text.front() <= QLatin1Char('Z');
}

}  // namespace

ShortcutLetters ShortcutLetters::validated() const {
    const ShortcutLetters fresh;
    ShortcutLetters result;
    for (const Field& field : fields) {
        // "s" becomes "S" and is kept; "ß" upper-cases to "SS", fails the length test and gives
        // the default.
        const QString upper = (this->*field.member).toUpper();
        result.*field.member = isSingleLetter(upper) ? upper : fresh.*field.member;
    }
    return result;
}

QByteArray ShortcutLetters::encoded() const {
    nlohmann::json document = nlohmann::json::object();
    for (const Field& field : fields) document[field.key] = jsonText(this->*field.member);
    return compactJson(document);
}

std::optional<ShortcutLetters> ShortcutLetters::decode(const QByteArray& data) {
    try {
        const nlohmann::json document = parseJson(data);
        if (!document.is_object()) return std::nullopt;
        ShortcutLetters letters;
        for (const Field& field : fields) {
            const auto member = document.find(field.key);
            if (member == document.end() || member->is_null()) continue;  // keeps the default
            letters.*field.member = requireString(*member);
        }
        return letters;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace vantel
