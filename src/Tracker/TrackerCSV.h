// A tracker's items as CSV text (UTF-8, no byte-order mark, CR LF after every record)
// and the file name an export proposes. Every cell is guarded against spreadsheet
// formulas before it is quoted. Pure.
#pragma once

#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/TrackerField.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <vector>

namespace vantel {

struct TrackerCSV {
    // `zone` decides the day of each date.
    static QString make(const std::vector<ApplicationSummary>& items,
                        const std::function<QString(const ApplicationSummary&)>& stageName,
                        bool isInternships, const std::vector<TrackerField>& fields,
                        const FieldValues& values, const QTimeZone& zone);
    // The tracker name made safe for a file name, ".csv" added; never over 255 UTF-8 bytes.
    static QString fileName(const QString& trackerName);
    static QString escaped(const QString& cell);

    static constexpr qsizetype nameCharacters = 80;
    static constexpr qsizetype maxFileNameBytes = 255;
};

}  // namespace vantel
