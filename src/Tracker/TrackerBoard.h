// The board's pure rules: which items stand in which stage column, which columns are
// folded, and which items a drop of plain text names. Reads nothing but its arguments.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/StageInfo.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <vector>

namespace vantel {

struct TrackerBoard {
    struct Column {
        StageInfo stage;
        std::vector<ApplicationSummary> items;  // newest email first, email-less last

        bool operator==(const Column&) const = default;
    };

    // One column per stage, in stage order. An item of a stage the tracker does not have
    // goes to the fallback stage's column (the first stage that is not built-in saved);
    // without one it is on no column. Within a column: latest email first, stable.
    static std::vector<Column> columns(const std::vector<StageInfo>& stages,
                                       const std::vector<ApplicationSummary>& items);

    // Rejected and ending stages start folded; a stage in `flipped` is turned the other way.
    static bool startsFolded(const StageInfo& stage);
    static bool isFolded(const StageInfo& stage, const QSet<StageRef>& flipped);

    // The ids a dropped text names: one per line, each a 36-character UUID text in
    // either letter case (no braces), naming one of `items`; each id once, in text order.
    static std::vector<QUuid> droppedItems(const QString& text, const std::vector<ApplicationSummary>& items);
    // The item's id in the form a drag carries.
    static QString dragText(const QUuid& item);
};

}  // namespace vantel
