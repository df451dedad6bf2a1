// Why a selected message cannot be given an identity.
#pragma once

#include <QStringList>

namespace vantel {

struct IdentityIssue {
    enum class Case { insufficientFallbackData, noAccountContext, noMessageID, malformedMessageID };

    Case which = Case::noMessageID;
    // For insufficientFallbackData: the absent fields, in the order
    // "account", "sender", "subject", "dateSent".
    QStringList missing;

    static IdentityIssue insufficientFallbackData(QStringList missing) {
        return {Case::insufficientFallbackData, std::move(missing)};
    }
    static IdentityIssue noAccountContext() { return {Case::noAccountContext, {}}; }
    static IdentityIssue noMessageID() { return {Case::noMessageID, {}}; }
    static IdentityIssue malformedMessageID() { return {Case::malformedMessageID, {}}; }

    bool operator==(const IdentityIssue&) const = default;
};

}  // namespace vantel
