// The badge strip of one email row: which badges show, in order, with their texts and
// symbols. Drawing is the views' (they paint these in one line, never wrapped). Pure.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <vector>

namespace vantel {

struct EmailFollowUpBadge {
    enum class Kind { pin, status, reminder, tasks };
    Kind kind;
    QString text;    // empty for the pin, which shows its symbol alone
    QString symbol;  // empty for the status capsule
    QString spoken;

    bool operator==(const EmailFollowUpBadge&) const = default;
};

class EmailFollowUpBadges {
public:
    // Pinned, a status, a reminder or an open task; a due day alone shows nothing.
    static bool hasAny(const ThreadItem& item);
    static std::vector<EmailFollowUpBadge> badges(const ThreadItem& item, const QTimeZone& zone,
                                                  const QLocale& locale = QLocale());
};

// The days the "Due" submenu sends, read in `zone`.
class EmailDueDays {
public:
    static QString today(Clock::WallTime now, const QTimeZone& zone);
    // The calendar's next day, so a 23- or 25-hour day in between never skips or repeats one.
    static QString tomorrow(Clock::WallTime now, const QTimeZone& zone);
    // The first Monday after today (a week on from a Monday); none when the zone has no such day.
    static std::optional<QString> nextWeek(Clock::WallTime now, const QTimeZone& zone);
};

}  // namespace vantel
