// A date-field value of an item, as the Today page shows it.
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace vantel {

struct ItemFieldDate {
    QUuid item;
    QUuid field;
    QString name;  // the field's name
    Clock::WallTime date;

    bool operator==(const ItemFieldDate&) const = default;

    // "item|field", both ids in their stored upper-case form without braces.
    QString id() const;

    // The start of the day named by three base-10 numbers between hyphens, in `zone`;
    // nothing for any other text or a day that does not exist.
    static std::optional<Clock::WallTime> dateFromDay(const QString& day,
                                                      const QTimeZone& zone = QTimeZone::systemTimeZone());
};

}  // namespace vantel
