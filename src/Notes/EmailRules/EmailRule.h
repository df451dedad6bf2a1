// One email rule: when a shown email is from a domain and/or has words in its subject,
// tag it, set its status and/or pin it. Fields are kept as typed; matching normalises.
#pragma once

#include "Notes/Organizer/TrackerStatus.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct EmailRule {
    QUuid id;
    QString name;
    bool enabled = true;
    std::optional<QString> senderDomain;
    bool includeSubdomains = false;
    std::optional<QString> subjectContains;
    std::optional<QString> tagName;
    std::optional<TrackerStatus> status;
    bool pin = false;

    // A typed domain that does not normalise leaves the rule without a condition, even
    // when it has subject words.
    bool hasCondition() const;
    bool hasAction() const;
    bool domainProblem() const;
    // "From example.com, subject has “offer” → tag Jobs, Waiting"
    QString summary() const;

    bool matches(const std::optional<QString>& senderAddress, const std::optional<QString>& subject) const;

    bool operator==(const EmailRule& other) const = default;
};

}  // namespace vantel
