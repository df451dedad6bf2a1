/*
 * Converts rules to and from JSON and refuses keys and action types it does not know.
 * Rule::fromJson checks the keys, reads the members and hands the nested parts to
 * RuleConditions::fromJson and RuleAction::fromJson; the toJson methods write the same shape back.
 * Conditions may be absent and are left out when unset, whereas an action carries exactly the
 * members of its type. Errors are thrown, so one bad action makes the whole rule fail.
 */
#include "Notes/Rules/RuleDocument.h"

#include "Support/StrictJson.h"

namespace vantel {

namespace {

using json = nlohmann::json;

// Only a missing key counts as unset. A key that is present goes through requireString, so an
// explicit null is not treated as absent.
std::optional<QString> optionalString(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    return requireString(*found);
}

// An unset value writes no key, which optionalString reads back as unset; an empty string that is
// set is still written.
void writeOptional(json& object, const char* key, const std::optional<QString>& value) {
    if (value) object[key] = jsonText(*value);
}

}  // namespace

// The text is fixed for each case and does not include the offending name.
const char* RuleCodingError::what() const noexcept {
    return case_ == Case::unknownField ? "rule document: unknown field" : "rule document: unknown action";
}

// Without this check an unknown member would be ignored on reading and lost at the next write.
void strictKeys(const json& object, const QStringList& keys, const QStringList& extra) {
    if (!object.is_object()) throw JsonError("expected a JSON object");
    // The object's members are held in byte order of their UTF-8 names, which is code-point order.
    for (const auto& [name, value] : object.items()) {
        const QString key = QString::fromStdString(name);
        // With several unknown keys, the first in that order is the one reported.
        if (!keys.contains(key) && !extra.contains(key)) throw RuleCodingError::unknownField(key);
    }
}

// These names must match those in toJson and fromJson. A condition written by toJson but missing
// here would make fromJson reject the document.
const QStringList& RuleConditions::keys() {
    static const QStringList list{"senderKey",       "senderDomain",      "senderDomainIncludesSubdomains",
                                  "subjectContains", "subjectStartsWith", "accountKey",
                                  "inChain",         "hasTag"};
    return list;
}

json RuleConditions::toJson() const {
    json object = json::object();
    writeOptional(object, "senderKey", senderKey);
    writeOptional(object, "senderDomain", senderDomain);
    // Written only when true; fromJson keeps the member's default when the key is absent, so that
    // default has to be false for a round trip.
    if (senderDomainIncludesSubdomains) object["senderDomainIncludesSubdomains"] = true;
    writeOptional(object, "subjectContains", subjectContains);
    writeOptional(object, "subjectStartsWith", subjectStartsWith);
    writeOptional(object, "accountKey", accountKey);
    writeOptional(object, "inChain", inChain);
    writeOptional(object, "hasTag", hasTag);
    return object;
}

RuleConditions RuleConditions::fromJson(const json& object) {
    // Comes first because it also makes sure this is an object before members are looked up. An
    // empty object passes and leaves the conditions unset.
    strictKeys(object, keys());
    RuleConditions conditions;
    conditions.senderKey = optionalString(object, "senderKey");
    conditions.senderDomain = optionalString(object, "senderDomain");
    if (const auto flag = object.find("senderDomainIncludesSubdomains"); flag != object.end())
        conditions.senderDomainIncludesSubdomains = requireBool(*flag);
    conditions.subjectContains = optionalString(object, "subjectContains");
    conditions.subjectStartsWith = optionalString(object, "subjectStartsWith");
    conditions.accountKey = optionalString(object, "accountKey");
    conditions.inChain = optionalString(object, "inChain");
    conditions.hasTag = optionalString(object, "hasTag");
    return conditions;
}

// Like the other factories, sets the type and only the members that belong to it; the rest keep
// their defaults.
RuleAction RuleAction::suggestChain(QString chainID) {
    RuleAction action;
    action.type = Type::suggestChain;
    action.chainID = std::move(chainID);
    return action;
}

RuleAction RuleAction::applyTag(QString tagID) {
    RuleAction action;
    action.type = Type::applyTag;
    action.tagID = std::move(tagID);
    return action;
}

RuleAction RuleAction::setStatus(RuleStatus status) {
    RuleAction action;
    action.type = Type::setStatus;
    action.status = status;
    return action;
}

RuleAction RuleAction::addToChain(QString chainID, bool optIn) {
    RuleAction action;
    action.type = Type::addToChain;
    action.chainID = std::move(chainID);
    action.optIn = optIn;
    return action;
}

// The union over all action types. fromJson checks against a narrower list for each type instead.
const QStringList& RuleAction::keys() {
    static const QStringList list{"type", "chainID", "tagID", "status", "optIn"};
    return list;
}

// Compares only what the type uses: two applyTag actions with the same tagID are equal even if
// their chainID differs.
bool RuleAction::operator==(const RuleAction& other) const {
    if (type != other.type) return false;
    switch (type) {
    case Type::suggestChain: return chainID == other.chainID;
    case Type::applyTag: return tagID == other.tagID;
    case Type::setStatus: return status == other.status;
    case Type::addToChain: return chainID == other.chainID && optIn == other.optIn;
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new type is not handled above.
    return false;
}

json RuleAction::toJson() const {
    json object = json::object();
    object["type"] = jsonText(rawValue(type));
    switch (type) {
    case Type::suggestChain: object["chainID"] = jsonText(chainID); break;
    case Type::applyTag: object["tagID"] = jsonText(tagID); break;
    case Type::setStatus: object["status"] = jsonText(rawValue(status)); break;
    case Type::addToChain:
        object["chainID"] = jsonText(chainID);
        // Written even when false, because fromJson requires it.
        object["optIn"] = optIn;
        break;
    }
    return object;
}

RuleAction RuleAction::fromJson(const json& object) {
    // The type is read before the keys are checked, since it decides which keys are allowed.
    const QString typeText = requireString(requireMember(object, "type"));
    const std::optional<Type> type = fromRawValue<Type>(typeText);
    if (!type) throw RuleCodingError::unknownAction(typeText);
    switch (*type) {
    case Type::suggestChain:
        strictKeys(object, {"type", "chainID"});
        return suggestChain(requireString(requireMember(object, "chainID")));
    case Type::applyTag:
        // An applyTag action that also carries optIn throws unknownField for "optIn", although
        // another type accepts that key.
        strictKeys(object, {"type", "tagID"});
        return applyTag(requireString(requireMember(object, "tagID")));
    case Type::setStatus: {
        strictKeys(object, {"type", "status"});
        const auto status = fromRawValue<RuleStatus>(requireString(requireMember(object, "status")));
        // An unknown status is a JsonError, whereas an unknown type is a RuleCodingError; callers
        // that tell the two apart depend on this.
        if (!status) throw JsonError("unknown rule status");
        return setStatus(*status);
    }
    case Type::addToChain:
        strictKeys(object, {"type", "chainID", "optIn"});
        return addToChain(requireString(requireMember(object, "chainID")),
                          requireBool(requireMember(object, "optIn")));
    }
    throw RuleCodingError::unknownAction(typeText);
}

const QStringList& Rule::keys() {
    static const QStringList list{"id", "name", "enabled", "conditions", "actions"};
    return list;
}

json Rule::toJson() const {
    json list = json::array();
    for (const RuleAction& action : actions) list.push_back(action.toJson());
    // nlohmann::json turns a braced list into an object when each entry is a pair that starts with
    // a string.
    return json{{"id", jsonText(id)},
                {"name", jsonText(name)},
                {"enabled", enabled},
                {"conditions", conditions.toJson()},
                {"actions", std::move(list)}};
}

Rule Rule::fromJson(const json& object) {
    // All five keys are also required below, unlike the keys inside the conditions.
    strictKeys(object, keys());
    Rule rule;
    rule.id = requireString(requireMember(object, "id"));
    rule.name = requireString(requireMember(object, "name"));
    rule.enabled = requireBool(requireMember(object, "enabled"));
    rule.conditions = RuleConditions::fromJson(requireMember(object, "conditions"));
    const json& actions = requireMember(object, "actions");
    if (!actions.is_array()) throw JsonError("expected an array");
    // Keeps the order of the array; an empty array is accepted and gives a rule without actions.
    for (const json& action : actions) rule.actions.append(RuleAction::fromJson(action));
    return rule;
}

}  // namespace vantel
