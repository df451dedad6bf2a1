/*
 * Checks the organizer's value rules without a store: which stage is the fallback, when an item
 * counts as done or quiet, which job kind a role text suggests, and how field values and day texts
 * are read. Most of it is tables of input and expected result, where an empty optional means that
 * there is no answer or that the input is refused. Times are computed from a fixed instant and
 * days are read in UTC, so results don't depend on the day or the place of the run.
 */
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/DisplayStage.h"
#include "Notes/Organizer/ItemFieldDate.h"
#include "Notes/Organizer/ItemFieldKind.h"
#include "Notes/Organizer/JobKind.h"
#include "Notes/Organizer/StageInfo.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

const StageRef saved = StageRef::builtin(ApplicationStage::saved);
const StageRef applied = StageRef::builtin(ApplicationStage::applied);
const StageRef interview = StageRef::builtin(ApplicationStage::interview);
// The id is new on each run, so expectations compare with this constant and can't spell the id
// out.
const StageRef customA = StageRef::custom(QUuid::createUuid());

// Uses the raw text of each stage as its name and leaves the last flag false, so the cases differ
// only in which stages they hold and in what order.
std::vector<StageInfo> list(std::initializer_list<StageRef> refs) {
    std::vector<StageInfo> stages;
    for (const StageRef& ref : refs)
        stages.push_back(StageInfo{ref, ref.raw(), bool(ref.builtinStage()), false});
    return stages;
}

}  // namespace

TEST(TrackerValues, FallbackSkipsSavedAndTheLeftOutStage) {
    struct Case {
        std::vector<StageInfo> stages;
        std::optional<StageRef> besides;
        std::optional<StageRef> expected;
    };
    // The answer is the first stage in list order that is neither saved nor the one left out. In
    // the last row customA is left out and saved is skipped, which leaves applied. With nothing
    // left, or an empty list, there is no fallback.
    const Case cases[] = {
        {list({saved, applied, interview}), std::nullopt, applied},
        {list({saved, applied, interview}), applied, interview},
        {list({saved, applied}), applied, std::nullopt},
        {{}, std::nullopt, std::nullopt},
        {list({customA, saved, applied}), customA, applied},
    };
    for (const Case& c : cases) {
        const auto found = fallback(c.stages, c.besides);
        EXPECT_EQ(found ? std::optional(found->ref) : std::nullopt, c.expected);
    }
    // Two references built separately from one id must be equal and hash alike, or the set would
    // hold both.
    QSet<StageRef> set{customA, StageRef::custom(*customA.customID())};
    EXPECT_EQ(set.size(), 1);
}

