// The company of an email: its registrable domain, or "name:" and a normalised name,
// with the name shown and the domain when known.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

struct CompanyIdentity {
    QString key;
    QString name;
    std::optional<QString> domain;

    bool operator==(const CompanyIdentity&) const = default;
};

}  // namespace vantel
