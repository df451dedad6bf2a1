/*
 * Checks how the smart lists choose and order emails, by applying each SmartFilter to made-up rows
 * and comparing titles. SmartScreen is then held against that result: fed one key at a time,
 * newest first, it must arrive at the same first emails without walking the whole list. The last
 * test pins the filters' raw texts and wording. Ages are counted from one fixed moment and judged
 * in Berlin's zone, so a clock change falls inside the seven days.
 */
#include "Home/Lists/SmartFilter.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

const QTimeZone berlinZone("Europe/Berlin");
// Wednesday 3 April 2024, 12:00 in Berlin, three days after the spring clock change: seven
// calendar days back is 27 March 12:00 CET, an hour later than 7 × 24 hours back, so "j",
// less than 7 × 24 hours old, is already quiet.
const Clock::WallTime now =
    *wallTimeOf(QDateTime::fromString("2024-04-03T10:00:00Z", Qt::ISODate).toSecsSinceEpoch());
// An email dated exactly at this moment ("h") still counts as recent, while one a millisecond
// older ("i") is quiet. It is computed from now, which has to stay declared above it, since
// objects at namespace scope are initialised in order of declaration.
const Clock::WallTime calendarCutOff = now - 7 * 24h + 1h;
const QUuid c1 = QUuid::createUuid();
const QUuid c2 = QUuid::createUuid();
const QUuid tag = QUuid::createUuid();

// The defaults let a row name only what matters to its case. An empty thread means an email in no
// company, and an empty mailDate an undated one.
struct Row {
    const char* name;
    std::optional<QUuid> thread;
    std::optional<Clock::WallTime> mailDate;
    std::optional<TrackerStatus> status = std::nullopt;
    bool tagged = false;
    bool noted = false;
    int openTasks = 0;
};

std::vector<ThreadedEmail> rows(std::initializer_list<Row> list) {
    std::vector<ThreadedEmail> out;
    for (const Row& row : list) {
        ThreadItem item;
        item.id = QUuid::createUuid();
        item.title = QString::fromLatin1(row.name);
        item.mailDate = row.mailDate;
        item.status = row.status;
        if (row.tagged) item.tagIDs = {tag};
        if (row.noted) item.notePreview = QStringLiteral("A line");
        item.openTasks = row.openTasks;
        out.push_back({row.thread, item});
    }
    return out;
}

// Reads the title that rows() sets from the row's name, so it needs items that have one. An empty
// list gives an empty string.
QString names(const std::vector<ThreadItem>& items) {
    QStringList out;
    for (const ThreadItem& item : items) out << *item.title;
    return out.join(u' ');
}

TEST(SmartFilterApply, SelectsAndOrdersEachList) {
    // For the quiet list, "b" is left out despite its age because "a" keeps c1 recent, while c2's
    // newest mail is 8 days old, so "c" and "e" qualify. Emails without a company are judged by
    // their own date, and "g", which has neither, is not listed.
    const auto fixture = rows({
        {"a", c1, now - 6 * 24h, TrackerStatus::done},  // keeps all of c1 recent
        {"b", c1, now - 20 * 24h, TrackerStatus::waiting},
        {"c", c2, now - 8 * 24h, TrackerStatus::waiting},  // c2's newest
        {"d", c2, now - 9 * 24h, std::nullopt, true},
        {"e", c2, std::nullopt, TrackerStatus::open},
        {"f", c2, now - 10 * 24h, TrackerStatus::done, true},
        {"g", std::nullopt, std::nullopt, TrackerStatus::open, true},
        {"h", std::nullopt, calendarCutOff, TrackerStatus::waiting},
        {"i", std::nullopt, calendarCutOff - 1ms, TrackerStatus::waiting},
        {"j", std::nullopt, now - 7 * 24h + 30min, TrackerStatus::waiting},
        {"k", std::nullopt, now - 24h, std::nullopt, true, true},
        {"l", std::nullopt, now - 24h, std::nullopt, false, true, 2},
        {"m", std::nullopt, now - 30 * 24h, std::nullopt, true},
        {"n", std::nullopt, now - 48h, std::nullopt, false, true},
        {"o", std::nullopt, now - 48h, std::nullopt, false, true},
        {"p", std::nullopt, std::nullopt, std::nullopt, false, true},
    });
    // Expected titles run from newest to oldest with undated emails last, as "e" and "p" show. "n"
    // and "o" have the same date and keep their input order.
    const struct {
        SmartFilter::Case which;
        const char* expected;
    } cases[] = {
        {SmartFilter::Case::openChecklist, "l"},
        {SmartFilter::Case::notedNotTagged, "l n o p"},
        {SmartFilter::Case::quiet, "i j c e"},
        {SmartFilter::Case::weeklyReview, "d m"},
    };
    for (const auto& c : cases) {
        const SmartFilter filter{c.which};
        EXPECT_EQ(names(filter.apply(fixture, now, berlinZone)), QString::fromLatin1(c.expected))
            << filter.rawValue().toStdString();
        EXPECT_TRUE(filter.apply({}, now, berlinZone).empty());
    }
}

