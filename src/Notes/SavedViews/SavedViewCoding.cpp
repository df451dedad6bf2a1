/*
 * Writes a saved-view definition as JSON text and reads it back strictly. decode settles size,
 * JSON shape and version first, then the member names, then types and values, so text with several
 * faults reports the one that comes first in that order. encode starts with the same validate call
 * that decode ends with, which holds both directions to the same limits. A JsonError from parsing,
 * reading integers or writing is turned into a SavedViewDefinitionError.
 */
#include "Notes/SavedViews/SavedViewCoding.h"

#include "Support/StrictJson.h"
#include "Support/Uuid.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace vantel::SavedViewCoding {

namespace {

using Error = SavedViewDefinitionError;
using json = nlohmann::json;

// A new member has to be added here as well as in encode and definitionFrom; otherwise checkKeys
// refuses text that encode has just written.
constexpr std::array<const char*, 7> wireKeys{"due", "statuses", "tagMatch", "tags", "text", "version",
                                              "withinDays"};

std::int64_t integerOrMalformed(const json& value) {
    try {
        return requireInteger(value);
    } catch (const JsonError&) {
        throw Error(Error::Case::malformed);
    }
}

// The result refers into object, which must outlive it. find is used because operator[] on a const
// object must not be given a missing key.
const json& member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw Error(Error::Case::malformed);
    return *found;
}

// The type is tested first because get_ref throws the JSON library's own exception on a mismatch,
// which callers do not expect.
QString stringMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) throw Error(Error::Case::malformed);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// One item that is not a string refuses the whole array; an empty array is fine and gives an empty
// list.
QStringList stringArrayMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_array()) throw Error(Error::Case::malformed);
    QStringList texts;
    for (const json& item : value) {
        if (!item.is_string()) throw Error(Error::Case::malformed);
        texts.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return texts;
}

// Keys in code-point order (the map's byte order over UTF-8); the first unknown one is reported.
void checkKeys(const json& object, bool allowWithinDays) {
    for (const auto& [key, value] : object.items()) {
        // "withinDays" belongs to format 2 only, so a format 1 text that holds it is refused as
        // having an unknown field.
        const bool known = std::any_of(wireKeys.begin(), wireKeys.end(), [&](const char* allowed) {
            return key == allowed && (allowWithinDays || key != "withinDays");
        });
        if (!known) throw Error::unknownField(QString::fromStdString(key));
    }
}

// All members are read and their types checked before any value is judged. With "tagMatch" set to
// an unknown word and "due" set to a number, the error is therefore malformed, not invalidValue.
SavedViewDefinition definitionFrom(const json& object, std::int64_t version) {
    std::optional<std::int64_t> withinDays;
    if (version == 2) withinDays = integerOrMalformed(member(object, "withinDays"));
    const QString text = stringMember(object, "text");
    const QStringList tags = stringArrayMember(object, "tags");
    const QString tagMatch = stringMember(object, "tagMatch");
    const QStringList statuses = stringArrayMember(object, "statuses");
    const QString due = stringMember(object, "due");

    SavedViewDefinition definition;
    definition.text = text;
    // Counted before parsing, so 21 tags give tooManyTags even if one of them is no id. Repeated
    // tags are left to validate.
    if (tags.size() > SavedViewDefinition::maximumTags) throw Error(Error::Case::tooManyTags);
    for (const QString& tag : tags) {
        const std::optional<QUuid> id = parseUUID(tag);
        if (!id) throw Error::invalidValue(QStringLiteral("tags"));
        definition.tagIDs.append(*id);
    }
    const auto match = fromRawValue<SavedViewDefinition::TagMatch>(tagMatch);
    if (!match) throw Error::invalidValue(QStringLiteral("tagMatch"));
    definition.tagMatch = *match;
    for (const QString& raw : statuses) {
        const auto status = fromRawValue<SavedViewDefinition::StatusFilter>(raw);
        // insert reports false for a status already in the set, so "open" listed twice is refused
        // instead of being quietly merged.
        if (!status || !definition.statuses.insert(*status).second)
            throw Error::invalidValue(QStringLiteral("statuses"));
    }
    const auto dueFilter = fromRawValue<SavedViewDefinition::DueFilter>(due);
    if (!dueFilter) throw Error::invalidValue(QStringLiteral("due"));
    definition.due = *dueFilter;
    if (withinDays) {
        // The range is checked on the 64-bit number, before narrowing: 4294967297 would turn into
        // 1 as an int, and validate could no longer notice.
        if (*withinDays < 1 || *withinDays > SavedViewDefinition::maximumWithinDays)
            throw Error::invalidValue(QStringLiteral("withinDays"));
        definition.withinDays = static_cast<int>(*withinDays);
    }
    return definition;
}

}  // namespace

// Validation comes first, so no text is produced for a definition that decode would refuse on its
// limits.
QString encode(const SavedViewDefinition& definition) {
    definition.validate();
    json wire = json::object();
    // The version must agree with the presence of "withinDays": decode requires the member in
    // format 2 and refuses it in format 1.
    wire["version"] = definition.withinDays ? 2 : 1;
    wire["text"] = jsonText(definition.text);
    json tags = json::array();
    for (const QUuid& id : definition.tagIDs) tags.push_back(jsonText(uuidString(id)));
    wire["tags"] = std::move(tags);
    wire["tagMatch"] = jsonText(rawValue(definition.tagMatch));
    json statuses = json::array();
    // Always in case order, whatever the set holds first.
    for (const auto status : allCases<SavedViewDefinition::StatusFilter>())
        if (definition.statuses.count(status) != 0) statuses.push_back(jsonText(rawValue(status)));
    wire["statuses"] = std::move(statuses);
    wire["due"] = jsonText(rawValue(definition.due));
    if (definition.withinDays) wire["withinDays"] = *definition.withinDays;

    QByteArray bytes;
    try {
        bytes = compactJson(wire);
    } catch (const JsonError&) {
        // The view's text is the only free-form string in the object, so a failure to write it is
        // reported as invalid text.
        throw Error(Error::Case::invalidText);
    }
    // Measured in UTF-8 bytes, as in decode, so a text returned from here is never too large to
    // read back.
    if (bytes.size() > maximumBytes) throw Error(Error::Case::tooLarge);
    return QString::fromUtf8(bytes);
}

SavedViewContent decode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Checked before parsing, so the parser is never given more than maximumBytes.
    if (bytes.size() > maximumBytes) throw Error(Error::Case::tooLarge);
    json object;
    try {
        object = parseJson(bytes);
    } catch (const JsonError&) {
        throw Error(Error::Case::malformed);
    }
    if (!object.is_object()) throw Error(Error::Case::malformed);
    const auto versionValue = object.find("version");
    if (versionValue == object.end()) throw Error(Error::Case::missingVersion);
    const std::int64_t version = integerOrMalformed(*versionValue);
    // Zero and negative versions were never a format, so they count as malformed and not as
    // unsupported.
    if (version < 1) throw Error(Error::Case::malformed);
    // A newer format stays listed without being read further.
    if (version >= 3) return SavedViewContent::unsupported(version);

    // Must come after the version test: a format 3 text may hold new members, and checking them
    // would raise unknownField where unsupported is wanted.
    checkKeys(object, version == 2);
    SavedViewDefinition definition = definitionFrom(object, version);
    // Catches what definitionFrom lets through: text that is too long, control characters and
    // repeated tags.
    definition.validate();
    return SavedViewContent::supported(std::move(definition));
}

}  // namespace vantel::SavedViewCoding
