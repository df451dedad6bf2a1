#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/Organizer/SearchQuery.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

const QTimeZone berlin("Europe/Berlin");

Clock::WallTime utc(const char* iso) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return *wallTimeOf(time.toSecsSinceEpoch());
}

QString keyOf(const char* address) {
    return SenderNormalizer::normalize(QString::fromUtf8(address))->senderKey;
}

SearchQuery words(QStringList list) {
    SearchQuery query;
    query.words = std::move(list);
    return query;
}

struct ParseCase {
    const char* text;
    SearchQuery expected;
};

SearchQuery with(SearchQuery query, auto&& change) {
    change(query);
    return query;
}

TEST(SearchQueryParse, TokensOperatorsAndLimits) {
    const QStringList nine = {"a", "b", "c", "d", "e", "f", "g", "h"};
    const ParseCase cases[] = {
        {"", {}},
        {" \t\n\u2003\u3000\r\n ", {}},
        {"FROM:Ann.Lee@Example.COM is:Waiting", with(SearchQuery{},
                                                     [](SearchQuery& q) {
                                                         q.senderKey = keyOf("ann.lee@example.com");
                                                         q.status = TrackerStatus::waiting;
                                                     })},
        {"is:later has:reminders from: from:nobody after:2024-2-5",
         words({"is:later", "has:reminders", "from:", "from:nobody", "after:2024-2-5"})},
        {"HAS:REMINDER", with(SearchQuery{}, [](SearchQuery& q) { q.hasReminder = true; })},
        {"is:open is:done", with(SearchQuery{}, [](SearchQuery& q) { q.status = TrackerStatus::done; })},
        {"from:a@x.com from:<B@Y.org>",
         with(SearchQuery{}, [](SearchQuery& q) { q.senderKey = keyOf("b@y.org"); })},
        // Thirteen tokens: the thirteenth is not read, operator or not.
        {"1 2 3 4 5 6 7 8 9 10 11 12 is:done", words({"1", "2", "3", "4", "5", "6", "7", "8"})},
        // Words beyond the eighth go; operators among the first twelve tokens still count.
        {"a b c d e f g h i j is:open",
         with(words(nine), [](SearchQuery& q) { q.status = TrackerStatus::open; })},
        {"50% a_b back\\slash", words({"50%", "a_b", "back\\slash"})},
        {"\"Job Offer\" x:y:z", words({"\"job", "offer\"", "x:y:z"})},
        // Full lower-casing, nothing more: no folding, no composition.
        {"ÉMILE STRASSE Straße E\u0301", words({"émile", "strasse", "straße", "e\u0301"})},
        {"a\u00a0b\u2028c", words({"a", "b", "c"})},
    };
    for (const ParseCase& c : cases) {
        const SearchQuery parsed = SearchQuery::parse(QString::fromUtf8(c.text), berlin);
        EXPECT_EQ(parsed.words, c.expected.words) << c.text;
        EXPECT_EQ(parsed, c.expected) << c.text;
        EXPECT_EQ(parsed.isEmpty(), c.expected.isEmpty()) << c.text;
    }
}

struct DayCase {
    const char* text;
    std::optional<Clock::WallTime> after;
    std::optional<Clock::WallTime> before;
    QStringList words;
};

TEST(SearchQueryParse, DaysAreRealCalendarDaysInTheZone) {
    const DayCase cases[] = {
        {"after:2024-02-29", utc("2024-02-28T23:00:00Z"), {}, {}},
        {"after:2024-02-30 before:2023-02-29 after:2024-13-01",
         {},
         {},
         {"after:2024-02-30", "before:2023-02-29", "after:2024-13-01"}},
        // Exactly ten characters, ASCII digits only.
        {"after:2024-03-5 after:2024-03-055 after:٢٠٢٤-03-05",
         {},
         {},
         {"after:2024-03-5", "after:2024-03-055", "after:٢٠٢٤-03-05"}},
        {"after:2024-3--05", utc("2024-03-04T23:00:00Z"), {}, {}},
        {"after:2024-0a-05 before:2024-03-x5", {}, {}, {"after:2024-0a-05", "before:2024-03-x5"}},
        // before: is the start of the next calendar day, so the typed day is included.
        {"before:2024-03-05", {}, utc("2024-03-05T23:00:00Z"), {}},
        // Across the spring change the day is 23 hours long, not 24.
        {"after:2024-03-31 before:2024-03-31", utc("2024-03-30T23:00:00Z"), utc("2024-03-31T22:00:00Z"), {}},
        // A later day of the same kind replaces the earlier one.
        {"before:2024-01-01 before:2024-10-27", {}, utc("2024-10-27T23:00:00Z"), {}},
        // Beyond what a wall time can hold: a word, never an overflow.
        {"after:1500-01-01 before:999999-1-1", {}, {}, {"after:1500-01-01", "before:999999-1-1"}},
    };
    for (const DayCase& c : cases) {
        const SearchQuery parsed = SearchQuery::parse(QString::fromUtf8(c.text), berlin);
        EXPECT_EQ(parsed.after, c.after) << c.text;
        EXPECT_EQ(parsed.before, c.before) << c.text;
        EXPECT_EQ(parsed.words, c.words) << c.text;
    }
}

TEST(SearchQueryParse, DayWithoutMidnightStartsAtItsFirstMoment) {
    // Santiago moved its clocks from 00:00 to 01:00 on 8 September 2024.
    const QTimeZone santiago("America/Santiago");
    const SearchQuery parsed =
        SearchQuery::parse(QStringLiteral("after:2024-09-08 before:2024-09-07"), santiago);
    EXPECT_EQ(parsed.after, utc("2024-09-08T04:00:00Z"));
    EXPECT_EQ(parsed.before, utc("2024-09-08T04:00:00Z"));
}

}  // namespace
}  // namespace vantel::test
