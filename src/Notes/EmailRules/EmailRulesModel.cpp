/*
 * Turns the rule list into JSON in the defaults and back, and decides which rules may act on an
 * email. Edits go through a changed copy to setRules(), which swaps it in and signals, and then to
 * persist(), so listeners hear of a change before it is stored. The acting side pairs
 * takeMatches() with finish(): both compute the same digest for a rule and a Message-ID, held
 * first in inFlight_ and, on success, in marks_.
 */
#include "Notes/EmailRules/EmailRulesModel.h"

#include "Platform/Defaults.h"
#include "Support/Sha256.h"
#include "Support/StrictJson.h"
#include "Support/Uuid.h"

namespace vantel {

namespace {

using json = nlohmann::json;

// Absent and null both read as not set.
std::optional<QString> optionalString(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return requireString(*found);
}

// The id, name, enabled, includeSubdomains and pin members must be there; the other four may be
// missing. The first problem throws, which makes decode() give up the whole list.
EmailRule ruleFrom(const json& object) {
    if (!object.is_object()) throw JsonError("expected a JSON object");
    EmailRule rule;
    const std::optional<QUuid> id = parseUUID(requireString(requireMember(object, "id")));
    if (!id) throw JsonError("invalid rule id");
    rule.id = *id;
    rule.name = requireString(requireMember(object, "name"));
    rule.enabled = requireBool(requireMember(object, "enabled"));
    rule.senderDomain = optionalString(object, "senderDomain");
    rule.includeSubdomains = requireBool(requireMember(object, "includeSubdomains"));
    rule.subjectContains = optionalString(object, "subjectContains");
    rule.tagName = optionalString(object, "tagName");
    if (const std::optional<QString> status = optionalString(object, "status")) {
        rule.status = trackerStatusFromRaw(*status);
        // An unknown status word is an error, not a rule without a status: reading it as unset
        // would lose the word at the next write.
        if (!rule.status) throw JsonError("invalid rule status");
    }
    rule.pin = requireBool(requireMember(object, "pin"));
    return rule;
}

}  // namespace

EmailRulesModel::EmailRulesModel(Defaults& defaults, std::optional<QString> marksPath, QObject* parent)
    : QObject(parent), defaults_(defaults), marks_(std::move(marksPath)) {
    if (const std::optional<QByteArray> data = defaults_.data(rulesKey)) {
        if (std::optional<QList<EmailRule>> rules = decode(*data))
            rules_ = std::move(*rules);
        else
            unreadable_ = *data;
    }
    // The old key goes only after the file has taken the marks. If add() fails, they serve from
    // memory for this run and the key stays, so the next start tries again.
    if (const std::optional<QStringList> earlier = defaults_.stringArray(appliedKey))
        if (marks_.add(*earlier)) defaults_.removeObject(appliedKey);
}

QByteArray EmailRulesModel::encode(const QList<EmailRule>& rules) {
    json list = json::array();
    for (const EmailRule& rule : rules) {
        json object{{"id", jsonText(uuidString(rule.id))},
                    {"name", jsonText(rule.name)},
                    {"enabled", rule.enabled},
                    {"includeSubdomains", rule.includeSubdomains},
                    {"pin", rule.pin}};
        // Left out when unset, so that reading the list back gives unset again.
        if (rule.senderDomain) object["senderDomain"] = jsonText(*rule.senderDomain);
        if (rule.subjectContains) object["subjectContains"] = jsonText(*rule.subjectContains);
        if (rule.tagName) object["tagName"] = jsonText(*rule.tagName);
        if (rule.status) object["status"] = jsonText(rawValue(*rule.status));
        list.push_back(std::move(object));
    }
    return compactJson(list);
}

std::optional<QList<EmailRule>> EmailRulesModel::decode(const QByteArray& data) {
    try {
        const json list = parseJson(data);
        if (!list.is_array()) return std::nullopt;
        QList<EmailRule> rules;
        // One bad element fails them all: of three rules with a broken second, none is returned
        // instead of two. A shortened list would pass for the full one, and the next persist()
        // would drop the lost rule for good.
        for (const json& element : list) rules.append(ruleFrom(element));
        return rules;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

void EmailRulesModel::setRules(QList<EmailRule> rules) {
    if (rules == rules_) return;
    rules_ = std::move(rules);
    Q_EMIT rulesChanged();
}

void EmailRulesModel::save(const EmailRule& rule) {
    // Changed in a copy, because setRules() compares with rules_: an edit made in place would look
    // like no change and send no signal.
    QList<EmailRule> rules = rules_;
    const auto found =
        std::find_if(rules.begin(), rules.end(), [&](const EmailRule& r) { return r.id == rule.id; });
    if (found != rules.end())
        *found = rule;
    else
        rules.append(rule);
    setRules(std::move(rules));
    persist();
}

void EmailRulesModel::remove(const QUuid& id) {
    QList<EmailRule> rules = rules_;
    rules.removeIf([&](const EmailRule& rule) { return rule.id == id; });
    setRules(std::move(rules));
    persist();
}

void EmailRulesModel::setEnabled(const QUuid& id, bool enabled) {
    QList<EmailRule> rules = rules_;
    const auto found =
        std::find_if(rules.begin(), rules.end(), [&](const EmailRule& r) { return r.id == id; });
    if (found == rules.end()) return;
    found->enabled = enabled;
    setRules(std::move(rules));
    persist();
}

void EmailRulesModel::persist() {
    // Rules that could not be read are kept aside rather than lost to the first write.
    if (unreadable_) {
        // Must come before the write to rulesKey below, which replaces the stored original. The
        // reset lets this happen once, so later writes leave the kept bytes alone.
        defaults_.set(unreadableKey, *unreadable_);
        unreadable_.reset();
    }
    defaults_.set(rulesKey, encode(rules_));
}

QList<EmailRule> EmailRulesModel::takeMatches(const QString& messageID,
                                              const std::optional<QString>& senderAddress,
                                              const std::optional<QString>& subject) {
    QList<EmailRule> taken;
    for (const EmailRule& rule : rules_) {
        if (!rule.matches(senderAddress, subject)) continue;
        const QString pair = mark(rule.id, messageID);
        // The set is asked first, which spares a file lookup for pairs being acted on. Two listed
        // rules with the same id share a pair, so only the first that matches is taken.
        if (inFlight_.contains(pair) || marks_.contains(pair)) continue;
        inFlight_.insert(pair);
        taken.append(rule);
    }
    return taken;
}

void EmailRulesModel::finish(const QUuid& ruleID, const QString& messageID, bool done) {
    const QString pair = mark(ruleID, messageID);
    // remove() is false for a pair that was not taken, so a stray or second call records nothing.
    if (!inFlight_.remove(pair) || !done) return;
    marks_.add({pair});
}

QString EmailRulesModel::mark(const QUuid& ruleID, const QString& messageID) {
    const QByteArray digest = Sha256::digest((uuidString(ruleID) + QLatin1Char('|') + messageID).toUtf8());
    // 12 bytes give 24 hex characters. Stored marks are compared as text, so a change to the
    // length, the separator or the id's spelling would make them miss and let rules act again.
    return QString::fromLatin1(digest.left(12).toHex());
}

void EmailRulesModel::forgetApplied() {
    marks_.clear();
    // Marks that a failed move left under the old key would otherwise come back at the next start.
    defaults_.removeObject(appliedKey);
}

}  // namespace vantel
