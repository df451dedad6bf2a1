/*
 * Decides which snapshots a saved view lists and in what order. apply calls Predicate::make once,
 * so the search text, the tags that still exist and the day limits are worked out a single time,
 * and then asks matches about each snapshot. The conditions are joined by "and", and one that is
 * unset or empty accepts every email. Survivors are sorted by update time and id, so the order of
 * the input does not decide the order of different emails.
 */
#include "Notes/SavedViews/Filter/SavedViewFilter.h"

#include "Notes/Organizer/DueDay.h"
#include "Notes/Stores/NoteSearchEngine.h"

#include <algorithm>
#include <array>

namespace vantel {

namespace {

using Def = SavedViewDefinition;

// An email without a status gets a filter value of its own, so a view can ask for exactly those
// emails.
Def::StatusFilter statusFilter(const std::optional<TrackerStatus>& status) {
    if (!status) return Def::StatusFilter::noStatus;
    switch (*status) {
        case TrackerStatus::open:
            return Def::StatusFilter::open;
        case TrackerStatus::waiting:
            return Def::StatusFilter::waiting;
        case TrackerStatus::done:
            return Def::StatusFilter::done;
    }
    return Def::StatusFilter::noStatus;
}

// The zero padding lets matches compare days as plain text: "2025-03-09" sorts before
// "2025-03-10", while "2025-3-9" would sort after "2025-3-10".
QString dayText(const QDate& day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// The order of the canonical upper-case id text, without making the text: hexadecimal
// digits sort as the numbers they stand for, group by group.
using IdOrder = std::array<quint8, 16>;

// Bytes are taken from the highest down by shifting, so the result does not depend on the
// machine's byte order: a data1 of 0x12345678 gives 12, 34, 56, 78.
IdOrder idOrder(const QUuid& id) {
    IdOrder order{};
    for (int i = 0; i < 4; ++i) order[std::size_t(i)] = quint8(id.data1 >> (24 - 8 * i));
    order[4] = quint8(id.data2 >> 8);
    order[5] = quint8(id.data2);
    order[6] = quint8(id.data3 >> 8);
    order[7] = quint8(id.data3);
    std::copy(std::begin(id.data4), std::end(id.data4), order.begin() + 8);
    return order;
}

}  // namespace

SavedViewFilter::Predicate SavedViewFilter::Predicate::make(const SavedViewDefinition& definition,
                                                            const QSet<QUuid>& existingTagIDs,
                                                            const QDateTime& now, const QTimeZone& zone) {
    Predicate predicate;
    predicate.query = NoteSearchEngine::normalizedQuery(definition.text);
    // Deleted tags are dropped here. If none of the chosen tags is left, the set is empty and
    // matches skips the tag condition altogether.
    for (const QUuid& id : definition.tagIDs)
        if (existingTagIDs.contains(id)) predicate.tags.insert(id);
    predicate.tagMatch = definition.tagMatch;
    predicate.statuses = definition.statuses;
    predicate.due = definition.due;
    predicate.today = DueDay::string(now, zone);
    // By the calendar, not by seconds: a day around a clock change is still one day.
    const QDate week = now.toTimeZone(zone).date().addDays(6);
    // Today counts as the first of the seven days: from 10 March the last is 16 March. Without a
    // valid date the range shrinks to today alone.
    predicate.lastOfWeek = week.isValid() ? dayText(week) : predicate.today;
    if (definition.withinDays) {
        // Before the clock's first instant, every mail date is within the days.
        const auto from = wallTimeOf(now);
        // Seven days become 604,800 seconds. The widening comes before the multiplication, because
        // an int would overflow from 24,856 days and nothing here checks the range.
        const auto since =
            from ? wallTimeAdding(*from,
                                  -std::chrono::seconds(static_cast<qint64>(*definition.withinDays) * 86400))
                 : std::nullopt;
        predicate.since = since.value_or(Clock::WallTime::min());
    }
    return predicate;
}

bool SavedViewFilter::Predicate::matches(const NoteFilterSnapshot& snapshot) const {
    // With a day limit set, an email without a mail date fails, even when since is the clock's
    // minimum. A date exactly at since passes, and there is no upper bound.
    if (since && (!snapshot.mailDate || *snapshot.mailDate < *since)) return false;
    if (!statuses.empty() && statuses.count(statusFilter(snapshot.status)) == 0) return false;
    const std::optional<QString>& dueOn = snapshot.dueOn;
    switch (due) {
        case Def::DueFilter::any:
            break;
        case Def::DueFilter::overdue:
            // Due today is not yet overdue, and a done email is not overdue however old its day
            // is. The other due filters ignore the status.
            if (!dueOn || snapshot.status == TrackerStatus::done || !(*dueOn < today)) return false;
            break;
        case Def::DueFilter::today:
            if (!dueOn || *dueOn != today) return false;
            break;
        case Def::DueFilter::next7Days:
            if (!dueOn || *dueOn < today || lastOfWeek < *dueOn) return false;
            break;
        case Def::DueFilter::noDate:
            if (dueOn) return false;
            break;
    }
    if (!tags.isEmpty()) {
        const auto has = [&](const QUuid& id) {
            return std::find(snapshot.tagIDs.cbegin(), snapshot.tagIDs.cend(), id) != snapshot.tagIDs.cend();
        };
        if (tagMatch == Def::TagMatch::any) {
            if (!std::any_of(tags.cbegin(), tags.cend(), has)) return false;
        } else if (!std::all_of(tags.cbegin(), tags.cend(), has)) {
            return false;
        }
    }
    // The text is searched last, only for emails that passed every cheaper test.
    if (query && !NoteSearchEngine::firstMatch(*query, snapshot.text)) return false;
    return true;
}

SavedViewFilter::Outcome SavedViewFilter::apply(const SavedViewDefinition& definition,
                                                const std::vector<NoteFilterSnapshot>& snapshots,
                                                const QSet<QUuid>& existingTagIDs, const QDateTime& now,
                                                const QTimeZone& zone) {
    const Predicate predicate = Predicate::make(definition, existingTagIDs, now, zone);
    struct Passed {
        qint64 updatedAt;
        IdOrder id;
        const NoteFilterSnapshot* snapshot;
    };
    std::vector<Passed> passed;
    // Each entry points into the caller's vector, which must stay unchanged until the ids are
    // copied out below. Rounding down to milliseconds makes 5.2 ms and 5.9 ms equal, so the id
    // decides between them.
    for (const NoteFilterSnapshot& snapshot : snapshots)
        if (predicate.matches(snapshot))
            passed.push_back(
                {std::chrono::floor<std::chrono::milliseconds>(snapshot.updatedAt.time_since_epoch()).count(),
                 idOrder(snapshot.noteID), &snapshot});
    std::stable_sort(passed.begin(), passed.end(), [](const Passed& a, const Passed& b) {
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
        return a.id < b.id;
    });
    Outcome outcome;
    outcome.noteIDs.reserve(static_cast<qsizetype>(passed.size()));
    for (const Passed& entry : passed) outcome.noteIDs.append(entry.snapshot->noteID);
    // Counted from the definition, since the predicate no longer knows which tags it dropped.
    outcome.missingTagCount = missingTagCount(definition, existingTagIDs);
    return outcome;
}

}  // namespace vantel
