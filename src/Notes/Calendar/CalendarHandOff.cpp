/*
 * Turns a note line, or the due and field dates of a tracker's items, into iCalendar text, writes
 * it to a new file and passes the path to an opener. Both offers end in the same steps:
 * CalendarHandOff::ics builds the text, a modal question is asked, and handOver writes and opens
 * or shows the failure alert. They differ in identity: a line gets a random UID at each hand-over,
 * while tracker events get UIDs derived from stored ids, so a later file names the same events.
 * Apart from the constant alerts and compiled patterns, nothing is kept between calls.
 */
#include "Notes/Calendar/CalendarHandOff.h"

#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Support/DateDetector.h"
#include "Support/PrivateFiles.h"
#include "Support/Sha256.h"
#include "Support/Uuid.h"

#include "Support/SkeletonDate.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace vantel {

namespace {

qint64 millisecondsOf(Clock::WallTime time) {
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

// The quoted T and Z are literals in the Qt format. 15:00 on 4 March 2025 in a zone one hour ahead
// of UTC gives 20250304T140000Z, which needs no time zone definition in the file.
QString utcStamp(Clock::WallTime time) {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(millisecondsOf(time), Qt::UTC);
    return utc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// The day must be read in the zone: midnight two hours ahead of UTC is still 22:00 of the day
// before in UTC, and would be stamped one day early.
QString dayStamp(Clock::WallTime time, const QTimeZone& zone) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(millisecondsOf(time), zone).date();
    return QStringLiteral("%1%2%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// With Unicode properties on, \s and \d also match spaces and digits outside ASCII.
QRegularExpression pattern(const char* text, bool caseless = false) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

// Cleans what is left of a line once its date is cut out. "- [ ] **Interview** on" loses the list
// marker and checkbox, then the asterisks, then the dangling "on", leaving "Interview". The list
// marker goes before the heading, because both patterns match only at the start of the text.
QString titleOf(QString rest) {
    static const QRegularExpression listMarker = pattern(R"(^\s*(?:[-+*]|\d{1,9}[.)])\s+(?:\[[ xX]\]\s+)?)");
    static const QRegularExpression heading = pattern(R"(^#{1,6}\s+)");
    static const QRegularExpression marks = pattern(R"([*_~`])");
    static const QRegularExpression trailing = pattern(R"(\s+(on|at|by|for)$)", true);
    rest.replace(listMarker, QString());
    rest.replace(heading, QString());
    rest.replace(marks, QString());
    rest = rest.simplified();
    // A set of single characters to strip from both ends, not a string to match whole.
    static const QString edges = QStringLiteral(" ,;:-\u2013\u2014@");
    qsizetype from = 0;
    qsizetype to = rest.size();
    while (from < to && edges.contains(rest[from])) ++from;
    while (to > from && edges.contains(rest[to - 1])) --to;
    rest = rest.mid(from, to - from);
    rest.replace(trailing, QString());
    return rest.isEmpty() ? QStringLiteral("Event") : rest;
}

}  // namespace

CalendarEvent CalendarHandOff::allDay(const QString& title, Clock::WallTime date, const QTimeZone& zone) {
    // A day's edges the clock cannot hold (on its first and last day) fall back as when the
    // calendar cannot form them.
    const auto start = FollowUpCalendar::startOfDay(followUpTime(date), zone);
    // The start is the first moment of the day in the zone, or the given time itself when that
    // moment cannot be had.
    const Clock::WallTime startTime = (start ? wallTimeOf(*start) : std::nullopt).value_or(date);
    // Steps by calendar date instead of adding 24 hours, since a day on which the clocks change
    // can last 23 or 25.
    const QDate next = QDateTime::fromMSecsSinceEpoch(millisecondsOf(startTime), zone).date().addDays(1);
    const auto end = FollowUpCalendar::at(next, QTime(0, 0), zone);
    return {title, startTime, (end ? wallTimeOf(*end) : std::nullopt).value_or(startTime), true};
}

std::optional<CalendarEvent> CalendarHandOff::event(const QString& line, Clock::WallTime now,
                                                    const QTimeZone& zone) {
    // The match's location and length count from the start of the trimmed text, so all cutting
    // below uses it and not the line.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const auto matches = DateDetector::matches(trimmed, now, zone);
    // Only the first match counts: if it carries no date, later ones are not tried.
    if (matches.isEmpty() || !matches.front().date) return std::nullopt;
    const DateDetector::Match& match = matches.front();
    const QString matched = trimmed.mid(match.range.location, match.range.length);
    QString rest = trimmed;
    // A space takes the date's place so that the text before and after it cannot fuse into one
    // word; titleOf folds any extra spaces.
    rest.replace(match.range.location, match.range.length, QStringLiteral(" "));
    const QString title = titleOf(rest);

    // Tested on the matched text in lower case: "3PM", "15:30" and "noon" make a timed event,
    // while "Tuesday" alone makes an all-day one.
    static const QRegularExpression timeOfDay =
        pattern(R"(\d\s*(am|pm|a\.m\.|p\.m\.)|\d:\d\d|noon|midnight)");
    const bool timed = match.hasZone || timeOfDay.match(matched.toLower()).hasMatch();
    if (!timed) return allDay(title, *match.date, zone);
    // Without a positive duration the event lasts an hour (3600 seconds). If the clock cannot hold
    // the resulting end, the end equals the start.
    const auto length =
        match.duration && match.duration->count() > 0 ? *match.duration : std::chrono::seconds(3600);
    return CalendarEvent{title, *match.date, wallTimeAdding(*match.date, length).value_or(*match.date),
                         false};
}

QString CalendarHandOff::escaped(const QString& title) {
    QString text;
    text.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i];
        // A tab is among the dropped controls, so the words on either side of it join.
        const char16_t u = c.unicode();
        // C0 and C1 controls and DEL have no place in a text value; line breaks become \n below.
        if ((u < 0x20 && u != u'\r' && u != u'\n') || (u >= 0x7f && u <= 0x9f)) continue;
        text += c;
    }
    // Backslashes are doubled first; later, this would also double the ones added by the other
    // escapes. The title a;b\c becomes a\;b\\c.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    text.replace(QLatin1Char(','), QStringLiteral("\\,"));
    // The pair is replaced before the single characters, or one Windows line break would turn into
    // two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    return text;
}

QString CalendarHandOff::ics(const std::vector<std::pair<CalendarEvent, QUuid>>& events, Clock::WallTime now,
                             const QTimeZone& zone) {
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Vantel//Calendar Hand-off//EN")};
    for (const auto& [event, id] : events) {
        // The UID rests on the given id alone, so the same id yields the same UID whatever the
        // title or dates have become.
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + uuidString(id) + uidSuffix
              << QStringLiteral("DTSTAMP:") + utcStamp(now);
        // All-day events are written as bare dates in the zone, timed ones as UTC instants.
        if (event.allDay) {
            lines << QStringLiteral("DTSTART;VALUE=DATE:") + dayStamp(event.start, zone)
                  << QStringLiteral("DTEND;VALUE=DATE:") + dayStamp(event.end, zone);
        } else {
            lines << QStringLiteral("DTSTART:") + utcStamp(event.start)
                  << QStringLiteral("DTEND:") + utcStamp(event.end);
        }
        lines << QStringLiteral("SUMMARY:") + escaped(event.title) << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    // join puts CRLF only between lines, and the format wants one after the last as well.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString CalendarHandOff::eventsFolder() {
    return privateTemporaryRoot() + QStringLiteral("/Vantel Events");
}

bool CalendarHandOff::open(const QString& text, CalendarOpening& opener, const QString& folder) {
    try {
        ensurePrivateFolder(folder);
    } catch (const FileError&) {
        // The write below decides.
    }
    // The random name gives every hand-over its own file, so an earlier one that the calendar may
    // still be reading is not overwritten.
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".ics");
    try {
        writeFileAtomically(path, text.toUtf8(), 0600);
    } catch (const FileError&) {
        return false;
    }
    opener.open(path);
    return true;
}

void DesktopCalendarOpener::open(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

namespace {

// Listed first in both questions, so the offers take answer 0 as consent and any other as a
// refusal.
const QString openInCalendar = QStringLiteral("Open in Calendar");
const QString cancel = QStringLiteral("Cancel");

// Writes and hands over, or says that nothing was added.
bool handOver(const QString& text, const CalendarAsking& asking) {
    const QString folder = asking.folder.isEmpty() ? CalendarHandOff::eventsFolder() : asking.folder;
    if (CalendarHandOff::open(text, asking.opener, folder)) return true;
    asking.alerts.ask(CalendarHandOff::writeFailed());
    return false;
}

}  // namespace

const Alert& CalendarHandOff::noDate() {
    // Built at the first call and kept, so the returned reference stays valid.
    static const Alert alert{
        QStringLiteral("No date or time in this line"),
        QStringLiteral("Put the caret on a line such as \u201CInterview Tuesday 3pm\u201D, then "
                       "choose Add to Calendar again."),
        {}};
    return alert;
}

const Alert& CalendarHandOff::writeFailed() {
    static const Alert alert{QStringLiteral("Couldn't hand this to Calendar"),
                             QStringLiteral("Vantel couldn't write the calendar file. Nothing was added."),
                             {}};
    return alert;
}

Alert CalendarHandOff::question(const CalendarEvent& event, const QTimeZone& zone, const QLocale& locale) {
    // The skeleton names the fields to show, not their order, which follows the locale; j is the
    // hour in the locale's own 12 or 24-hour cycle.
    const char* skeleton = event.allDay ? "yMMMMEEEEd" : "yMMMMEEEEdjmm";
    const QString when = skeletonDate(millisecondsOf(event.start), skeleton, zone.id(), locale);
    return {QStringLiteral("Add \u201C") + event.title + QStringLiteral("\u201D to Calendar?"),
            when + QStringLiteral("\n\nCalendar opens and asks which calendar to add it to."),
            {openInCalendar, cancel}};
}

bool CalendarHandOff::offer(const QString& line, const CalendarAsking& asking) {
    // Relative dates in the line are read against this moment. The clock is read again after the
    // question, which may have stood open for a while, so DTSTAMP tells when the text was built.
    const Clock::WallTime now = asking.clock.now();
    const auto found = event(line, now, asking.zone);
    if (!found) {
        asking.alerts.ask(noDate());
        return false;
    }
    if (asking.alerts.ask(question(*found, asking.zone, asking.locale)) != 0) return false;
    // A fresh UID each time: the same line handed over twice is two events.
    return handOver(ics({{*found, QUuid::createUuid()}}, asking.clock.now(), asking.zone), asking);
}

void TrackerCalendar::offer(const std::vector<ApplicationSummary>& items, const QString& tracker,
                            const std::vector<ItemFieldDate>& fieldDates, const CalendarAsking& asking) {
    // Built before asking, so that a tracker without dates gets an explanation instead of a
    // question.
    const auto text = ics(items, tracker, fieldDates, asking.clock.now(), asking.zone);
    if (!text) {
        asking.alerts.ask({QStringLiteral("No due dates in ") + tracker,
                           QStringLiteral("Set a due date on an item first, then try again."),
                           {}});
        return;
    }
    // At least 1 here, because eventCount applies the same conditions as ics; change the two
    // together or the question will announce a wrong number.
    const int count = eventCount(items, fieldDates);
    const QString dates =
        count == 1 ? QStringLiteral("1 due date") : QString::number(count) + QStringLiteral(" due dates");
    const Alert ask{
        QStringLiteral("Add ") + dates + QStringLiteral(" from ") + tracker + QStringLiteral(" to Calendar?"),
        QStringLiteral("Calendar opens and asks which calendar to add them to. Adding them again later "
                       "updates them."),
        {openInCalendar, cancel}};
    if (asking.alerts.ask(ask) != 0) return;
    handOver(*text, asking);
}

QUuid TrackerCalendar::stableID(const QString& text) {
    // fromRfc4122 needs exactly 16 bytes, and the digest has 32.
    return QUuid::fromRfc4122(Sha256::digest(text.toUtf8()).left(16));
}

namespace {

// The pointer leads into the given vector and holds only while that is unchanged; null when no
// item has the id.
const ApplicationSummary* itemOf(const std::vector<ApplicationSummary>& items, const QUuid& id) {
    for (const ApplicationSummary& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

int TrackerCalendar::eventCount(const std::vector<ApplicationSummary>& items,
                                const std::vector<ItemFieldDate>& fieldDates) {
    // With three items, two of them with a deadline, and two field dates, one for an item not in
    // the list, the count is 2 + 1 = 3.
    int count = 0;
    for (const ApplicationSummary& item : items) count += item.deadline ? 1 : 0;
    for (const ItemFieldDate& date : fieldDates) count += itemOf(items, date.item) ? 1 : 0;
    return count;
}

std::optional<QString> TrackerCalendar::ics(const std::vector<ApplicationSummary>& items,
                                            const QString& tracker,
                                            const std::vector<ItemFieldDate>& fieldDates, Clock::WallTime now,
                                            const QTimeZone& zone) {
    std::vector<std::pair<CalendarEvent, QUuid>> events;
    const QString dot = QStringLiteral(" \u00b7 ");
    for (const ApplicationSummary& item : items) {
        if (!item.deadline) continue;
        // The item's own id serves for its due date, so a moved deadline keeps its UID.
        events.emplace_back(CalendarHandOff::allDay(item.companyName + dot + item.role +
                                                        QStringLiteral(" (") + tracker + QLatin1Char(')'),
                                                    *item.deadline, zone),
                            item.id);
    }
    for (const ItemFieldDate& date : fieldDates) {
        const ApplicationSummary* item = itemOf(items, date.item);
        if (!item) continue;
        // One item can have several field dates, so the id is hashed from the item and field ids
        // together. The name and date stay out of it: renaming or moving a date keeps the UID,
        // while altering this text form would change the UID of every field date.
        events.emplace_back(
            CalendarHandOff::allDay(item->companyName + dot + item->role + QStringLiteral(" \u2014 ") +
                                        date.name + QStringLiteral(" (") + tracker + QLatin1Char(')'),
                                    date.date, zone),
            stableID(uuidString(date.item) + QLatin1Char('|') + uuidString(date.field)));
    }
    if (events.empty()) return std::nullopt;
    return CalendarHandOff::ics(events, now, zone);
}

}  // namespace vantel
