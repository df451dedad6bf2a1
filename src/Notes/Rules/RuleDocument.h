// Rule documents: a block of conditions and a list of typed actions, with a strict JSON
// form that refuses any member it does not define. Nothing evaluates or stores them yet;
// the email rules that run are EmailRule.
#pragma once

#include "Support/RawValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>

namespace vantel {

enum class RuleStatus { open, waiting, done };

template <>
struct RawValues<RuleStatus> {
    static constexpr std::array<std::pair<RuleStatus, const char*>, 3> table{{
        {RuleStatus::open, "open"},
        {RuleStatus::waiting, "waiting"},
        {RuleStatus::done, "done"},
    }};
};

// A refused key or action type. Missing members, wrong JSON types and unknown status
// values are JsonError, like every other strict reader.
class RuleCodingError : public std::exception {
public:
    enum class Case { unknownField, unknownAction };

    RuleCodingError(Case c, QString payload) : case_(c), payload_(std::move(payload)) {}
    static RuleCodingError unknownField(const QString& key) { return {Case::unknownField, key}; }
    static RuleCodingError unknownAction(const QString& type) { return {Case::unknownAction, type.left(40)}; }

    Case which() const { return case_; }
    const QString& payload() const { return payload_; }
    const char* what() const noexcept override;
    bool operator==(const RuleCodingError& other) const {
        return case_ == other.case_ && payload_ == other.payload_;
    }

private:
    Case case_;
    QString payload_;
};

// Throws RuleCodingError::unknownField with the smallest member name (code-point order)
// that is neither in keys nor in extra.
void strictKeys(const nlohmann::json& object, const QStringList& keys, const QStringList& extra = {});

struct RuleConditions {
    std::optional<QString> senderKey;
    std::optional<QString> senderDomain;
    bool senderDomainIncludesSubdomains = false;
    std::optional<QString> subjectContains;
    std::optional<QString> subjectStartsWith;
    std::optional<QString> accountKey;
    std::optional<QString> inChain;
    std::optional<QString> hasTag;

    static const QStringList& keys();
    nlohmann::json toJson() const;
    static RuleConditions fromJson(const nlohmann::json& object);
    bool operator==(const RuleConditions& other) const = default;
};

struct RuleAction {
    enum class Type { suggestChain, applyTag, setStatus, addToChain };

    static RuleAction suggestChain(QString chainID);
    static RuleAction applyTag(QString tagID);
    static RuleAction setStatus(RuleStatus status);
    static RuleAction addToChain(QString chainID, bool optIn);

    Type type = Type::suggestChain;
    QString chainID;  // suggestChain, addToChain
    QString tagID;    // applyTag
    RuleStatus status = RuleStatus::open;  // setStatus
    bool optIn = false;                    // addToChain

    static const QStringList& keys();  // type, chainID, tagID, status, optIn
    nlohmann::json toJson() const;
    static RuleAction fromJson(const nlohmann::json& object);
    bool operator==(const RuleAction& other) const;  // case and its own payload
};

template <>
struct RawValues<RuleAction::Type> {
    static constexpr std::array<std::pair<RuleAction::Type, const char*>, 4> table{{
        {RuleAction::Type::suggestChain, "suggestChain"},
        {RuleAction::Type::applyTag, "applyTag"},
        {RuleAction::Type::setStatus, "setStatus"},
        {RuleAction::Type::addToChain, "addToChain"},
    }};
};

struct Rule {
    QString id;
    QString name;
    bool enabled = true;
    RuleConditions conditions;
    QList<RuleAction> actions;

    static const QStringList& keys();  // id, name, enabled, conditions, actions
    nlohmann::json toJson() const;
    static Rule fromJson(const nlohmann::json& object);
    bool operator==(const Rule& other) const = default;
};

}  // namespace vantel
