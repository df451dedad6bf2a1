// The board's columns, fold rule and drop reading.
#include "Tracker/TrackerBoard.h"

#include "Support/Uuid.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;
using Stage = ApplicationStage;

const QUuid customA = QUuid::fromString(QLatin1String("{0000000A-0000-4000-8000-000000000001}"));
const QUuid customB = QUuid::fromString(QLatin1String("{0000000B-0000-4000-8000-000000000002}"));

StageInfo builtin(Stage stage) {
    return {StageRef::builtin(stage), defaultStageName(stage), true, false};
}
// ends marks a stage that closes an application; it defaults to false, so a test has to ask for an
// ending stage.
StageInfo own(const QUuid& id, const char* name, bool ends = false) {
    return {StageRef::custom(id), QString::fromUtf8(name), false, ends};
}

// The number n goes into both the id and the role, so a test can name an item by its number: 7
// gives an id ending in 000000000007 and the role "Role 7". Equal numbers give equal ids.
ApplicationSummary item(int n, StageRef stage, std::optional<int> lastEmail) {
    ApplicationSummary summary;
    summary.id =
        QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
    summary.role = QStringLiteral("Role %1").arg(n);
    summary.stage = stage;
    // lastEmail counts seconds from the clock's epoch, so a larger number is a newer email. With
    // nullopt the field stays unset, which stands for an item without email.
    if (lastEmail) summary.lastEmailAt = Clock::WallTime(std::chrono::seconds(*lastEmail));
    return summary;
}

// Reduces the columns to item numbers, so that a whole board compares as one nested list. The
// number is read back from the role: "Role 12" from position 5 is "12". An empty column stays as
// an empty list, which keeps the positions comparable.
std::vector<std::vector<int>> numbers(const std::vector<TrackerBoard::Column>& columns) {
    std::vector<std::vector<int>> result;
    for (const auto& column : columns) {
        std::vector<int> ids;
        for (const auto& summary : column.items) ids.push_back(summary.role.mid(5).toInt());
        result.push_back(ids);
    }
    return result;
}

TEST(TrackerBoardTest, ColumnsSortItemsIntoStages) {
    const StageRef saved = StageRef::builtin(Stage::saved), applied = StageRef::builtin(Stage::applied);
    const StageRef a = StageRef::custom(customA), b = StageRef::custom(customB);
    // A well-formed reference that none of the stage lists below contains.
    const StageRef unknown =
        StageRef::custom(QUuid::fromString(QLatin1String("{FFFFFFFF-0000-4000-8000-000000000009}")));
    struct Case {
        const char* name;
        std::vector<StageInfo> stages;
        std::vector<ApplicationSummary> items;
        std::vector<std::vector<int>> columns;
    };
    // In the third case item 1 has an unknown stage and time 5. The first column is saved, so it
    // goes to applied, where item 3 with time 7 is newer and comes first: {3, 1}. In the last case
    // items 2 and 5 share time 5 and keep their given order.
    const std::vector<Case> cases{
        {"no stages, no columns", {}, {item(1, applied, 10)}, {}},
        {"stages without items", {own(customA, "A"), own(customB, "B")}, {}, {{}, {}}},
        {"unknown stage after a leading saved stage goes to the second column",
         {builtin(Stage::saved), builtin(Stage::applied), builtin(Stage::interview)},
         {item(1, unknown, 5), item(2, saved, 6), item(3, applied, 7)},
         {{2}, {3, 1}, {}}},
        {"unknown stage without a leading saved stage goes to the first column",
         {own(customA, "A"), own(customB, "B")},
         {item(1, unknown, std::nullopt), item(2, b, 3), item(3, a, 1)},
         {{3, 1}, {2}}},
        {"only saved: an unknown stage is on no column",
         {builtin(Stage::saved)},
         {item(1, unknown, 1)},
         {{}}},
        {"newest first, email-less last in given order, ties kept",
         {own(customA, "A")},
         {item(1, a, std::nullopt), item(2, a, 5), item(3, a, 9), item(4, a, std::nullopt), item(5, a, 5)},
         {{3, 2, 5, 1, 4}}},
    };
    for (const Case& c : cases) {
        const auto columns = TrackerBoard::columns(c.stages, c.items);
        EXPECT_EQ(numbers(columns), c.columns) << c.name;
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(columns.size(), c.stages.size()) << c.name;
        for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i].stage, c.stages[i]) << c.name;
    }
}

