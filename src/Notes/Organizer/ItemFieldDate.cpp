/*
 * Joins the two ids of a date-field value into one text, and turns day text into the instant that
 * day begins in a zone.
 */
#include "Notes/Organizer/ItemFieldDate.h"

#include "Support/Uuid.h"

#include <QDateTime>

namespace vantel {

namespace {

std::optional<int> dayPart(const QString& piece) {
    // One leading plus is dropped, and the limit of nine digits keeps toInt within an int.
    const QString digits = piece.startsWith(u'+') ? piece.mid(1) : piece;
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    return digits.toInt();
}

}  // namespace

QString ItemFieldDate::id() const {
    return uuidString(item) + u'|' + uuidString(field);
}

std::optional<Clock::WallTime> ItemFieldDate::dateFromDay(const QString& day, const QTimeZone& zone) {
    std::vector<int> numbers;
    for (const QString& piece : day.split(u'-', Qt::SkipEmptyParts))
        if (auto number = dayPart(piece)) numbers.push_back(*number);
    if (numbers.size() != 3) return std::nullopt;
    const QDate date(numbers[0], numbers[1], numbers[2]);
    // Three numbers can still name no day: 2023-2-29 stops here.
    if (!date.isValid()) return std::nullopt;
    return wallTimeOf(date.startOfDay(zone));
}

}  // namespace vantel
