// The stage-flow links and reached counts, and the item timeline's lines.
#include "Tracker/ApplicationFlow.h"
#include "Tracker/ItemTimeline.h"

#include "Support/Uuid.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;
using Stage = ApplicationStage;

FlowNode node(Stage stage) {
    return FlowNode::of(stage);
}
// The text has to be a well-formed UUID; QUuid turns anything else into the null ID, and two such
// nodes could no longer be told apart.
FlowNode customNode(const char* id) {
    return FlowNode::of(StageRef::custom(QUuid::fromString(QLatin1String(id))));
}

// The two results count differently. A link counts every move between neighbours in a path, while
// reached counts each path once per node, however often the item came back to it.
TEST(ApplicationFlowTest, LinksAndReachedCounts) {
    struct Case {
        const char* name;
        std::vector<FlowPath> paths;
        std::vector<FlowLink> links;
        QHash<FlowNode, int> reached;
    };
    const FlowNode applied = node(Stage::applied), interview = node(Stage::interview),
                   offer = node(Stage::offer), rejected = node(Stage::rejected);
    // For applied, interview, applied, interview the moves are two forward and one back, but each
    // stage is reached once because it is a single item. With three items, applied is reached 3
    // times and its links split into 2 to interview and 1 to rejected.
    const std::vector<Case> cases{
        {"no paths", {}, {}, {}},
        {"applied alone", {{applied}}, {}, {{applied, 1}}},
        {"a repeated node collapses",
         {{applied, applied, interview}},
         {{applied, interview, 1}},
         {{applied, 1}, {interview, 1}}},
        {"repeated moves count each time",
         {{applied, interview, applied, interview}},
         {{applied, interview, 2}, {interview, applied, 1}},
         {{applied, 1}, {interview, 1}}},
        {"three items",
         {{applied, interview}, {applied, interview, offer}, {applied, rejected}},
         {{applied, interview, 2}, {applied, rejected, 1}, {interview, offer, 1}},
         {{applied, 3}, {interview, 2}, {offer, 1}, {rejected, 1}}},
    };
    for (const Case& c : cases) {
        // The links are compared as a vector, so their order is part of the result: by source
        // first, then by target. The reached counts are a hash and have no order.
        EXPECT_EQ(ApplicationFlow::links(c.paths), c.links) << c.name;
        EXPECT_EQ(ApplicationFlow::reached(c.paths), c.reached) << c.name;
    }
}

TEST(ApplicationFlowTest, LinksFollowBuiltInThenCustomIdsThenNoReply) {
    // The two IDs differ only in their last digit, 9 against a, so the order between custom stages
    // depends on that digit alone.
    const FlowNode nine = customNode("{00000000-0000-4000-8000-000000000009}");
    const FlowNode letter =
        customNode("{00000000-0000-4000-8000-00000000000a}");  // lower case in, upper case keyed
    const FlowNode applied = node(Stage::applied), saved = node(Stage::saved);
    // Listed out of order on purpose, so the expected order cannot come from the input. Each path
    // is one move, which gives every link a count of 1.
    const std::vector<FlowPath> paths{{letter, FlowNode::noReply()},
                                      {nine, applied},
                                      {applied, FlowNode::noReply()},
                                      {applied, letter},
                                      {applied, nine},
                                      {applied, node(Stage::rejected)},
                                      {saved, applied},
                                      {FlowNode::noReply(), saved}};
    // The same ranking applies on both sides. The sources run saved, applied, nine, letter, no
    // reply; within applied the targets run rejected, nine, letter, no reply.
    const std::vector<FlowLink> expected{{saved, applied, 1},
                                         {applied, node(Stage::rejected), 1},
                                         {applied, nine, 1},
                                         {applied, letter, 1},
                                         {applied, FlowNode::noReply(), 1},
                                         {nine, applied, 1},
                                         {letter, FlowNode::noReply(), 1},
                                         {FlowNode::noReply(), saved, 1}};
    EXPECT_EQ(ApplicationFlow::links(paths), expected);
}

