/*
 * Picks the emails of a smart list in two ways that share the same cut-off and status rules.
 * SmartFilter::apply takes full rows in any order, finds each company's newest mail first, then
 * selects and sorts. SmartScreen takes lighter keys one at a time and collects ids until it has
 * enough. It keeps the first date met for each company as the newest, so its keys must arrive
 * newest first.
 */
#include "Home/Lists/SmartFilter.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace vantel {

namespace {

struct Texts {
    SmartFilter::Case which;
    const char* raw;
    const char* title;
    const char* description;
};

// The entries must stand in the order of the Case enum, because textsOf() uses the enum value as
// the index.
constexpr Texts texts[] = {
    {SmartFilter::Case::openChecklist, "openChecklist", "Open Checklist Items",
     "Emails whose notes still have unticked checklist items."},
    {SmartFilter::Case::notedNotTagged, "notedNotTagged", "Noted but Not Tagged",
     "Emails with a note and no tags."},
    {SmartFilter::Case::quiet, "quiet", "No Reply in 7 Days",
     "Open or waiting emails from companies whose latest email is more than 7 days old."},
    {SmartFilter::Case::weeklyReview, "weeklyReview", "Weekly Review",
     "Tagged emails with nothing new from their company for 7 days. Mark them done or set a reminder."},
};

const Texts& textsOf(SmartFilter::Case which) {
    return texts[static_cast<int>(which)];
}

// Seven calendar days before `now` in the zone (so 7 × 24 hours only without a clock
// change between), keeping the sub-millisecond part of `now`.
Clock::WallTime cutOff(Clock::WallTime now, const QTimeZone& zone) {
    // Floor, not truncation, so a moment before 1970 also rounds down to the earlier millisecond.
    const auto nowMs = std::chrono::floor<std::chrono::milliseconds>(now);
    const qint64 ms = nowMs.time_since_epoch().count();
    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(ms, zone).addDays(-7);
    if (!shifted.isValid()) return now;
    // Only the shift is added to the original `now`. It is usually minus 168 hours, but minus 167
    // when the clocks went forward by an hour within the week.
    return now + std::chrono::milliseconds(shifted.toMSecsSinceEpoch() - ms);
}

// Whether an email of quiet company mail is on the list, for the two lists judged so.
bool quietPick(SmartFilter::Case which, const std::optional<TrackerStatus>& status, bool tagged) {
    // An email without a status is not open or waiting, so it stays out of this list. In the test
    // below, a missing status differs from done, so a tagged email without one is in.
    if (which == SmartFilter::Case::quiet)
        return status == TrackerStatus::open || status == TrackerStatus::waiting;
    return tagged && status != TrackerStatus::done;
}

}  // namespace

std::optional<SmartFilter> SmartFilter::fromRawValue(const QString& raw) {
    for (const Texts& entry : texts)
        if (raw == QLatin1String(entry.raw)) return SmartFilter{entry.which};
    return std::nullopt;
}

QString SmartFilter::rawValue() const {
    return QString::fromLatin1(textsOf(which).raw);
}

QString SmartFilter::title() const {
    return QString::fromUtf8(textsOf(which).title);
}

QString SmartFilter::description() const {
    return QString::fromUtf8(textsOf(which).description);
}

std::vector<ThreadItem> SmartFilter::apply(const std::vector<ThreadedEmail>& rows, Clock::WallTime now,
                                           const QTimeZone& zone) const {
    const Clock::WallTime cut = cutOff(now, zone);
    QHash<QUuid, Clock::WallTime> newest;
    // The other two lists judge each row alone and don't need this pass.
    if (which == Case::quiet || which == Case::weeklyReview) {
        newest.reserve(qsizetype(rows.size()));
        for (const ThreadedEmail& row : rows) {
            if (!row.thread || !row.item.mailDate) continue;
            auto found = newest.find(*row.thread);
            if (found == newest.end())
                newest.insert(*row.thread, *row.item.mailDate);
            else if (*found < *row.item.mailDate)
                *found = *row.item.mailDate;
        }
    }
    const auto quietSince = [&](const ThreadedEmail& row) {
        // The company's newest date replaces the row's own, so an undated email can still be quiet
        // through its company. With no date from either, it is not quiet. Mail dated exactly at
        // the cut is not quiet either.
        std::optional<Clock::WallTime> reference = row.item.mailDate;
        if (row.thread) {
            const auto found = newest.constFind(*row.thread);
            if (found != newest.constEnd()) reference = *found;
        }
        return reference && *reference < cut;
    };
    const auto selected = [&](const ThreadedEmail& row) {
        const ThreadItem& item = row.item;
        switch (which) {
            case Case::openChecklist:
                return item.openTasks > 0;
            case Case::notedNotTagged:
                return item.notePreview.has_value() && item.tagIDs.isEmpty();
            case Case::quiet:
            case Case::weeklyReview:
                return quietPick(which, item.status, !item.tagIDs.isEmpty()) && quietSince(row);
        }
        return false;
    };
    std::vector<ThreadItem> items;
    for (const ThreadedEmail& row : rows)
        if (selected(row)) items.push_back(row.item);
    std::stable_sort(items.begin(), items.end(), [](const ThreadItem& a, const ThreadItem& b) {
        // Two undated items compare as equal, which keeps the ordering valid for the sort and
        // leaves them in input order.
        if (!b.mailDate) return a.mailDate.has_value();
        return a.mailDate && *a.mailDate > *b.mailDate;
    });
    return items;
}

// At least one row is asked for; with zero, full() would be true before the first key.
SmartScreen::SmartScreen(SmartFilter filter, Clock::WallTime now, const QTimeZone& zone, int rows)
    : filter_(filter), cut_(cutOff(now, zone)), rows_(std::max(rows, 1)) {}

bool SmartScreen::judgesRows() const {
    return filter_.which == SmartFilter::Case::openChecklist ||
           filter_.which == SmartFilter::Case::notedNotTagged;
}

bool SmartScreen::take(const ThreadedKey& key) {
    if (full()) return false;
    // An undated key adds nothing, but the walk goes on.
    if (!key.mailDate) return true;
    if (judgesRows()) {
        // Keys tell whether there is a note, not whether it has open items, so every noted email
        // is a candidate for the checklist list. The other list can already leave out tagged ones.
        if (key.noted && (filter_.which == SmartFilter::Case::openChecklist || !key.tagged))
            ids_.push_back(key.id);
        return true;
    }
    Clock::WallTime reference = *key.mailDate;
    // The date is recorded before the status is looked at, so a done email counts as company mail
    // too. If a company's emails are 2 and 20 days old, the second is judged by the 2 and left
    // out.
    if (key.thread) {
        const auto found = newest_.constFind(*key.thread);
        if (found == newest_.constEnd())
            newest_.insert(*key.thread, reference);
        else
            reference = *found;
    }
    if (quietPick(filter_.which, key.status, key.tagged) && reference < cut_) ids_.push_back(key.id);
    return !full();
}

}  // namespace vantel
