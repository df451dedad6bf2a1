// The tray menu's "Due This Week" rows. Each line is made from the Today summary's
// deadline items (title: company · role [· tracker], then ", " and the weekday); the
// summary lands with the Home model, which then gives these lines.
#pragma once

#include <QString>
#include <QUuid>

namespace vantel {

struct MenuBarDeadlines {
    struct Line {
        QUuid id;         // the tracker item
        QUuid trackerID;  // its tracker
        QString title;
        bool operator==(const Line&) const = default;
    };
};

}  // namespace vantel
