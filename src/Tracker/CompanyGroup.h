// The items of one company in a tracker list: never empty, newest activity first.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QString>

#include <vector>

namespace vantel {

struct CompanyGroup {
    QString id;    // the company key all its items share
    QString name;  // the company name of its first item
    std::vector<ApplicationSummary> applications;

    bool operator==(const CompanyGroup&) const = default;
};

}  // namespace vantel
