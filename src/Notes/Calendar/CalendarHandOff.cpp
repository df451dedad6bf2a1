#include "Notes/Calendar/CalendarHandOff.h"

#include "Notes/FollowUps/FollowUpSchedule.h"
#include "Support/DateDetector.h"
#include "Support/PrivateFiles.h"
#include "Support/Sha256.h"
#include "Support/Uuid.h"

#include <QRegularExpression>

namespace vantel {

namespace {

qint64 millisecondsOf(Clock::WallTime time) {
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}
Clock::WallTime wallTimeOfMilliseconds(qint64 milliseconds) {
    return Clock::WallTime(std::chrono::milliseconds(milliseconds));
}

QString utcStamp(Clock::WallTime time) {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(millisecondsOf(time), Qt::UTC);
    return utc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString dayStamp(Clock::WallTime time, const QTimeZone& zone) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(millisecondsOf(time), zone).date();
    return QStringLiteral("%1%2%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QRegularExpression pattern(const char* text, bool caseless = false) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

QString titleOf(QString rest) {
    static const QRegularExpression listMarker = pattern(R"(^\s*(?:[-+*]|\d{1,9}[.)])\s+(?:\[[ xX]\]\s+)?)");
    static const QRegularExpression heading = pattern(R"(^#{1,6}\s+)");
    static const QRegularExpression marks = pattern(R"([*_~`])");
    static const QRegularExpression trailing = pattern(R"(\s+(on|at|by|for)$)", true);
    rest.replace(listMarker, QString());
    rest.replace(heading, QString());
    rest.replace(marks, QString());
    rest = rest.simplified();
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
    const auto start = FollowUpCalendar::startOfDay(followUpTime(date), zone);
    const Clock::WallTime startTime = start ? wallTimeOfMilliseconds(start->toMSecsSinceEpoch()) : date;
    const QDate next = QDateTime::fromMSecsSinceEpoch(millisecondsOf(startTime), zone).date().addDays(1);
    const auto end = FollowUpCalendar::at(next, QTime(0, 0), zone);
    return {title, startTime, end ? wallTimeOfMilliseconds(end->toMSecsSinceEpoch()) : startTime, true};
}

std::optional<CalendarEvent> CalendarHandOff::event(const QString& line, Clock::WallTime now, const QTimeZone& zone) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const auto matches = DateDetector::matches(trimmed, now, zone);
    if (matches.isEmpty() || !matches.front().date) return std::nullopt;
    const DateDetector::Match& match = matches.front();
    const QString matched = trimmed.mid(match.range.location, match.range.length);
    QString rest = trimmed;
    rest.replace(match.range.location, match.range.length, QStringLiteral(" "));
    const QString title = titleOf(rest);

    static const QRegularExpression timeOfDay = pattern(R"(\d\s*(am|pm|a\.m\.|p\.m\.)|\d:\d\d|noon|midnight)");
    const bool timed = match.hasZone || timeOfDay.match(matched.toLower()).hasMatch();
    if (!timed) return allDay(title, *match.date, zone);
    const auto length = match.duration && match.duration->count() > 0 ? *match.duration : std::chrono::seconds(3600);
    return CalendarEvent{title, *match.date, *match.date + length, false};
}

QString CalendarHandOff::escaped(const QString& title) {
    QString text;
    text.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i];
        const char16_t u = c.unicode();
        // C0 and C1 controls and DEL have no place in a text value; line breaks become \n below.
        if ((u < 0x20 && u != u'\r' && u != u'\n') || (u >= 0x7f && u <= 0x9f)) continue;
        text += c;
    }
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    text.replace(QLatin1Char(','), QStringLiteral("\\,"));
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
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + uuidString(id) + uidSuffix
              << QStringLiteral("DTSTAMP:") + utcStamp(now);
        if (event.allDay) {
            lines << QStringLiteral("DTSTART;VALUE=DATE:") + dayStamp(event.start, zone)
                  << QStringLiteral("DTEND;VALUE=DATE:") + dayStamp(event.end, zone);
        } else {
            lines << QStringLiteral("DTSTART:") + utcStamp(event.start) << QStringLiteral("DTEND:") + utcStamp(event.end);
        }
        lines << QStringLiteral("SUMMARY:") + escaped(event.title) << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString CalendarHandOff::eventsFolder() { return privateTemporaryRoot() + QStringLiteral("/Vantel Events"); }

bool CalendarHandOff::open(const QString& text, CalendarOpening& opener, const QString& folder) {
    try {
        ensurePrivateFolder(folder);
    } catch (const FileError&) {
        // The write below decides.
    }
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

QUuid TrackerCalendar::stableID(const QString& text) {
    return QUuid::fromRfc4122(Sha256::digest(text.toUtf8()).left(16));
}

namespace {

const ApplicationSummary* itemOf(const std::vector<ApplicationSummary>& items, const QUuid& id) {
    for (const ApplicationSummary& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

int TrackerCalendar::eventCount(const std::vector<ApplicationSummary>& items,
                                const std::vector<ItemFieldDate>& fieldDates) {
    int count = 0;
    for (const ApplicationSummary& item : items) count += item.deadline ? 1 : 0;
    for (const ItemFieldDate& date : fieldDates) count += itemOf(items, date.item) ? 1 : 0;
    return count;
}

std::optional<QString> TrackerCalendar::ics(const std::vector<ApplicationSummary>& items, const QString& tracker,
                                            const std::vector<ItemFieldDate>& fieldDates, Clock::WallTime now,
                                            const QTimeZone& zone) {
    std::vector<std::pair<CalendarEvent, QUuid>> events;
    const QString dot = QStringLiteral(" \u00b7 ");
    for (const ApplicationSummary& item : items) {
        if (!item.deadline) continue;
        events.emplace_back(
            CalendarHandOff::allDay(item.companyName + dot + item.role + QStringLiteral(" (") + tracker + QLatin1Char(')'),
                                    *item.deadline, zone),
            item.id);
    }
    for (const ItemFieldDate& date : fieldDates) {
        const ApplicationSummary* item = itemOf(items, date.item);
        if (!item) continue;
        events.emplace_back(CalendarHandOff::allDay(item->companyName + dot + item->role + QStringLiteral(" \u2014 ") +
                                                        date.name + QStringLiteral(" (") + tracker + QLatin1Char(')'),
                                                    date.date, zone),
                            stableID(uuidString(date.item) + QLatin1Char('|') + uuidString(date.field)));
    }
    if (events.empty()) return std::nullopt;
    return CalendarHandOff::ics(events, now, zone);
}

}  // namespace vantel
