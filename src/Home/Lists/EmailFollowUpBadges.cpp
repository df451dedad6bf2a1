/*
 * Turns an email's follow-up state into a row of badges, and a moment into the day strings used
 * for due dates. The badge texts come from EmailFollowUpWords, while this code decides which
 * badges appear and in what order. The day functions read the moment in the given zone first, so
 * the same instant can give different days in two zones.
 */
#include "Home/Lists/EmailFollowUpBadges.h"

#include "Home/Lists/EmailFollowUpWords.h"
#include "Notes/Organizer/DueDay.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"

#include <chrono>

namespace vantel {

namespace {

QDateTime shownIn(Clock::WallTime at, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

}  // namespace

// Mirrors the four conditions in badges(): a kind added there needs its test here too, or the two
// will disagree.
bool EmailFollowUpBadges::hasAny(const ThreadItem& item) {
    return item.pinned || item.status || item.remindAt || item.openTasks > 0;
}

std::vector<EmailFollowUpBadge> EmailFollowUpBadges::badges(const ThreadItem& item, const QTimeZone& zone,
                                                            const QLocale& locale) {
    using Kind = EmailFollowUpBadge::Kind;
    std::vector<EmailFollowUpBadge> shown;
    if (item.pinned) shown.push_back({Kind::pin, {}, QStringLiteral("pin.fill"), QStringLiteral("Pinned")});
    if (item.status) {
        // The due day is passed along only as part of the status text, which is why it gives no
        // badge without a status.
        const QString text = EmailFollowUpWords::status(*item.status, item.dueOn, zone, locale);
        shown.push_back({Kind::status, text, {}, text});
    }
    if (item.remindAt) {
        const QString text = EmailFollowUpWords::reminder(*item.remindAt, zone, locale);
        shown.push_back({Kind::reminder, text, QStringLiteral("bell"), text});
    }
    if (item.openTasks >= 1) {
        const QString text = QString::number(item.openTasks) + QStringLiteral(" to do");
        shown.push_back({Kind::tasks, text, QStringLiteral("checklist"), text});
    }
    return shown;
}

QString EmailDueDays::today(Clock::WallTime now, const QTimeZone& zone) {
    return DueDay::string(shownIn(now, zone), zone);
}

QString EmailDueDays::tomorrow(Clock::WallTime now, const QTimeZone& zone) {
    // Adding to the date carries over months and years: 2025-12-31 gives "2026-01-01", zero-padded
    // to a fixed width.
    const QDate next = shownIn(now, zone).date().addDays(1);
    return QString::asprintf("%04d-%02d-%02d", next.year(), next.month(), next.day());
}

std::optional<QString> EmailDueDays::nextWeek(Clock::WallTime now, const QTimeZone& zone) {
    const auto monday = FollowUpSchedule::nextMonday(followUpTime(now), zone);
    if (!monday) return std::nullopt;
    return DueDay::string(*monday, zone);
}

}  // namespace vantel
