/*
 * Wraps each value in a JSON object with a single key that names its form, and reads it back by
 * looking for that key. Lists and object specifiers hold the JSON of other descriptors, so they
 * nest to any depth. Accessors check the JSON type before converting, because the JSON library
 * throws on a mismatch; a descriptor built from foreign JSON thus reads as nothing where it does
 * not fit.
 */
#include "Mail/EventDescriptor.h"

#include "Support/Clock.h"

#include <cmath>
#include <limits>

namespace vantel {

namespace {

// The JSON library expects its strings in UTF-8, which toStdString() gives.
std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

EventDescriptor EventDescriptor::text(const QString& value) {
    return EventDescriptor(nlohmann::json{{"utxt", utf8(value)}});
}
EventDescriptor EventDescriptor::integer(long long value) {
    return EventDescriptor(nlohmann::json{{"long", value}});
}
EventDescriptor EventDescriptor::date(double seconds) {
    // The blank belongs to the key, which is four characters long; a lookup of "ldt" would find
    // nothing.
    return EventDescriptor(nlohmann::json{{"ldt ", seconds}});
}
EventDescriptor EventDescriptor::typeCode(const QString& code) {
    return EventDescriptor(nlohmann::json{{"type", utf8(code)}});
}
EventDescriptor EventDescriptor::enumeration(const QString& code) {
    return EventDescriptor(nlohmann::json{{"enum", utf8(code)}});
}

EventDescriptor EventDescriptor::list(const std::vector<EventDescriptor>& items) {
    // An explicit array, so that a list without items is sent as [] and not as null.
    nlohmann::json array = nlohmann::json::array();
    for (const EventDescriptor& item : items) array.push_back(item.json_);
    return EventDescriptor(nlohmann::json{{"list", std::move(array)}});
}

EventDescriptor EventDescriptor::objectSpecifier(const QString& want, const EventDescriptor& from,
                                                 const QString& form, const EventDescriptor& seld) {
    // The two codes are wrapped as descriptors of their own: a want of "abcd" is stored as
    // {"type": "abcd"}. from may be another specifier, which builds a chain of containers, or the
    // null descriptor.
    return EventDescriptor(nlohmann::json{{"obj ",
                                           {{"want", typeCode(want).json_},
                                            {"from", from.json_},
                                            {"form", enumeration(form).json_},
                                            {"seld", seld.json_}}}});
}

std::optional<QString> EventDescriptor::textAt(const char* key) const {
    if (!json_.is_object()) return std::nullopt;
    const auto found = json_.find(key);
    if (found == json_.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// Text is tried first, then an integer, so 42 reads as "42"; dates and codes give nothing here.
std::optional<QString> EventDescriptor::stringValue() const {
    if (auto text = textAt("utxt")) return text;
    if (auto number = integerValue()) return QString::number(*number);
    return std::nullopt;
}

std::optional<double> EventDescriptor::dateValue() const {
    if (!json_.is_object()) return std::nullopt;
    const auto found = json_.find("ldt ");
    // Whole numbers pass as well as fractions.
    if (found == json_.end() || !found->is_number()) return std::nullopt;
    const double seconds = found->get<double>();
    // A date the clock cannot hold is no date, so every later conversion is safe.
    if (!wallTimeOfSeconds(seconds)) return std::nullopt;
    return seconds;
}

std::optional<long long> EventDescriptor::integerValue() const {
    if (!json_.is_object()) return std::nullopt;
    const auto found = json_.find("long");
    if (found == json_.end() || !found->is_number_integer()) return std::nullopt;
    // is_number_integer() also accepts unsigned values, and one above the signed maximum would
    // come out negative.
    if (found->is_number_unsigned() &&
        found->get<unsigned long long>() > std::numeric_limits<long long>::max())
        return std::nullopt;
    return found->get<long long>();
}

// Out of range gives nothing instead of a truncated number: 3000000000 is readable through
// integerValue() but not here.
std::optional<qint32> EventDescriptor::int32Value() const {
    const auto value = integerValue();
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(*value);
}

std::optional<QString> EventDescriptor::typeCodeValue() const {
    return textAt("type");
}
std::optional<QString> EventDescriptor::enumerationValue() const {
    return textAt("enum");
}

qsizetype EventDescriptor::numberOfItems() const {
    if (!json_.is_object()) return 0;
    const auto found = json_.find("list");
    return found != json_.end() && found->is_array() ? static_cast<qsizetype>(found->size()) : 0;
}

EventDescriptor EventDescriptor::item(qsizetype index) const {
    // This check also proves that "list" is an array holding the index, so at() below cannot
    // throw. The null descriptor returned here looks the same as a null item; compare with
    // numberOfItems() to tell them apart.
    if (index < 0 || index >= numberOfItems()) return {};
    return EventDescriptor(json_.at("list").at(static_cast<size_t>(index)));
}

bool EventDescriptor::isObjectSpecifier() const {
    return json_.is_object() && json_.contains("obj ") && json_.at("obj ").is_object();
}

// The part comes back as a copied descriptor, to be read with the accessor of its form, such as
// typeCodeValue() for "want". A missing part and one that holds null both give the null
// descriptor.
EventDescriptor EventDescriptor::specifierPart(const char* key) const {
    if (!isObjectSpecifier()) return {};
    const nlohmann::json& specifier = json_.at("obj ");
    const auto found = specifier.find(key);
    return found == specifier.end() ? EventDescriptor() : EventDescriptor(*found);
}

}  // namespace vantel