TEST(TrackerValues, DoneQuietAndNoReplyRules) {
    const Clock::WallTime now(std::chrono::seconds(1'800'000'000));
    ApplicationSummary item;
    item.stage = applied;
    EXPECT_FALSE(item.isDone(now, {}));  // no email: never done by the quiet rule
    EXPECT_EQ(DisplayStage::of(item, now), DisplayStage::of(applied));

    // 2,592,000 seconds are exactly 30 days. At that age an applied item is still open and 30 days
    // quiet. One second more makes it done, and a done item has no quiet days.
    item.lastEmailAt = now - std::chrono::seconds(2'592'000);
    EXPECT_FALSE(item.isDone(now, {}));
    EXPECT_EQ(item.quietDays(now, {}, 14), 30);
    item.lastEmailAt = *item.lastEmailAt - std::chrono::seconds(1);
    EXPECT_TRUE(item.isDone(now, {}));
    EXPECT_TRUE(DisplayStage::of(item, now).isClosedOut());
    EXPECT_EQ(item.quietDays(now, {}, 14), std::nullopt);

    // An interview isn't closed by silence, so it goes on counting quiet days. The count starts at
    // the threshold: one hour short of 14 days gives nothing, and exactly 14 days gives 14.
    item.stage = interview;
    item.lastEmailAt = now - std::chrono::hours(14 * 24 - 1);
    EXPECT_EQ(item.quietDays(now, {}, 14), std::nullopt);
    item.lastEmailAt = now - std::chrono::hours(14 * 24);
    EXPECT_EQ(item.quietDays(now, {}, 14), 14);
    // The set passed in names further stages that count as done, whatever the age of the last
    // email.
    EXPECT_TRUE(item.isDone(now, {interview}));
    // A last email near the clock's first instant (1677) lies further back than a
    // difference of clock times holds: still no reply, and quiet for the longest span.
    item.lastEmailAt = Clock::WallTime::min();
    // The longest span is 2^63 - 1 nanoseconds, about 106,751.99 days, cut to whole days.
    EXPECT_EQ(item.quietDays(now, {}, 14), 106'751);
    // The start of 1970 is the date a mail client gives a message without one: no quiet days.
    item.lastEmailAt = Clock::WallTime{};
    EXPECT_EQ(item.quietDays(now, {}, 14), std::nullopt);
    // Only the exact start of 1970 means "no date". One second later is a real, very old date,
    // which also makes an applied item done.
    item.lastEmailAt = Clock::WallTime{} + std::chrono::seconds(1);
    EXPECT_TRUE(item.quietDays(now, {}, 14).has_value());
    item.stage = applied;
    EXPECT_TRUE(item.isDone(now, {}));
    item.stage = interview;
    item.archivedAt = now;
    EXPECT_EQ(item.quietDays(now, {}, 14), std::nullopt);

    item.stage = customA;
    // The flag alone makes the item done, without the set. The custom stage taken by itself isn't
    // closed out, while rejected is.
    item.atDoneStage = true;
    EXPECT_TRUE(item.isDone(now, {}));
    EXPECT_FALSE(DisplayStage::of(customA).isClosedOut());
    EXPECT_TRUE(DisplayStage::of(StageRef::builtin(ApplicationStage::rejected)).isClosedOut());
}

TEST(TrackerValues, JobKindsFromRoleWords) {
    // Matching ignores case but needs whole words: "International" doesn't count as intern, nor
    // "Parttime" as part time. Internship wins over trades in "Electrician Intern". A role with
    // words but no match is full time, while a blank one or the bare word "application" has no
    // kind.
    const std::pair<const char*, std::optional<JobKind>> cases[] = {
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {" aPPlication ", std::nullopt},
        {"Software Engineering Intern", JobKind::internship},
        {"Co-op Student", JobKind::internship},
        {"Summer Analyst", JobKind::internship},
        {"International Sales", JobKind::fullTime},
        {"COOP STUDENT", JobKind::internship},
        {"Coop", JobKind::fullTime},
        {"HVAC Technician", JobKind::trades},
        {"Apprentice Electrician", JobKind::trades},
        {"Part time Barista", JobKind::partTime},
        {"part-time cashier", JobKind::partTime},
        {"Parttime Clerk", JobKind::fullTime},
        {"Electrician Intern", JobKind::internship},
        {"Seasonal Welder", JobKind::trades},
    };
    for (const auto& [role, kind] : cases) EXPECT_EQ(jobKind(QString::fromUtf8(role)), kind) << role;
    EXPECT_EQ(jobKindFromRaw("fullTime"), JobKind::fullTime);
    EXPECT_EQ(jobKindFromRaw("fulltime"), std::nullopt);
}

TEST(TrackerValues, FieldValuesNormalisedByKind) {
    // Amounts come out with two decimals, no grouping and no minus on zero. Grouping must be in
    // threes, so "1,20" is refused. The size limit applies to the whole digits typed:
    // 999999999999999.995 has 15 and may round up to a 16-digit result, while 16 typed digits are
    // refused.
    const std::tuple<ItemFieldKind, const char*, std::optional<QString>> cases[] = {
        {ItemFieldKind::amount, "1,200.5", "1200.50"},
        {ItemFieldKind::amount, "1,20", std::nullopt},
        {ItemFieldKind::amount, "12 000", "12000.00"},
        {ItemFieldKind::amount, "-3", "-3.00"},
        {ItemFieldKind::amount, "0.005", "0.01"},
        {ItemFieldKind::amount, "-0.004", "0.00"},
        {ItemFieldKind::amount, "999999999999999.995", "1000000000000000.00"},
        {ItemFieldKind::amount, "1234567890123456", std::nullopt},
        {ItemFieldKind::amount, "007.1", "7.10"},
        {ItemFieldKind::amount, "1e3", std::nullopt},
        {ItemFieldKind::date, "2024-02-29", "2024-02-29"},
        {ItemFieldKind::date, "2024-02-30", std::nullopt},
        {ItemFieldKind::date, "2024-2-03", std::nullopt},
        {ItemFieldKind::person, "Ann  Lee", "Ann Lee"},
        {ItemFieldKind::person, "ann@acme.com", std::nullopt},
        {ItemFieldKind::text, "  a \n b ", "a b"},
        {ItemFieldKind::text, "   ", std::nullopt},
    };
    for (const auto& [kind, input, expected] : cases)
        EXPECT_EQ(normalized(kind, QString::fromUtf8(input)), expected) << input;
    EXPECT_TRUE(normalized(ItemFieldKind::text, QString(200, u'x')));
    EXPECT_FALSE(normalized(ItemFieldKind::text, QString(201, u'x')));
    // 150 characters but 300 scalars: the stored column counts scalars.
    EXPECT_FALSE(normalized(ItemFieldKind::text, QString::fromUtf8("e\u0301").repeated(150)));
}

TEST(TrackerValues, DayTextsReadInTheGivenZone) {
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    // 1,709,596,800 seconds are 19,787 whole days after the start of 1970, which is midnight UTC
    // on 2024-03-05.
    EXPECT_EQ(ItemFieldDate::dateFromDay("2024-03-05", utc),
              Clock::WallTime(std::chrono::seconds(1'709'596'800)));
    // Empty pieces between hyphens are dropped, so a doubled hyphen still leaves three parts.
    // "2024-03" leaves two and "2024-03-05-1" four, and both are refused.
    EXPECT_EQ(ItemFieldDate::dateFromDay("2024--03-05", utc), ItemFieldDate::dateFromDay("2024-03-05", utc));
    // A day whose start the clock cannot hold (after 2262-04-11) is no date.
    for (const char* bad :
         {"2024-03", "2024-03-05-1", "2024-03-x5", "2024-02-30", "", "2262-04-12", "9999-12-31"})
        EXPECT_EQ(ItemFieldDate::dateFromDay(bad, utc), std::nullopt) << bad;
}
