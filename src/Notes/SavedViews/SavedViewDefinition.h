// The filter of a saved view (a smart list in Home's sidebar). Its stored form is
// written and read by SavedViewCoding.
#pragma once

#include "Support/RawValues.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>

namespace vantel {

struct SavedViewDefinition {
    enum class TagMatch { any, all };
    enum class StatusFilter { open, waiting, done, noStatus };
    enum class DueFilter { any, overdue, today, next7Days, noDate };

    static constexpr int maximumTextScalars = 200;
    static constexpr int maximumTags = 20;
    static constexpr int maximumWithinDays = 3650;

    QString text;              // kept as given; trimmed only when filtering
    QList<QUuid> tagIDs;       // the user's order, no id twice
    TagMatch tagMatch = TagMatch::any;
    std::set<StatusFilter> statuses;  // empty accepts every status
    DueFilter due = DueFilter::any;
    std::optional<int> withinDays;    // 1 to 3650 days before now

    // Throws SavedViewDefinitionError: the first check that fails.
    void validate() const;

    bool operator==(const SavedViewDefinition& other) const = default;
};

template <>
struct RawValues<SavedViewDefinition::TagMatch> {
    static constexpr std::array<std::pair<SavedViewDefinition::TagMatch, const char*>, 2> table{{
        {SavedViewDefinition::TagMatch::any, "any"},
        {SavedViewDefinition::TagMatch::all, "all"},
    }};
};

template <>
struct RawValues<SavedViewDefinition::StatusFilter> {
    static constexpr std::array<std::pair<SavedViewDefinition::StatusFilter, const char*>, 4> table{{
        {SavedViewDefinition::StatusFilter::open, "open"},
        {SavedViewDefinition::StatusFilter::waiting, "waiting"},
        {SavedViewDefinition::StatusFilter::done, "done"},
        {SavedViewDefinition::StatusFilter::noStatus, "noStatus"},
    }};
};

template <>
struct RawValues<SavedViewDefinition::DueFilter> {
    static constexpr std::array<std::pair<SavedViewDefinition::DueFilter, const char*>, 5> table{{
        {SavedViewDefinition::DueFilter::any, "any"},
        {SavedViewDefinition::DueFilter::overdue, "overdue"},
        {SavedViewDefinition::DueFilter::today, "today"},
        {SavedViewDefinition::DueFilter::next7Days, "next7Days"},
        {SavedViewDefinition::DueFilter::noDate, "noDate"},
    }};
};

}  // namespace vantel
