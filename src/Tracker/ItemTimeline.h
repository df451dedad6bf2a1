// The dated lines of an item's detail page: one per history event and one per email,
// oldest first, an event before an email of the same moment.
#pragma once

#include "Notes/Organizer/ApplicationEmail.h"
#include "Notes/Organizer/ItemEvent.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vantel {

struct ItemTimeline {
    struct Row {
        QUuid id;  // the event's or the email's
        Clock::WallTime date;
        QString text;
        std::optional<ApplicationEmail> email;  // set for an email line

        bool operator==(const Row&) const = default;
    };

    // `stageName` names a stored stage text. Due dates are written as the locale's
    // abbreviated month and day ("MMMd") in `zone`.
    static std::vector<Row> rows(const std::vector<ApplicationEmail>& emails,
                                 const std::vector<ItemEvent>& events,
                                 const std::function<QString(const QString&)>& stageName,
                                 const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                 const QLocale& locale = QLocale::system());
};

}  // namespace vantel
