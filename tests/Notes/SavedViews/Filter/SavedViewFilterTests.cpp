/*
 * Checks which notes a saved view shows and in what order. The helpers build snapshots with
 * predictable ids and update times, the tests change a few fields, and SavedViewFilter::apply gets
 * a definition, the snapshots, the ids of tags that still exist, the current time and a time zone.
 * Results are compared as ordered id lists, so the expectations check sorting as well as choice.
 * Days are worked out in Berlin time, which the last test uses to cross a clock change.
 */
#include "Notes/SavedViews/Filter/SavedViewFilter.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

using Def = SavedViewDefinition;

const QTimeZone berlin("Europe/Berlin");

// The number fills the last 12 digits in decimal, so id(7) ends in 000000000007 and the ids made
// here sort by text in number order.
QUuid id(int n) {
    return QUuid::fromString(u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QLatin1Char('0')));
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

Clock::WallTime wall(const QDateTime& time) {
    return Clock::WallTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// A higher number means a later update, one second per step, so newest first lists high numbers
// first. A test fills in status, due day, tags and mail date where it needs them.
NoteFilterSnapshot snapshot(int n) {
    NoteFilterSnapshot s;
    s.noteID = id(n);
    s.text = u"Subject"_s;
    s.updatedAt = wall(at("2026-01-01T00:00:00Z").addSecs(n));
    return s;
}

QList<QUuid> ids(std::initializer_list<int> numbers) {
    QList<QUuid> list;
    for (int n : numbers) list.append(id(n));
    return list;
}

}  // namespace

TEST(SavedViewFilter, ConditionsTable) {
    // Noon in Berlin on June 10, so yesterday is 06-09 and the next seven days run from 06-10 to
    // 06-16.
    const QDateTime now = at("2026-06-10T12:00:00+02:00");
    auto withDue = [](int n, std::optional<TrackerStatus> status, const char* due) {
        NoteFilterSnapshot s = snapshot(n);
        s.status = status;
        if (due) s.dueOn = QString::fromLatin1(due);
        return s;
    };
    // 1: none due yesterday, 2: done due yesterday, 3: done due today, 4: open in 6 days,
    // 5: open in 7 days, 6: waiting with no due day.
    const std::vector<NoteFilterSnapshot> due = {
        withDue(1, std::nullopt, "2026-06-09"),        withDue(2, TrackerStatus::done, "2026-06-09"),
        withDue(3, TrackerStatus::done, "2026-06-10"), withDue(4, TrackerStatus::open, "2026-06-16"),
        withDue(5, TrackerStatus::open, "2026-06-17"), withDue(6, TrackerStatus::waiting, nullptr)};
    struct Row {
        const char* name;
        Def definition;
        QList<QUuid> expected;
    };
    auto with = [](auto change) {
        Def d;
        change(d);
        return d;
    };
    // Overdue leaves out note 2 because it is done, but a note without a status still counts. Next
    // 7 days includes today: note 4 on 06-16 is the last day in, note 5 on 06-17 is out, and done
    // note 3 stays. Blank words set no condition.
    const Row rows[] = {
        {"everything, newest first", Def{}, ids({6, 5, 4, 3, 2, 1})},
        {"overdue", with([](Def& d) { d.due = Def::DueFilter::overdue; }), ids({1})},
        {"today keeps done", with([](Def& d) { d.due = Def::DueFilter::today; }), ids({3})},
        {"next 7 days", with([](Def& d) { d.due = Def::DueFilter::next7Days; }), ids({4, 3})},
        {"no date", with([](Def& d) { d.due = Def::DueFilter::noDate; }), ids({6})},
        {"no status only", with([](Def& d) { d.statuses = {Def::StatusFilter::noStatus}; }), ids({1})},
        {"open only", with([](Def& d) { d.statuses = {Def::StatusFilter::open}; }), ids({5, 4})},
        {"blank words", with([](Def& d) { d.text = u"  \n "_s; }), ids({6, 5, 4, 3, 2, 1})},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SavedViewFilter::apply(row.definition, due, {}, now, berlin).noteIDs, row.expected)
            << row.name;
}

