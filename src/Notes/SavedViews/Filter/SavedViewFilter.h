// Which emails a saved view shows, in display order (newest first). Pure: the caller
// describes each candidate email as a snapshot. Days are calendar days in the given
// time zone; a "withinDays" condition counts whole 86,400-second days back from now.
#pragma once

#include "Notes/Organizer/TrackerStatus.h"
#include "Notes/SavedViews/SavedViewDefinition.h"
#include "Support/Clock.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QVarLengthArray>

#include <optional>
#include <vector>

namespace vantel {

// Flat, so a pass over many snapshots reads each from one place: times are instants held
// in place and the usual few tags sit inside the snapshot.
struct NoteFilterSnapshot {
    QUuid noteID;  // what the outcome lists (Home passes the email's reference id)
    QString text;  // subject and note preview, joined by a line break
    QVarLengthArray<QUuid, 4> tagIDs;
    std::optional<TrackerStatus> status;
    std::optional<QString> dueOn;  // "yyyy-MM-dd"
    Clock::WallTime updatedAt;     // the sort time, to the millisecond
    std::optional<Clock::WallTime> mailDate;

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
        std::optional<Clock::WallTime> since;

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