TEST(SmartFilterApply, QuietFollowsTheCompanysNewestMail) {
    // The newest mail is marked done, so it is not listed itself, yet its date alone decides
    // whether the waiting one is.
    const struct {
        std::chrono::hours newestAge;
        bool quiet;
    } cases[] = {{6 * 24h, false}, {8 * 24h, true}};
    for (const auto& c : cases) {
        const auto fixture = rows({
            {"old", c1, now - 30 * 24h, TrackerStatus::waiting},
            {"newest", c1, now - c.newestAge, TrackerStatus::done},
        });
        EXPECT_EQ(names(SmartFilter{SmartFilter::Case::quiet}.apply(fixture, now, berlinZone)),
                  c.quiet ? QStringLiteral("old") : QString());
    }
}

// Rows as the store gives them, newest first: a few recent ones (so four companies are not
// quiet), then days of tied dates, some in no company, the undated last.
std::vector<ThreadedEmail> walkedRows() {
    std::vector<QUuid> companies;
    for (int c = 0; c < 12; ++c) companies.push_back(QUuid::createUuid());
    std::vector<ThreadedEmail> out;
    for (int i = 0; i < 800; ++i) {
        ThreadItem item;
        item.id = QUuid::createUuid();
        item.title = QString::number(i);
        // Rows 0 to 5 are 1 to 6 days old. From row 6 on, up to 16 neighbours share a date: rows 6
        // to 15 are 8 days old, rows 16 to 31 are 9. The last 20 rows have no date.
        if (i < 780) item.mailDate = i < 6 ? now - 24h * (i + 1) : now - 8 * 24h - 24h * (i / 16);
        // The multipliers scatter the properties over the rows in a repeatable way: 4 rows in 11
        // get a status and every third row a tag.
        const int spread = (i * 7) % 11;
        if (spread < 4) item.status = allTrackerStatuses[std::size_t(spread % 3)];
        if ((i * 5) % 3 == 0) item.tagIDs = {tag};
        // Values 12 and 13 mean no company. The six recent rows give 0, 13, 12, 11, 10 and 9, so
        // they touch four companies.
        const int company = (i * 13) % 14;
        out.push_back({company < 12 ? std::optional(companies[std::size_t(company)]) : std::nullopt, item});
    }
    return out;
}

