// Events read from a note line, or from a tracker's due dates, written as an iCalendar file
// (RFC 5545) for the calendar application to open. Pure except for open() and the two
// offers, which ask the user through modal alerts and run inside the user's command.
#pragma once

#include "Appearance/Alerting.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ItemFieldDate.h"
#include "Support/Clock.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace vantel {

struct CalendarEvent {
    QString title;
    Clock::WallTime start;
    Clock::WallTime end;  // exclusive; for an all-day event the start of the next day
    bool allDay = false;

    bool operator==(const CalendarEvent&) const = default;
};

// Hands a written file to the desktop's calendar application (the application opening
// .ics files); whether it accepted the file is not observed.
class CalendarOpening {
public:
    virtual ~CalendarOpening() = default;
    virtual void open(const QString& path) = 0;
};

// The desktop's default application for .ics files, asked through the desktop services.
class DesktopCalendarOpener final : public CalendarOpening {
public:
    void open(const QString& path) override;
};

// What an offer needs: where it asks, where the file goes, "now" and the user's calendar.
struct CalendarAsking {
    Alerting& alerts;
    CalendarOpening& opener;
    const Clock& clock;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;
    QString folder;  // empty: eventsFolder()
};

class CalendarHandOff {
public:
    // Fixed for ever: re-handed tracker dates must keep matching their events.
    static inline const QString uidSuffix = QStringLiteral("@calendar.vantel.invalid");

    // The first date of the line, titled by what is left of it; nothing without a date.
    static std::optional<CalendarEvent> event(const QString& line, Clock::WallTime now,
                                              const QTimeZone& zone);
    static QString ics(const std::vector<std::pair<CalendarEvent, QUuid>>& events, Clock::WallTime now,
                       const QTimeZone& zone);
    // The SUMMARY value: controls other than line breaks dropped, then \ ; , and line breaks escaped.
    static QString escaped(const QString& title);
    // "Vantel Events" in the private temporary folder.
    static QString eventsFolder();
    // Writes the text to a new owner-only "<uuid>.ics" in `folder` and hands it to the
    // opener; false when the file could not be written (nothing is opened then).
    static bool open(const QString& text, CalendarOpening& opener, const QString& folder = eventsFolder());
    // Asks to add the line's event and hands a fresh file over; true when it was handed over.
    // A line without a date, and a file that cannot be written, are explained instead.
    static bool offer(const QString& line, const CalendarAsking& asking);
    // The alert that asks to add `event`: its start in the complete date style, with the
    // short time unless it is all-day.
    static Alert question(const CalendarEvent& event, const QTimeZone& zone, const QLocale& locale);
    static const Alert& noDate();
    static const Alert& writeFailed();
    // An all-day event on the day of `date` in `zone`.
    static CalendarEvent allDay(const QString& title, Clock::WallTime date, const QTimeZone& zone);
};

class TrackerCalendar {
public:
    // Due dates first, then field dates of the given items; nothing without an event.
    static std::optional<QString> ics(const std::vector<ApplicationSummary>& items, const QString& tracker,
                                      const std::vector<ItemFieldDate>& fieldDates, Clock::WallTime now,
                                      const QTimeZone& zone);
    // Asks to add the items' due and field dates; explains when there are none.
    static void offer(const std::vector<ApplicationSummary>& items, const QString& tracker,
                      const std::vector<ItemFieldDate>& fieldDates, const CalendarAsking& asking);
    static int eventCount(const std::vector<ApplicationSummary>& items,
                          const std::vector<ItemFieldDate>& fieldDates);
    // The first 16 bytes of the SHA-256 of the text's UTF-8.
    static QUuid stableID(const QString& text);
};

}  // namespace vantel
