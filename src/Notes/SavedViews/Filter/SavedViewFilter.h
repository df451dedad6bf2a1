// Which emails a saved view shows, in display order (newest first). Pure: the caller
// describes each candidate email as a snapshot. Days are calendar days in the given
// time zone; a "withinDays" condition counts whole 86,400-second days back from now.
#pragma once

#include "Notes/Chains/TrackerStatus.h"
#include "Notes/SavedViews/SavedViewDefinition.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

struct NoteFilterSnapshot {
    QUuid noteID;  // what the outcome lists (Home passes the email's reference id)
    QString text;  // subject and note preview, joined by a line break
    QSet<QUuid> tagIDs;
    std::optional<TrackerStatus> status;
    std::optional<QString> dueOn;  // "yyyy-MM-dd"
    QDateTime updatedAt;           // the sort time
    std::optional<QDateTime> mailDate;

    bool operator==(const NoteFilterSnapshot& other) const = default;
};

class SavedViewFilter {
public:
    struct Predicate {
        std::optional<QString> query;
        QSet<QUuid> tags;  // the chosen tags that still exist
        SavedViewDefinition::TagMatch tagMatch = SavedViewDefinition::TagMatch::any;
        std::set<SavedViewDefinition::StatusFilter> statuses;
        SavedViewDefinition::DueFilter due = SavedViewDefinition::DueFilter::any;
        QString today;
        QString lastOfWeek;  // six calendar days after today
        std::optional<QDateTime> since;

        static Predicate make(const SavedViewDefinition& definition, const QSet<QUuid>& existingTagIDs,
                              const QDateTime& now, const QTimeZone& zone);
        bool matches(const NoteFilterSnapshot& snapshot) const;
    };

    struct Outcome {
        QList<QUuid> noteIDs;
        int missingTagCount = 0;
    };

    static Outcome apply(const SavedViewDefinition& definition,
                         const std::vector<NoteFilterSnapshot>& snapshots, const QSet<QUuid>& existingTagIDs,
                         const QDateTime& now, const QTimeZone& zone);
    static int missingTagCount(const SavedViewDefinition& definition, const QSet<QUuid>& existingTagIDs) {
        return vantel::missingTagCount(definition, existingTagIDs);
    }
};

}  // namespace vantel