TEST(SavedViewFilter, TagsWordsDatesAndOrder) {
    const QDateTime now = at("2026-06-10T03:00:00Z");
    std::vector<NoteFilterSnapshot> emails = {snapshot(1), snapshot(2), snapshot(3), snapshot(4)};
    emails[0].tagIDs = {id(100), id(101)};
    emails[1].tagIDs = {id(100)};
    emails[2].text = u"Re: Your R\u00e9sum\u00e9 \uff21\nnote text"_s;
    emails[3].text = u"offer your"_s;
    emails[0].mailDate = wall(now.addSecs(-23 * 3600));
    emails[1].mailDate = wall(now.addSecs(-25 * 3600));

    Def tags;
    tags.tagIDs = {id(100), id(101)};
    tags.tagMatch = Def::TagMatch::all;
    // The third argument lists the tags that still exist. Both do here, and only email 1 carries
    // both.
    EXPECT_EQ(SavedViewFilter::apply(tags, emails, {id(100), id(101)}, now, berlin).noteIDs, ids({1}));
    // One of two chosen tags deleted: only the other is required, and it is counted.
    const auto oneGone = SavedViewFilter::apply(tags, emails, {id(100)}, now, berlin);
    EXPECT_EQ(oneGone.noteIDs, ids({2, 1}));
    EXPECT_EQ(oneGone.missingTagCount, 1);
    const auto allGone = SavedViewFilter::apply(tags, emails, {}, now, berlin);
    // With both chosen tags gone the tag condition drops away instead of matching nothing, so the
    // four emails pass.
    EXPECT_EQ(allGone.noteIDs, ids({4, 3, 2, 1}));
    EXPECT_EQ(allGone.missingTagCount, 2);
    tags.tagMatch = Def::TagMatch::any;
    tags.tagIDs = {id(101), id(102)};
    EXPECT_EQ(SavedViewFilter::apply(tags, emails, {id(101), id(102)}, now, berlin).noteIDs, ids({1}));

    Def words;
    words.text = u" RESUME a "_s;  // capitals, no accents, a full-width letter
    // The search text is trimmed, and both sides are folded before comparing: the accented letters
    // and the full-width A of email 3 match their plain forms.
    EXPECT_EQ(SavedViewFilter::apply(words, emails, {}, now, berlin).noteIDs, ids({3}));
    words.text = u"your offer"_s;  // one piece, not two terms
    EXPECT_TRUE(SavedViewFilter::apply(words, emails, {}, now, berlin).noteIDs.isEmpty());

    Def recent;
    recent.withinDays = 1;  // 23 hours ago passes, 25 does not, no date never
    EXPECT_EQ(SavedViewFilter::apply(recent, emails, {}, now, berlin).noteIDs, ids({1}));
    // Exactly one day ago passes; a millisecond more does not.
    emails[2].mailDate = wall(now) - std::chrono::hours(24);
    emails[3].mailDate = wall(now) - std::chrono::hours(24) - std::chrono::milliseconds(1);
    // The order comes from updatedAt, not mailDate: email 3 has the older mail but the later
    // update, so it comes first.
    EXPECT_EQ(SavedViewFilter::apply(recent, emails, {}, now, berlin).noteIDs, ids({3, 1}));

    // Equal times: by the id's text; an id given twice is listed twice.
    std::vector<NoteFilterSnapshot> same = {snapshot(9), snapshot(7), snapshot(8), snapshot(7)};
    for (auto& s : same) s.updatedAt = wall(now);
    same[3].noteID = QUuid::fromString(u"a0000000-0000-4000-0000-000000000000"_s);
    same[0].noteID = QUuid::fromString(u"F0000000-0000-4000-8000-000000000000"_s);
    // QUuid's own < compares the variant first and would put this id before id(8). By text it
    // comes after, since a sorts behind 0.
    same[1].noteID = QUuid::fromString(u"a0000000-0000-4000-0000-000000000000"_s);  // another variant
    EXPECT_EQ(SavedViewFilter::apply(Def{}, same, {}, now, berlin).noteIDs,
              (QList<QUuid>{id(8), same[1].noteID, same[1].noteID, same[0].noteID}));
}

// Around the clock change of 2026-03-29 in Berlin, days stay calendar days.
TEST(SavedViewFilter, DaysAcrossTheSpringClockChange) {
    // lastOfWeek is today plus six calendar days. Adding 144 hours to the first row's time would
    // land at 00:30 on 04-04, one day too far, because the clock skips an hour in between.
    struct Row {
        const char* now;
        QString today, lastOfWeek;
    };
    const Row rows[] = {
        {"2026-03-28T23:30:00+01:00", u"2026-03-28"_s, u"2026-04-03"_s},
        {"2026-03-29T00:30:00+01:00", u"2026-03-29"_s, u"2026-04-04"_s},
        {"2026-03-29T23:30:00+02:00", u"2026-03-29"_s, u"2026-04-04"_s},
        {"2026-03-22T23:59:00+01:00", u"2026-03-22"_s, u"2026-03-28"_s},
        {"2026-03-23T00:00:00+01:00", u"2026-03-23"_s, u"2026-03-29"_s},
    };
    for (const Row& row : rows) {
        const auto predicate = SavedViewFilter::Predicate::make(Def{}, {}, at(row.now), berlin);
        EXPECT_EQ(predicate.today, row.today) << row.now;
        EXPECT_EQ(predicate.lastOfWeek, row.lastOfWeek) << row.now;
    }
    // At 00:30 on 03-29 the span is 03-29 to 04-04, so 04-05 is one day late and 03-28 is already
    // past.
    Def next;
    next.due = Def::DueFilter::next7Days;
    std::vector<NoteFilterSnapshot> emails = {snapshot(1), snapshot(2), snapshot(3)};
    emails[0].dueOn = u"2026-04-04"_s;
    emails[1].dueOn = u"2026-04-05"_s;
    emails[2].dueOn = u"2026-03-28"_s;
    EXPECT_EQ(SavedViewFilter::apply(next, emails, {}, at("2026-03-29T00:30:00+01:00"), berlin).noteIDs,
              ids({1}));
    next.due = Def::DueFilter::today;
    emails[2].dueOn = u"2026-03-29"_s;
    EXPECT_EQ(SavedViewFilter::apply(next, emails, {}, at("2026-03-29T23:30:00+02:00"), berlin).noteIDs,
              ids({3}));
}
