/*
 * Checks how rules and their parts are read from JSON and written back. Refusals are tested as
 * tables: decodeOutcome turns a decoding attempt into one comparable value, so a row pairs a JSON
 * text with the error it has to give, or with none. The second test goes from values to JSON and
 * back and pins which members are left out.
 */
#include "Notes/Rules/RuleDocument.h"
#include "Support/StrictJson.h"

#include <gtest/gtest.h>

#include <variant>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

using json = nlohmann::json;

// Either the refusal, "json" for a platform decoding error, or nothing.
using Outcome = std::variant<std::monostate, RuleCodingError, std::string>;

// The decoded value is thrown away, as only the way decoding ended counts. An exception of another
// type isn't caught here and fails the test by itself.
template <typename T>
Outcome decodeOutcome(const char* text) {
    try {
        T::fromJson(json::parse(text));
    } catch (const RuleCodingError& error) {
        return error;
    } catch (const JsonError&) {
        return std::string("json");
    }
    return {};
}

}  // namespace

TEST(RuleDocument, RefusalsTable) {
    struct Row {
        const char* text;
        Outcome outcome;
    };
    const Outcome ok{}, platform{std::string("json")};
    const auto field = [](const char* key) { return Outcome(RuleCodingError::unknownField(key)); };
    // The second row has zz before b in its text, yet b is the one named: the refusal follows
    // sorted key order, not the order written.
    const Row rules[] = {
        {R"({"id":"r","name":"n","enabled":true,"conditions":{},"actions":[],"version":1})", field("version")},
        {R"({"id":"r","name":"n","enabled":true,"conditions":{},"actions":[],"zz":1,"b":2})", field("b")},
        // Unknown members are refused before missing ones are noticed.
        {R"({"id":"r","extra":1})", field("extra")},
        {R"({"id":"r","name":"n","enabled":true,"conditions":{}})", platform},
        {R"({"id":"r","name":"n","enabled":"yes","conditions":{},"actions":[]})", platform},
        {R"({"id":"r","name":"n","enabled":true,"conditions":{"senderkey":"x"},"actions":[]})", field("senderkey")},
        {R"({"id":"r","name":"n","enabled":true,"conditions":{},"actions":[]})", ok},
    };
    for (const Row& row : rules) EXPECT_EQ(decodeOutcome<Rule>(row.text), row.outcome) << row.text;

    // Which members are allowed depends on the type, so chainID is refused beside applyTag though
    // suggestChain takes it. The 50-character type name comes back cut to its first 40 characters.
    const Row actions[] = {
        {R"({"type":"applyTag","tagID":"t","chainID":"c"})", field("chainID")},
        {R"({"type":"suggestChain","chainID":"c","tagID":"t"})", field("tagID")},
        {R"({"type":"01234567890123456789012345678901234567890123456789"})",
         RuleCodingError::unknownAction(u"0123456789012345678901234567890123456789"_s)},
        {R"({"type":"addToChain","chainID":"c"})", platform},
        {R"({"type":"setStatus","status":"later"})", platform},
        {R"({"chainID":"c","zzz":1})", platform},  // no type: before any key check
        {R"({"type":"addToChain","chainID":"c","optIn":false})", ok},
        {R"({"type":"setStatus","status":"waiting"})", ok},
    };
    for (const Row& row : actions) EXPECT_EQ(decodeOutcome<RuleAction>(row.text), row.outcome) << row.text;
}

TEST(RuleDocument, RoundTripsAndOmittedMembers) {
    // Empty conditions and actions are still written, as {} and []; a rule without its actions
    // member is refused on reading.
    const json empty = json::parse(R"({"id":"r","name":"n","enabled":false,"conditions":{},"actions":[]})");
    EXPECT_EQ(Rule::fromJson(empty).toJson(), empty);

    // The subdomain flag reads as false when it is missing and is left out again when false; only
    // true is written.
    RuleConditions conditions = RuleConditions::fromJson(json::parse(R"({"senderDomain":"example.com"})"));
    EXPECT_FALSE(conditions.senderDomainIncludesSubdomains);
    EXPECT_EQ(conditions.toJson(), json::parse(R"({"senderDomain":"example.com"})"));
    conditions.senderDomainIncludesSubdomains = true;
    EXPECT_EQ(conditions.toJson(), json::parse(R"({"senderDomain":"example.com","senderDomainIncludesSubdomains":true})"));

    Rule rule;
    rule.id = u"R1"_s;
    rule.name = u"Recruiters"_s;
    rule.conditions.subjectContains = u"offer"_s;
    rule.conditions.hasTag = u""_s;  // texts are taken as they are, empty ones too
    rule.actions = {RuleAction::suggestChain(u"C"_s), RuleAction::applyTag(u"T"_s),
                    RuleAction::setStatus(RuleStatus::done), RuleAction::addToChain(u"C"_s, false)};
    const json written = rule.toJson();
    EXPECT_EQ(written["actions"][3], json::parse(R"({"type":"addToChain","chainID":"C","optIn":false})"));
    // Goes through compact text rather than the json value, so writing and parsing the text are
    // covered too.
    EXPECT_EQ(Rule::fromJson(json::parse(compactJson(written).toStdString())), rule);
}