TEST(SmartScreenWalk, TellsTheWholeListsFirstRowsFromTheKeys) {
    const auto all = walkedRows();
    // Only these two lists can be decided from keys alone; the two that depend on notes are
    // covered further down.
    for (const SmartFilter::Case which : {SmartFilter::Case::quiet, SmartFilter::Case::weeklyReview}) {
        const SmartFilter filter{which};
        const std::vector<ThreadItem> whole = filter.apply(all, now, berlinZone);
        // At most 16 rows share a date, so screens of 17 and 50 have to reach across several
        // dates.
        for (const int rows : {1, 17, 50}) {
            SCOPED_TRACE(filter.rawValue().toStdString() + " " + std::to_string(rows));
            // Also guards the loop below, which reads the first rows of whole by index.
            ASSERT_GE(int(whole.size()), rows) << "the fixture fills the screen";
            SmartScreen screen(filter, now, berlinZone, rows);
            std::size_t taken = 0;
            for (const ThreadedEmail& row : all) {
                ++taken;
                // take answers whether the walk should go on, so the first false ends it. The key
                // holds just the fields these lists are judged by, not the item itself.
                if (!screen.take({row.item.id, row.thread, row.item.mailDate, row.item.status,
                                  !row.item.tagIDs.isEmpty()}))
                    break;
            }
            ASSERT_TRUE(screen.full());
            EXPECT_LT(taken, all.size()) << "the walk stops at a full screen";
            std::vector<QUuid> first;
            for (int i = 0; i < rows; ++i) first.push_back(whole[std::size_t(i)].id);
            EXPECT_EQ(screen.ids(), first);
        }
    }
    // A list judged by its notes takes the noted emails it may hold, the untagged ones for
    // Noted but Not Tagged, and walks on to the end: their rows judge them.
    const ThreadedKey noted{QUuid::createUuid(), std::nullopt, now - 30 * 24h, std::nullopt, false, true};
    // Copies that differ from noted in one property each, apart from the id: one is tagged, the
    // other has no note.
    ThreadedKey notedTagged = noted, plain = noted;
    notedTagged.id = QUuid::createUuid();
    notedTagged.tagged = true;
    plain.id = QUuid::createUuid();
    plain.noted = false;
    for (const auto& [which, taken] :
         {std::pair{SmartFilter::Case::openChecklist, std::vector<QUuid>{noted.id, notedTagged.id}},
          std::pair{SmartFilter::Case::notedNotTagged, std::vector<QUuid>{noted.id}}}) {
        // The screen has room for one row, yet two ids may be collected without it being full:
        // when judgesRows is true the keys only narrow down candidates, and stopping early could
        // lose emails that the rows would confirm.
        SmartScreen screen(SmartFilter{which}, now, berlinZone, 1);
        ASSERT_TRUE(screen.judgesRows());
        for (const ThreadedKey& key : {noted, notedTagged, plain}) EXPECT_TRUE(screen.take(key));
        EXPECT_FALSE(screen.full());
        EXPECT_EQ(screen.ids(), taken);
    }
}

TEST(SmartFilterValues, RawTextsTitlesAndDescriptions) {
    QStringList raws;
    // Collecting the raw texts in this loop also pins the order of allCases, and each text must
    // lead back to an equal filter.
    for (SmartFilter::Case which : SmartFilter::allCases) {
        const SmartFilter filter{which};
        raws << filter.rawValue();
        EXPECT_EQ(SmartFilter::fromRawValue(filter.rawValue()), filter);
        EXPECT_EQ(filter.id(), filter.rawValue());
    }
    EXPECT_EQ(raws, (QStringList{"openChecklist", "notedNotTagged", "quiet", "weeklyReview"}));
    // Raw texts are matched exactly: another letter case, a leading space or an empty text gives
    // no filter.
    for (const char* other : {"OpenChecklist", "Quiet", "weeklyreview", "", " quiet"})
        EXPECT_FALSE(SmartFilter::fromRawValue(QString::fromLatin1(other))) << other;
    const SmartFilter quiet{SmartFilter::Case::quiet};
    EXPECT_EQ(quiet.title(), QStringLiteral("No Reply in 7 Days"));
    EXPECT_EQ(
        quiet.description(),
        QStringLiteral("Open or waiting emails from companies whose latest email is more than 7 days old."));
    EXPECT_EQ(
        SmartFilter{SmartFilter::Case::weeklyReview}.description(),
        QStringLiteral("Tagged emails with nothing new from their company for 7 days. Mark them done or set "
                       "a reminder."));
    EXPECT_EQ(SmartFilter{SmartFilter::Case::openChecklist}.title(), QStringLiteral("Open Checklist Items"));
    EXPECT_EQ(SmartFilter{SmartFilter::Case::notedNotTagged}.title(), QStringLiteral("Noted but Not Tagged"));
    // A filter hashes just as its raw text does.
    EXPECT_EQ(qHash(quiet), qHash(QStringLiteral("quiet")));
}

}  // namespace
}  // namespace vantel::test
