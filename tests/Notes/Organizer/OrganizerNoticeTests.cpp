/*
 * Checks the wording a user sees for failures and for due days. Errors are mapped to a notice
 * first and the notice to its text, whether the error arrives as an exception object or as an
 * exception_ptr. Due days are stored as text and labelled against a time, zone and locale that the
 * tests pass in, so the results do not depend on the machine's settings.
 */
#include "Notes/Organizer/DueDay.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerNotice.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantel {
namespace {

TEST(OrganizerNotices, EveryErrorBecomesANotice) {
    using C = OrganizerError::Case;
    EXPECT_EQ(organizerNotice(OrganizerError(C::nameTaken)), OrganizerNotice::nameTaken);
    EXPECT_EQ(organizerNotice(OrganizerError(C::alreadyInChain)), OrganizerNotice::alreadyInChain);
    // These cases share the general failure notice, whatever code or version they carry.
    for (const OrganizerError& failure :
         {OrganizerError(C::invalidColor), OrganizerError(C::invalidDueDate), OrganizerError(C::invalidValue),
          OrganizerError::unsupportedSchema(3), OrganizerError::database(5, QStringLiteral("busy"))})
        EXPECT_EQ(organizerNotice(failure), OrganizerNotice::failure);
    EXPECT_EQ(organizerNotice(std::runtime_error("x")), OrganizerNotice::failure);
    EXPECT_EQ(organizerNotice(std::make_exception_ptr(OrganizerError(C::notFound))),
              OrganizerNotice::notFound);
    // An int is not a std::exception, so the mapping must also survive a thrown value of an
    // unrelated type.
    EXPECT_EQ(organizerNotice(std::make_exception_ptr(42)), OrganizerNotice::failure);
    EXPECT_EQ(text(OrganizerNotice::failure),
              QStringLiteral("The notes database reported an error. Nothing was changed."));
    EXPECT_EQ(text(OrganizerNotice::invalidName),
              QStringLiteral("Use 1 to 80 characters, without line breaks."));
    EXPECT_EQ(text(OrganizerNotice::invalidViewDefinition),
              QStringLiteral("Use up to 200 characters of search text and up to 20 tags."));
}

TEST(DueDay, LabelsRelativeToToday) {
    const QTimeZone zone = QTimeZone::utc();
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    // One minute before midnight, the next day is still "tomorrow": the label compares calendar
    // days in the zone, not elapsed hours.
    const QDateTime lateEvening(QDate(2025, 3, 4), QTime(23, 59), zone);
    EXPECT_EQ(DueDay::label(QStringLiteral("2025-03-05"), false, lateEvening, zone, locale),
              QStringLiteral("Due tomorrow"));
    EXPECT_EQ(DueDay::label(QStringLiteral("2025-03-04"), true, lateEvening, zone, locale),
              QStringLiteral("Due today"));
    EXPECT_EQ(DueDay::label(QStringLiteral("2025-03-01"), false, lateEvening, zone, locale),
              QStringLiteral("Overdue since 1 Mar 2025"));
    // The flag changes only the wording for a past day: the same date reads "Overdue since" when
    // it is false and plain "Due" when it is true.
    EXPECT_EQ(DueDay::label(QStringLiteral("2025-03-01"), true, lateEvening, zone, locale),
              QStringLiteral("Due 1 Mar 2025"));
    EXPECT_EQ(DueDay::label(QStringLiteral("2025-03-10"), false, lateEvening, zone, locale),
              QStringLiteral("Due 10 Mar 2025"));
    // An impossible day, a day without zero padding and an empty text all give the neutral label
    // instead of an error.
    for (const char* bad : {"2025-02-30", "2025-3-5", ""})
        EXPECT_EQ(DueDay::label(QString::fromLatin1(bad), false, lateEvening, zone, locale),
                  QStringLiteral("Due date"));
}

TEST(DueDay, TheLocaleOrdersDayMonthAndYear) {
    const QTimeZone zone("America/New_York");
    // Daylight saving starts in New York on 9 March 2025, between this moment and the due day, so
    // the span is not a whole number of 24-hour days.
    const QDateTime now(QDate(2025, 3, 4), QTime(9, 0), zone);
    struct Case {
        QLocale locale;
        QString due;
    };
    for (const Case& c : std::vector<Case>{
             {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Due Mar 10, 2025")},
             {QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("Due 10 Mar 2025")},
             {QLocale(QLocale::German, QLocale::Germany), QStringLiteral(u"Due 10. M\u00e4rz 2025")},
         })
        EXPECT_EQ(DueDay::label(QStringLiteral("2025-03-10"), false, now, zone, c.locale), c.due)
            << c.locale.name().toStdString();
}

TEST(DueDay, DayTextRoundTrips) {
    const QTimeZone zone("Europe/Berlin");
    const auto date = DueDay::date(QStringLiteral("2024-02-29"), zone);
    // Stops the test here, because the optional is dereferenced below.
    ASSERT_TRUE(date);
    EXPECT_EQ(date->toTimeZone(zone).time(), QTime(0, 0));
    EXPECT_EQ(DueDay::string(*date, zone), QStringLiteral("2024-02-29"));
    // A year below 1000 is padded to four digits, which keeps the text in the fixed-width form.
    EXPECT_TRUE(DueDay::string(QDateTime(QDate(987, 6, 1), QTime(12, 0), zone), zone)
                    .startsWith(QStringLiteral("0987-")));
}

}  // namespace
}  // namespace vantel