// Builds events and emails by hand and turns them into rows through a fixed locale and name
// function, so the expected texts do not depend on the machine's settings.
class TimelineTest : public ::testing::Test {
protected:
    // The default time suits tests that look only at the text. The ID is new on every call, so a
    // row can be traced back to its own event.
    static ItemEvent event(ItemEvent::Kind kind, std::optional<QString> oldValue,
                           std::optional<QString> newValue, Clock::WallTime at = Clock::WallTime(1000s)) {
        return {QUuid::createUuid(), kind, std::move(oldValue), std::move(newValue), at};
    }
    static ApplicationEmail email(std::optional<QString> title, std::optional<Clock::WallTime> date) {
        ApplicationEmail result;
        result.id = QUuid::createUuid();
        result.title = std::move(title);
        result.mailDate = date;
        return result;
    }
    // UTC is the default zone, which keeps a due date near midnight on a known day; a test about
    // zones passes its own.
    std::vector<ItemTimeline::Row> rows(const std::vector<ApplicationEmail>& emails,
                                        const std::vector<ItemEvent>& events,
                                        const QTimeZone& zone = QTimeZone("UTC")) const {
        return ItemTimeline::rows(emails, events, name, zone,
                                  QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Works for exactly one event; if it gave no row, at() would throw instead of comparing an
    // empty text.
    QString text(const ItemEvent& e) const { return rows({}, {e}).at(0).text; }

    // Takes the place of the stage name lookup. Every custom stage becomes "Lead" whatever its ID,
    // and an unknown value comes back unchanged.
    const std::function<QString(const QString&)> name = [](const QString& stored) {
        if (stored == QLatin1String("applied")) return QStringLiteral("Applied");
        if (stored.startsWith(QLatin1String("custom:"))) return QStringLiteral("Lead");
        return stored;
    };
};

TEST_F(TimelineTest, EveryEventText) {
    using Kind = ItemEvent::Kind;
    const QString customStage = QStringLiteral("custom:") + uuidString(QUuid::createUuid());
    struct Case {
        ItemEvent event;
        QString text;
    };
    // For created events the old value acts as a marker: "merge" and "merge-value" choose their
    // own wording, while "import" reads like no marker. Deadlines are milliseconds since 1970 as
    // text, so 1718409600000 is midnight UTC on June 15, 2024. A missing or non-numeric deadline
    // counts as removed.
    const std::vector<Case> cases{
        {event(Kind::created, std::nullopt, "applied"), "Added at Applied"},
        {event(Kind::created, "import", "applied"), "Added at Applied"},
        {event(Kind::created, std::nullopt, std::nullopt), "Added"},
        {event(Kind::created, "merge", std::nullopt), "Merged in another item"},
        {event(Kind::created, "merge", "Acme · Engineer"), "Merged in Acme · Engineer"},
        {event(Kind::created, "merge-value", "Value: 10.00"), "Kept from the merge: Value: 10.00"},
        {event(Kind::created, "merge-value", std::nullopt), "Kept from the merge: "},
        {event(Kind::stage, "applied", customStage), "Moved to Lead"},
        {event(Kind::stage, "applied", std::nullopt), "Moved to "},
        {event(Kind::deadline, std::nullopt, "1718409600000"), "Due Jun 15"},
        {event(Kind::deadline, "1718409600000", std::nullopt), "Due date removed"},
        {event(Kind::deadline, std::nullopt, "soon"), "Due date removed"},
        {event(Kind::archived, std::nullopt, std::nullopt), "Archived"},
        {event(Kind::unarchived, std::nullopt, std::nullopt), "Back from the archive"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.event), c.text) << c.text.toStdString();
    EXPECT_TRUE(rows({}, {}).empty());
}

TEST_F(TimelineTest, DueDatesAreWrittenInTheCalendarsZone) {
    // 2024-06-15 02:00 UTC is still June 14 in New York.
    const ItemEvent due = event(ItemEvent::Kind::deadline, std::nullopt, "1718416800000");
    EXPECT_EQ(rows({}, {due}, QTimeZone("UTC")).at(0).text, "Due Jun 15");
    // New York is four hours behind UTC in June, so the same instant falls at 22:00 on the day
    // before.
    EXPECT_EQ(rows({}, {due}, QTimeZone("America/New_York")).at(0).text, "Due Jun 14");
}

// An email without a date comes before everything else. At equal times events precede emails, and
// emails keep the order they were given in.
TEST_F(TimelineTest, OldestFirstEventsBeforeEmailsOfTheSameMoment) {
    const Clock::WallTime moment(5000s);
    const ApplicationEmail first = email("First", moment), second = email(std::nullopt, moment),
                           undated = email("Undated", std::nullopt);
    const ItemEvent archived = event(ItemEvent::Kind::archived, std::nullopt, std::nullopt, moment);
    const ItemEvent earlier =
        event(ItemEvent::Kind::unarchived, std::nullopt, std::nullopt, Clock::WallTime(10s));
    // The undated email is passed last and the earlier event after the later one, so the expected
    // order can only come from sorting.
    const auto result = rows({first, second, undated}, {archived, earlier});
    QStringList texts;
    for (const auto& row : result) texts << row.text;
    EXPECT_EQ(texts, (QStringList{"Undated", "Back from the archive", "Archived", "First", "(no subject)"}));
    EXPECT_EQ(result[0].email, undated);
    // Only rows made from emails carry one; an event's row is recognised by its ID, which is the
    // event's own.
    EXPECT_FALSE(result[1].email);
    EXPECT_EQ(result[2].id, archived.id);
    EXPECT_EQ(result[3].date, moment);
}

}  // namespace
}  // namespace vantel::test
