/*
 * Posts a weekly summary of job applications and remembers when it did so. start() calls check(),
 * which awaits deliverIfDue() and only then sets the timer for the next check. deliverIfDue()
 * takes the latest due time from lastDue(), compares it with the stored one, fetches the
 * applications, has text() word them and shows the result. The time is stored only after the
 * notification was shown, so a later check can try again while the digest is not yet too late.
 */
#include "Notes/Reminders/WeeklyDigest.h"

#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"

#include <QPointer>

namespace vantel {

WeeklyDigest::WeeklyDigest(Sources sources, ReminderNotifying& notifier, Defaults& defaults, QTimeZone zone,
                           const Clock& clock, Timers& timers, QObject* parent)
    : QObject(parent),
      sources_(std::move(sources)),
      notifier_(notifier),
      defaults_(defaults),
      zone_(std::move(zone)),
      clock_(clock),
      timers_(timers) {}

void WeeklyDigest::start() {
    if (started_) return;
    started_ = true;
    check();
}

QCoro::Task<void> WeeklyDigest::check() {
    QPointer<WeeklyDigest> self(this);
    co_await deliverIfDue(clock_.now());
    if (!self) co_return;
    next_ = timers_.after(checkEvery, [this] { check(); });
}

std::optional<FollowUpTime> WeeklyDigest::lastDue(FollowUpTime time) const {
    return lastDue(time, zone_);
}

std::optional<FollowUpTime> WeeklyDigest::lastDue(FollowUpTime time, const QTimeZone& zone) {
    if (!zone.isValid()) return std::nullopt;
    const QDate today = dateTimeOf(time).toTimeZone(zone).date();
    // On a Sunday at 17:00 the first candidate, 18:00 today, is still ahead, so the search goes on
    // to the Sunday seven days back. Fifteen days hold at least two Sundays, which covers that
    // case from any weekday.
    for (int back = 0; back <= 14; ++back) {
        const QDate day = today.addDays(-back);
        if (day.dayOfWeek() != Qt::Sunday) continue;
        const auto due = FollowUpCalendar::at(day, QTime(18, 0), zone);
        if (due && followUpTimeOf(*due) <= time) return followUpTimeOf(*due);
    }
    return std::nullopt;
}

QCoro::Task<bool> WeeklyDigest::deliverIfDue(Clock::WallTime wallNow) {
    QPointer<WeeklyDigest> self(this);
    const FollowUpTime now = followUpTime(wallNow);
    if (!sources_.enabled || !sources_.enabled()) co_return false;
    const auto due = lastDue(now);
    // The limit is 48 elapsed hours: without a clock change, a digest due on Sunday at 18:00 can
    // be posted until just before 18:00 on Tuesday.
    if (!due || now - *due >= lateLimit) co_return false;
    // The stored value is the time of the check that posted, not the due time. One from Sunday
    // 18:10 is at or after that Sunday's 18:00 and blocks the week, but lies before the next
    // Sunday's.
    if (const auto shown = defaults_.date(lastShownKey);
        shown && shown->isValid() && followUpTimeOf(*shown) >= *due)
        co_return false;
    // One check at a time: a slow read must not let the next check post the same week again.
    if (checking_) co_return false;
    checking_ = true;
    // Clears the flag on whichever path the coroutine ends, an exception included; the QPointer
    // covers the digest being destroyed first.
    struct Busy {
        QPointer<WeeklyDigest> digest;
        ~Busy() {
            if (digest) digest->checking_ = false;
        }
    } busy{self};
    std::vector<ApplicationSummary> applications;
    if (sources_.applications) applications = co_await sources_.applications();
    if (!self) co_return false;
    const auto digest = text(applications, now, zone_);
    // Stays false when there is no text or no source to ask, and then nothing is shown.
    bool allowed = false;
    if (digest && sources_.allowed) allowed = co_await sources_.allowed();
    if (!self) co_return false;
    bool shown = false;
    if (digest && allowed) {
        shown = co_await notifier_.show(*digest);
        if (!self) co_return shown;
        if (shown) defaults_.set(lastShownKey, dateTimeOf(now));
    }
    co_return shown;
}

std::optional<ReminderNotificationText> WeeklyDigest::text(
    const std::vector<ApplicationSummary>& applications, FollowUpTime now, const QTimeZone& zone) {
    const auto isAt = [](const ApplicationSummary& item, ApplicationStage stage) {
        // A stage without a built-in counterpart gives null and matches none, so such an
        // application counts as open unless it is archived or at a done stage.
        const ApplicationStage* builtin = item.stage.builtinStage();
        return builtin && *builtin == stage;
    };
    std::vector<const ApplicationSummary*> open;
    for (const ApplicationSummary& item : applications) {
        if (item.archivedAt || item.atDoneStage || isAt(item, ApplicationStage::saved) ||
            isAt(item, ApplicationStage::rejected) || isAt(item, ApplicationStage::offer))
            continue;
        open.push_back(&item);
    }
    // Offers are not open, so a list holding nothing but offers gives no digest.
    if (open.empty()) return std::nullopt;

    const QDateTime local = dateTimeOf(now).toTimeZone(zone);
    const QDateTime end = local.addDays(7);
    const FollowUpTime windowEnd = end.isValid() ? followUpTimeOf(end) : now;
    // The window runs from the start of today to the same clock time seven days on, end excluded.
    // On Sunday at 18:00 a deadline from that morning still counts, while one at 18:00 next Sunday
    // does not.
    const FollowUpTime windowStart = followUpTimeOf(FollowUpCalendar::startOfDay(now, zone).value_or(local));
    int dueThisWeek = 0;
    for (const ApplicationSummary* item : open) {
        if (!item->deadline) continue;
        const FollowUpTime deadline = followUpTime(*item->deadline);
        if (windowStart <= deadline && deadline < windowEnd) ++dueThisWeek;
    }

    QStringList phrases;
    phrases << QString::number(open.size()) + (open.size() == 1 ? QStringLiteral(" open application")
                                                                : QStringLiteral(" open applications"));
    struct StagePhrase {
        ApplicationStage stage;
        const char* singular;
        const char* plural;
    };
    static constexpr StagePhrase stages[] = {{ApplicationStage::assessment, "at OA", "at OA"},
                                             {ApplicationStage::interview, "at interview", "at interview"},
                                             {ApplicationStage::offer, "offer", "offers"}};
    QStringList counted;
    // Counts over the whole list rather than the open items, or offers would never appear. Three
    // open applications, one of them at interview, plus one offer and two deadlines read "3 open
    // applications. 1 at interview, 1 offer. 2 due this week."
    for (const StagePhrase& phrase : stages) {
        int count = 0;
        for (const ApplicationSummary& item : applications)
            if (!item.archivedAt && isAt(item, phrase.stage)) ++count;
        if (count > 0)
            counted << QString::number(count) + QLatin1Char(' ') +
                           QString::fromLatin1(count == 1 ? phrase.singular : phrase.plural);
    }
    if (!counted.isEmpty()) phrases << counted.join(QStringLiteral(", "));
    if (dueThisWeek > 0) phrases << QString::number(dueThisWeek) + QStringLiteral(" due this week");
    return ReminderNotificationText{QStringLiteral("Your week in Applications"),
                                    phrases.join(QStringLiteral(". ")) + QLatin1Char('.'), std::nullopt};
}

}  // namespace vantel