// A stage starts folded if it is rejected or ends an application, and a flip reverses that start.
// The flipped set therefore records a departure from the default, not the folded state itself.
TEST(TrackerBoardTest, FoldRule) {
    // builtin() leaves ends false, so rejected folds for being that stage and not through the ends
    // flag.
    const StageInfo rejected = builtin(Stage::rejected), applied = builtin(Stage::applied);
    const StageInfo done = own(customA, "Won", true), open = own(customB, "Lead");
    const QSet<StageRef> none, flippedDone{done.ref}, flippedOpen{open.ref}, flippedRejected{rejected.ref};
    struct Case {
        const char* name;
        StageInfo stage;
        QSet<StageRef> flipped;
        bool folded;
    };
    // Keeps the reference of open, so flippedOpen still applies to it. The default turns from open
    // to folded while the old flip stays, and the two together give an open column.
    StageInfo openNowEnds = open;
    openNowEnds.ends = true;
    const std::vector<Case> cases{
        {"rejected starts folded", rejected, none, true},
        {"rejected flipped opens", rejected, flippedRejected, false},
        {"an ending stage starts folded", done, none, true},
        {"an ending stage flipped opens", done, flippedDone, false},
        {"an ordinary stage starts open", applied, none, false},
        {"an ordinary stage flipped folds", open, flippedOpen, true},
        {"folded by hand, then marked as ending: the turns cancel", openNowEnds, flippedOpen, false},
        {"another stage's flip does not count", open, flippedDone, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TrackerBoard::isFolded(c.stage, c.flipped), c.folded) << c.name;
}

TEST(TrackerBoardTest, DropsNameOnlyLoadedItemsByStrictIds) {
    const StageRef applied = StageRef::builtin(Stage::applied);
    const std::vector<ApplicationSummary> loaded{item(1, applied, 1), item(2, applied, 2)};
    const QString one = TrackerBoard::dragText(loaded[0].id), two = TrackerBoard::dragText(loaded[1].id);
    const QUuid first = loaded[0].id, second = loaded[1].id;
    struct Case {
        const char* name;
        QString text;
        std::vector<QUuid> ids;
    };
    // The result follows the order of the text, not of the loaded items. A line counts when the
    // whole of it is an id without braces, in either letter case, that belongs to a loaded item;
    // other lines are skipped without spoiling the rest.
    const std::vector<Case> cases{
        {"one id", one, {first}},
        {"several ids in text order", two + QLatin1Char('\n') + one, {second, first}},
        {"lower case", one.toLower(), {first}},
        {"CRLF lines", one + QStringLiteral("\r\n") + two + QStringLiteral("\r\n"), {first, second}},
        {"an id twice counts once", one + QLatin1Char('\n') + one, {first}},
        {"a foreign UUID", newUUIDString(), {}},
        {"braces", QLatin1Char('{') + one + QLatin1Char('}'), {}},
        {"garbage", QStringLiteral("hello\nDROP TABLE x"), {}},
        {"empty text", QString(), {}},
        {"id inside other text", QStringLiteral("x") + one, {}},
        {"garbage lines are skipped, ids kept", QStringLiteral("junk\n") + two, {second}},
    };
    for (const Case& c : cases) EXPECT_EQ(TrackerBoard::droppedItems(c.text, loaded), c.ids) << c.name;
    // 32 hexadecimal digits and 4 hyphens: the drag text carries no braces, in line with the
    // braced case above being refused.
    EXPECT_EQ(one.size(), 36);
}

}  // namespace
}  // namespace vantel::test
