// One entry of a tracker item's history. `oldValue` and `newValue` are the stored
// columns old and new; what they hold depends on the kind and on who wrote the event.
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct ItemEvent {
    enum class Kind { created, stage, deadline, archived, unarchived };

    QUuid id;
    Kind kind = Kind::created;
    std::optional<QString> oldValue;
    std::optional<QString> newValue;
    Clock::WallTime at;

    bool operator==(const ItemEvent&) const = default;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& raw);  // nothing for any other text
};

}  // namespace vantel
