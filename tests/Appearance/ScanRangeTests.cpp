/*
 * Pins down how a scan range is stored, clamped and turned into a start date, and how an estimated
 * mail count is worded. The tests call the value types directly and share no objects. Only the
 * first touches process-wide state, the default QLocale, and it puts that back at its end.
 */
#include "Appearance/ScanRange.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace vantel;

TEST(ScanRange, RoughCountKeepsTwoDigitsAndEnglishGrouping) {
    const QLocale before;
    // A count formatted with this default locale would read "1.300", so the commas expected below
    // show that the wording ignores it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // groups with "."
    // Two significant digits stay and halves go up: 1250 is 12.5 hundreds, which becomes 13
    // hundreds. A negative count is worded like zero.
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "about 0 emails"},
        {0, "about 0 emails"},
        {1, "about 1 email"},
        {2, "about 2 emails"},
        {99, "about 99 emails"},
        {100, "about 100 emails"},
        {149, "about 150 emails"},
        {994, "about 990 emails"},
        {995, "about 1,000 emails"},
        {1250, "about 1,300 emails"},
        {12345, "about 12,000 emails"},
        {99999, "about 100,000 emails"},
        {1234567, "about 1,200,000 emails"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(ScanPlan::roughCount(count), text) << count;
    QLocale::setDefault(before);
}

TEST(ScanRange, CodingClampsAndIgnoresOtherMembers) {
    const ScanRange range{3, ScanUnit::weeks, true};
    EXPECT_EQ(range.encoded(), R"({"amount":3,"unit":"weeks","all":true})");
    EXPECT_EQ(ScanRange::decode(range.encoded()), range);
    // A whole amount outside 1 to 999 is clamped, even one too large for a signed 64-bit integer.
    // A missing member, a fraction, an unknown unit or a number in place of a bool rejects the
    // whole text.
    const std::pair<const char*, std::optional<ScanRange>> cases[] = {
        {R"({"amount":0,"unit":"days","all":false})", ScanRange{1, ScanUnit::days, false}},
        {R"({"amount":5000,"unit":"years","all":false})", ScanRange{999, ScanUnit::years, false}},
        {R"({"amount":18446744073709551615,"unit":"days","all":false})",
         ScanRange{999, ScanUnit::days, false}},
        {R"({"all":true,"extra":[1],"unit":"weeks","amount":3})", range},
        {R"({"amount":3,"unit":"weeks"})", std::nullopt},
        {R"({"amount":3.5,"unit":"weeks","all":true})", std::nullopt},
        {R"({"amount":3,"unit":"fortnights","all":true})", std::nullopt},
        {R"({"amount":3,"unit":"weeks","all":1})", std::nullopt},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ScanRange::decode(text), expected) << text;
}

TEST(ScanRange, AmountSetterClampsAndAllKeepsTheRest) {
    ScanRange range;
    EXPECT_EQ(range, (ScanRange{6, ScanUnit::months, false}));
    for (const auto& [given, stored] : {std::pair{0, 1}, {-3, 1}, {1000, 999}, {42, 42}}) {
        range.setAmount(given);
        EXPECT_EQ(range.amount(), stored) << given;
    }
    // The loop's last pair leaves 42 behind, and the next check relies on it.
    range.all = true;
    EXPECT_EQ(range, (ScanRange{42, ScanUnit::months, true}));
    EXPECT_EQ(title(ScanUnit::days), "Days");
    EXPECT_EQ(title(ScanUnit::years), "Years");
}

TEST(ScanRange, EarliestDateStepsBackInTheCalendar) {
    const QTimeZone zone("Europe/Berlin");
    const QDateTime august31(QDate(2025, 8, 31), QTime(10, 30), zone);
    // Six months back from 31 August would be 31 February, so the day drops to the 28th while the
    // local clock time stays 10:30.
    EXPECT_EQ(ScanRange(6, ScanUnit::months, false).earliestDate(august31),
              QDateTime(QDate(2025, 2, 28), QTime(10, 30), zone));
    EXPECT_EQ(ScanRange(2, ScanUnit::weeks, false).earliestDate(august31),
              QDateTime(QDate(2025, 8, 17), QTime(10, 30), zone));
    EXPECT_EQ(ScanRange(3, ScanUnit::days, false).earliestDate(august31),
              QDateTime(QDate(2025, 8, 28), QTime(10, 30), zone));
    EXPECT_EQ(
        ScanRange(1, ScanUnit::years, false).earliestDate(QDateTime(QDate(2024, 2, 29), QTime(9, 0), zone)),
        QDateTime(QDate(2023, 2, 28), QTime(9, 0), zone));
    EXPECT_EQ(ScanRange(6, ScanUnit::months, true).earliestDate(august31), std::nullopt);
}
