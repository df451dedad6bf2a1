/*
 * Table-driven checks of the text rules for organizer names, titles, colours and days, followed by
 * the status texts and the comparison of errors. No database is opened: literals go straight into
 * static functions and the results are compared. A name that cannot be used comes back as nullopt,
 * whereas a title falls back to a placeholder. Name keys are built from cleaned names, so the last
 * key check runs both steps in that order.
 */
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/TrackerStatus.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

// Takes a string because one visible character may need several UTF-16 units, which QString(count,
// QChar) cannot repeat.
QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(OrganizerNamingCleanName, CollapsesAndCountsScalars) {
    struct Row {
        QString input;
        std::optional<QString> expected;
    };
    // U+1F600 takes two UTF-16 units, so 80 copies have a size() of 160. The rows with 80 and 81
    // copies show that the limit counts scalars, not QString units.
    const QString grin = u"\U0001F600"_s;
    // Tab, newline and U+0085 act as white space and collapse to one space, while other control
    // characters such as U+0007 and U+009F reject the whole name.
    const Row rows[] = {
        {"  Job\tSearch\n", "Job Search"},
        {u"Job\u0085Search"_s, "Job Search"},
        {u"a\u00a0\u3000b\u2028c"_s, "a b c"},
        {"Bell\x07", std::nullopt},
        {u"x\u009fy"_s, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {repeated(grin, 80), repeated(grin, 80)},
        {repeated(grin, 81), std::nullopt},
        {repeated(u"e\u0301"_s, 80), repeated(u"\u00e9"_s, 80)},  // composed before counting
        {u"Caf\u0065\u0301"_s, u"Caf\u00e9"_s},
        {u"a\u200Bb"_s, u"a\u200Bb"_s},  // format characters are kept
    };
    for (const Row& row : rows)
        EXPECT_EQ(OrganizerNaming::cleanName(row.input), row.expected) << row.input.left(30).toStdString();
}

TEST(OrganizerNamingCleanTitle, NeverEmptyAndCutAt500Scalars) {
    struct Row {
        std::optional<QString> input;
        QString expected;
    };
    // Here a control character separates words instead of rejecting the text. The cut comes before
    // the final trim: 499 letters, a space and 100 more letters are cut to 500 scalars, then lose
    // the trailing space and end at 499.
    const Row rows[] = {
        {std::nullopt, "(No subject)"},
        {"", "(No subject)"},
        {"  \n ", "(No subject)"},
        {"\x01\x02", "(No subject)"},
        {"Two\x01words", "Two words"},
        {QString(600, u'a'), QString(500, u'a')},
        {QString(499, u'a') + " " + QString(100, u'b'), QString(499, u'a')},
        {repeated(u"\U0001F600"_s, 501), repeated(u"\U0001F600"_s, 500)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OrganizerNaming::cleanTitle(row.input), row.expected)
            << row.input.value_or("<none>").left(30).toStdString();
}

// Name keys are stored: these vectors must never change.
TEST(OrganizerNamingNameKey, PinnedVectors) {
    struct Row {
        QString name, key;
    };
    const Row rows[] = {
        {"Job Search", "job search"},
        {u"Stra\u00dfe"_s, "strasse"},
        {u"STRASSE"_s, "strasse"},
        {u"\u1E9E"_s, "ss"},
        {u"\u0130zmir"_s, u"i\u0307zmir"_s},
        {u"\u0131"_s, u"\u0131"_s},  // dotless i has no case fold
        {u"Caf\u00c9"_s, u"caf\u00e9"_s},
        {u"\U0001F600 Fun"_s, u"\U0001F600 fun"_s},
        {u"\u03A3\u03BF\u03C6\u03AF\u03B1\u03C2"_s, u"\u03C3\u03BF\u03C6\u03AF\u03B1\u03C3"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OrganizerNaming::nameKey(row.name), row.key) << row.name.toStdString();
    // Names differing only in case or in composed versus decomposed accents collide.
    EXPECT_EQ(OrganizerNaming::nameKey(*OrganizerNaming::cleanName(u"CAFE\u0301"_s)),
              OrganizerNaming::nameKey(*OrganizerNaming::cleanName(u"caf\u00e9"_s)));
}

TEST(OrganizerNamingColor, HashAndSixHexDigits) {
    for (const std::optional<QString>& ok :
         {std::optional<QString>(), std::optional<QString>("#1a2B3c"), std::optional<QString>("#FFFFFF")})
        EXPECT_TRUE(OrganizerNaming::isValidColor(ok));
    // The last entry decodes to seven characters, the right length, so only the check on hex
    // digits can refuse it.
    for (const char* bad : {"", "#FFF", "FFFFFF", "#GGGGGG", "#FFFFFF ", "#FFFFF\xc3\xa9"})
        EXPECT_FALSE(OrganizerNaming::isValidColor(QString::fromUtf8(bad))) << bad;
    // QChar::isDigit accepts this character too, so the rule has to compare against ASCII digits.
    EXPECT_FALSE(OrganizerNaming::isValidColor(u"#FFFFF\uFF10"_s));  // full-width digit
}

TEST(OrganizerNamingDay, ProlepticGregorianDays) {
    // 10 October 1582 lies in the gap left by the historical calendar switch, yet it counts as a
    // day here because Gregorian rules run backwards without a break.
    for (const char* ok :
         {"2024-02-29", "0001-01-01", "2000-02-29", "9999-12-31", "1582-10-10", "1600-02-29"})
        EXPECT_TRUE(OrganizerNaming::isValidDay(ok)) << ok;
    // Several of these are ten characters long, such as "+024-01-01" and "2024--1-01", so checking
    // the length and then parsing signed numbers would let them through. 1500 was a leap year only
    // in the Julian calendar.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "2024-01-00",
                            "0000-01-01", "2024-1-01", "2024/01/01", "20240-1-01", "2024-02-29 ",
                            "1900-02-29", "1500-02-29", "+024-01-01", "2024--1-01", ""})
        EXPECT_FALSE(OrganizerNaming::isValidDay(bad)) << bad;
    EXPECT_FALSE(OrganizerNaming::isValidDay(u"\uFF12024-01-01"_s));
}

TEST(OrganizerNamingStatus, ExactTextsAndJson) {
    EXPECT_EQ(trackerStatusFromRaw("waiting"), TrackerStatus::waiting);
    EXPECT_EQ(trackerStatusFromRaw("Open"), std::nullopt);
    EXPECT_EQ(trackerStatusFromRaw(""), std::nullopt);
    // The round trip covers each listed status, so a new one whose text does not parse back fails
    // here.
    for (TrackerStatus status : allTrackerStatuses) EXPECT_EQ(trackerStatusFromRaw(rawValue(status)), status);
    EXPECT_EQ(nlohmann::json(TrackerStatus::done).dump(), "\"done\"");
    EXPECT_EQ(nlohmann::json::parse("\"open\"").get<TrackerStatus>(), TrackerStatus::open);
    // An unknown text has to throw. The stock nlohmann enum macro would quietly return its first
    // entry instead.
    EXPECT_THROW(nlohmann::json::parse("\"Done\"").get<TrackerStatus>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json::parse("1").get<TrackerStatus>(), nlohmann::json::exception);
}

TEST(OrganizerNamingError, ComparedByCaseAndPayload) {
    EXPECT_EQ(OrganizerError::database(5, "busy"), OrganizerError::database(5, "busy"));
    EXPECT_NE(OrganizerError::database(5, "busy"), OrganizerError::database(6, "busy"));
    EXPECT_NE(OrganizerError::unsupportedSchema(0), OrganizerError::unsupportedSchema(2));
    EXPECT_NE(OrganizerError(OrganizerError::Case::invalidName),
              OrganizerError(OrganizerError::Case::nameTaken));
    // Caught through the base class to show that what() works there. The text does not include the
    // version number.
    try {
        throw OrganizerError::unsupportedSchema(2);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "unsupported schema");
    }
}
