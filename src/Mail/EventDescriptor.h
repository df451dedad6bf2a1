// One value of an automation event as it travels to the mail client: nothing, a text,
// an integer, a date, a four-letter type or enumeration code, a list, or an object
// specifier (want / from / form / seld). On this platform it is carried as JSON; the
// accessors give nothing for a value of another form, never throw.
//
// Wire forms: null, {"utxt": text}, {"long": integer}, {"ldt ": seconds since 1970},
// {"type": code}, {"enum": code}, {"list": [...]},
// {"obj ": {"want": {"type"}, "from": descriptor, "form": {"enum"}, "seld": descriptor}}.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vantel {

class EventDescriptor {
public:
    EventDescriptor() = default;  // the null descriptor
    explicit EventDescriptor(nlohmann::json json) : json_(std::move(json)) {}

    static EventDescriptor text(const QString& value);
    static EventDescriptor integer(long long value);
    static EventDescriptor date(double secondsSince1970);
    static EventDescriptor typeCode(const QString& code);
    static EventDescriptor enumeration(const QString& code);
    static EventDescriptor list(const std::vector<EventDescriptor>& items);
    static EventDescriptor objectSpecifier(const QString& want, const EventDescriptor& from,
                                           const QString& form, const EventDescriptor& seld);

    bool isNull() const { return json_.is_null(); }
    // Text; an integer reads as its decimal text, as the client's coercion gives it.
    std::optional<QString> stringValue() const;
    std::optional<double> dateValue() const;
    std::optional<qint32> int32Value() const;
    std::optional<long long> integerValue() const;
    std::optional<QString> typeCodeValue() const;
    std::optional<QString> enumerationValue() const;
    // The items of a list; any other descriptor has none.
    qsizetype numberOfItems() const;
    EventDescriptor item(qsizetype index) const;  // 0-based
    bool isObjectSpecifier() const;
    // A part ("want", "from", "form", "seld") of an object specifier.
    EventDescriptor specifierPart(const char* key) const;

    const nlohmann::json& json() const { return json_; }
    bool operator==(const EventDescriptor&) const = default;

private:
    std::optional<QString> textAt(const char* key) const;
    nlohmann::json json_;
};

}  // namespace vantel
